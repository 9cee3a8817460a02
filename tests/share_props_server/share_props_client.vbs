' A script client of the ShareProps server, as a host's script would use it: the object
' made by ProgID, arguments passed as variables (by reference) and as literals, values read
' back. Exits with 1 when any check fails.
Option Explicit

Dim failures
failures = 0

Sub Fail(message)
  WScript.Echo "FAILED: " & message
  failures = failures + 1
End Sub

Sub Expect(what, actual, expected)
  If VarType(actual) <> VarType(expected) Then
    Fail what & ": expected type " & VarType(expected) & ", got type " & VarType(actual)
  ElseIf Not IsNull(expected) Then
    If actual <> expected Then Fail what & ": expected " & expected & ", got " & actual
  End If
End Sub

Sub ExpectError(what, actualNumber, expectedNumber)
  If actualNumber <> expectedNumber Then
    Fail what & ": expected error " & expectedNumber & ", got " & actualNumber
  End If
End Sub

Dim store, processId, name, value
Set store = CreateObject("Vornalix.ShareProps")

processId = 5150   ' an Integer (VT_I2)
name = "Region"
value = "eu-west"
store.SetProperty processId, name, value
Expect "a string set through variables", store.GetProperty(processId, name), "eu-west"
store.SetProperty 5150, "Count", CLng(70000)
Expect "a Long, asked with a Long process ID", store.GetProperty(CLng(processId), "Count"), CLng(70000)
store.SetProperty processId, "Ratio", 2.5
Expect "a Double", store.GetProperty(processId, "Ratio"), 2.5
store.SetProperty processId, "Flag", True
Expect "a Boolean", store.GetProperty(processId, "Flag"), True
store.SetProperty processId, "Nothing", Null
Expect "Null", store.GetProperty(processId, "Nothing"), Null
Expect "a missing property is Empty", store.GetProperty(processId, "Missing"), Empty
Expect "names are case-sensitive", store.GetProperty(processId, "region"), Empty
Expect "another process has its own", store.GetProperty(processId + 1, "Region"), Empty

' Refused calls raise the matching script errors and change nothing.
On Error Resume Next
store.SetProperty processId, "Region", store
ExpectError "an object as value", Err.Number, 13
Err.Clear
store.SetProperty processId, "Region"
ExpectError "a missing argument", Err.Number, 450
Err.Clear
store.NoSuchMember processId
ExpectError "an unknown member", Err.Number, 438
Err.Clear
On Error Goto 0
Expect "refused calls leave the value", store.GetProperty(processId, "Region"), "eu-west"

store.ClearProperties processId
Expect "ClearProperties removes the process's properties", store.GetProperty(processId, "Region"), Empty

' Release before quitting: WScript.Quit ends the process at once, and under Wine a server
' whose client never released it keeps running.
Set store = Nothing
If failures > 0 Then WScript.Quit 1
WScript.Echo "script client: all checks passed"
