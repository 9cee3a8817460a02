// The server as processes see it: one server process for every client, one store across
// them, and the server's end once the last client lets go.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client_checks.h"
#include "dispatch_call.h"
#include "tools/query/variant_text.h"
#include "share_props_identity.h"
#include "share_props_server/server_processes.h"
#include "error_text/error_text.h"

namespace share_props_test {
namespace {

// Only a key in the store, not a running process. CheckServerProcess hands it to the second client
// on the command line, so both sides ask under the same number.
constexpr DWORD kSharedProcessId = 3000;
constexpr wchar_t kFromFirst[] = L"FromFirstClient";
constexpr wchar_t kFromSecond[] = L"FromSecondClient";
constexpr DWORD kServerExitTimeoutMs = 15000;
constexpr DWORD kProgramTimeoutMs = 60000;

// The one running server, opened to wait for its end; null (and a failed check) otherwise.
HANDLE OpenTheServer(const std::string& when) {
  const std::vector<DWORD> servers = share_props::RunningServerProcesses();
  EXPECT_EQ(servers.size(), 1u) << when << ": exactly one server process runs";
  if (servers.size() != 1) {
    return nullptr;
  }
  // SYNCHRONIZE is needed to wait for the process and the query right to read its exit code. The
  // open handle keeps that code readable after the process has ended. ExpectServerEnds closes it.
  const HANDLE server =
      OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, servers[0]);
  EXPECT_TRUE(server != nullptr) << when + ": the server process can be opened";
  return server;
}

// A server of an earlier client may still be on its way out.
bool NoServerWithin(DWORD milliseconds) {
  const DWORD start = GetTickCount();
  while (!share_props::RunningServerProcesses().empty()) {
    // The unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
    // gives 0x20, which is 32 ms.
    if (GetTickCount() - start > milliseconds) {
      return false;
    }
    Sleep(50);
  }
  return true;
}

// Takes over the handle and closes it. A null one is passed over, since OpenTheServer has already
// reported that failure.
void ExpectServerEnds(HANDLE server, const std::string& when) {
  if (server == nullptr) {
    return;
  }
  const DWORD waited = WaitForSingleObject(server, kServerExitTimeoutMs);
  DWORD exitCode = STILL_ACTIVE;
  GetExitCodeProcess(server, &exitCode);
  EXPECT_TRUE(waited == WAIT_OBJECT_0)
      << when + ": the server ends within " + std::to_string(kServerExitTimeoutMs) + " ms";
  // The exit code is judged only if the server ended, so a timeout is reported once and not also
  // as a wrong exit code.
  EXPECT_TRUE(waited != WAIT_OBJECT_0 || exitCode == 0)
      << when + ": the server exits with 0, not " + std::to_string(exitCode);
  CloseHandle(server);
}

CallOutcome Ask(IDispatch* store, const wchar_t* name) {
  return GetProperty(store, Integer(kSharedProcessId), Text(name));
}

}  // namespace

// Anything but S_OK gives null, with the HRESULT of the step that failed left in *result.
// Otherwise the caller owns one reference, and the server stays up until it is released.
IDispatch* CreateStore(HRESULT* result) {
  CLSID classId;
  *result = CLSIDFromProgID(share_props::kProgId, &classId);
  if (*result != S_OK) {
    return nullptr;
  }
  IDispatch* store = nullptr;
  *result = CoCreateInstance(classId, nullptr,
                             CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER,
                             IID_IDispatch, reinterpret_cast<void**>(&store));
  return *result == S_OK ? store : nullptr;
}

int RunProgram(const std::wstring& path, const std::wstring& arguments) {
  // The quotes keep a path with spaces in one piece. CreateProcessW may write to the command line,
  // so it gets a mutable string of its own.
  std::wstring commandLine = L"\"" + path + L"\" " + arguments;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &process)) {
    return -1;
  }
  CloseHandle(process.hThread);
  // Stays -1 if the wait doesn't succeed: the 99 given to TerminateProcess is never read back, so
  // a timeout and a failed start look the same to the caller.
  DWORD exitCode = static_cast<DWORD>(-1);
  if (WaitForSingleObject(process.hProcess, kProgramTimeoutMs) == WAIT_OBJECT_0) {
    GetExitCodeProcess(process.hProcess, &exitCode);
  } else {
    TerminateProcess(process.hProcess, 99);
  }
  CloseHandle(process.hProcess);
  return static_cast<int>(exitCode);
}

