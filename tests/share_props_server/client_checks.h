// The groups of checks the test client runs, by command-line mode (see client_main.cpp).
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <string>

namespace share_props_test {

// Values and names in, the same values out; every kind of refused call.
void CheckRoundTrips(IDispatch* store);
void CheckProcessIdForms(IDispatch* store);
void CheckArgumentsByReference(IDispatch* store);
void CheckMemberNames(IDispatch* store);
void CheckRefusedCalls(IDispatch* store);

// One server process for all clients, its store shared across them, and its end after the
// last client lets go. Spawns this program again as a second client process.
void CheckServerProcess(const std::wstring& clientPath);
// The second client: reads what the first provided for processId and provides an answer.
int RunSecondClient(DWORD processId);

// Registration for the current user beside the machine-wide one, and its removal.
void CheckUserRegistration(const std::wstring& serverPath);
// Removes the machine-wide registration and checks that the ProgID no longer resolves.
void CheckMachineUnregistration(const std::wstring& serverPath);

// Creates the object by ProgID with class context 7, as the lookup DLL does.
IDispatch* CreateStore(HRESULT* result);
// Runs a program to its end (bounded) and answers its exit code, or -1 on failure to run.
int RunProgram(const std::wstring& path, const std::wstring& arguments);

}  // namespace share_props_test