// COM has to be initialised on this thread first, as wmain does. The steps build on one another:
// the server has to be seen with both objects held, then with one, then with none.
void CheckServerProcess(const std::wstring& clientPath) {
  EXPECT_TRUE(NoServerWithin(kServerExitTimeoutMs)) << "no server runs before the first client";
  HRESULT created = E_FAIL;
  IDispatch* first = CreateStore(&created);
  ASSERT_NE(first, nullptr) << "the first object is created: " << tarvolin::ErrorText(created);
  IDispatch* second = CreateStore(&created);
  if (second == nullptr) {
    // FAIL returns from the function at once, so the first object is let go before it; otherwise
    // its reference would keep the server running.
    first->Release();
    FAIL() << "the second object is created: " << tarvolin::ErrorText(created);
  }
  HANDLE server = OpenTheServer("with two objects");

  const Value process = Integer(kSharedProcessId);
  EXPECT_TRUE(SetProperty(first, process, Text(kFromFirst), Text(L"hello")).result == S_OK)
      << "the first object provides a property";
  const CallOutcome seen = Ask(second, kFromFirst);
  EXPECT_TRUE(SameValue(seen.answer.Get(), Text(L"hello").Get()))
      << "the second object reads what the first provided: " +
             tarvolin::query::DescribeVariant(seen.answer.Get());

  // Another process asks and provides in turn.
  EXPECT_TRUE(RunProgram(clientPath, L"second-client " + std::to_wstring(kSharedProcessId)) == 0)
      << "the second client process sees the first's property and provides its own";
  const CallOutcome answered = Ask(first, kFromSecond);
  EXPECT_TRUE(SameValue(answered.answer.Get(), Text(L"hi").Get()))
      << "the second client process's property is in the store: " +
             tarvolin::query::DescribeVariant(answered.answer.Get());

  first->Release();
  // Here the timeout is the good outcome: half a second after the first release the server still
  // has to run, because second holds an object.
  EXPECT_TRUE(server == nullptr || WaitForSingleObject(server, 500) == WAIT_TIMEOUT)
      << "the server keeps running while an object is held";
  EXPECT_TRUE(Ask(second, kFromFirst).result == S_OK) << "the remaining object still answers";
  second->Release();
  ExpectServerEnds(server, "after the last release");

  // The properties lived with that server; a new client meets a new, empty store.
  IDispatch* again = CreateStore(&created);
  EXPECT_NE(again, nullptr) << "an object is created after the server ended: "
                            << tarvolin::ErrorText(created);
  if (again != nullptr) {
    server = OpenTheServer("after a restart");
    const CallOutcome gone = Ask(again, kFromFirst);
    // A name nobody provided answers S_OK with an empty value, so success alone doesn't show that
    // a property is there. That is why the checks above compare the value as well.
    EXPECT_TRUE(gone.result == S_OK && gone.answer.Type() == VT_EMPTY)
        << "a new server starts with an empty store";
    again->Release();
    ExpectServerEnds(server, "after the restarted server's last release");
  }
}

// Exit code 2 means no object could be created, 1 that the read or the write failed, and 0 that
// both worked; CheckServerProcess accepts only 0.
int RunSecondClient(DWORD processId) {
  HRESULT created = E_FAIL;
  IDispatch* store = CreateStore(&created);
  if (store == nullptr) {
    return 2;
  }
  const CallOutcome seen =
      GetProperty(store, Integer(static_cast<LONG>(processId)), Text(kFromFirst));
  const bool sawIt = seen.result == S_OK && SameValue(seen.answer.Get(), Text(L"hello").Get());
  // The answer is written even if the read failed, and the object is released on either path, so
  // this process doesn't hold the server up.
  const bool provided =
      SetProperty(store, Integer(static_cast<LONG>(processId)), Text(kFromSecond), Text(L"hi"))
          .result == S_OK;
  store->Release();
  return sawIt && provided ? 0 : 1;
}

}  // namespace share_props_test
