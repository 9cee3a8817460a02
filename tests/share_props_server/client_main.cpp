// share_props_client_test: a COM client of the ShareProps server, run under Wine. Its checks
// are GoogleTest tests, a suite for each side of the server; the tests pick one with a filter:
//
//   share_props_client_test --gtest_filter=Contract.*        the members, through one object
//   share_props_client_test --gtest_filter=ServerProcess.*   one server for all clients, its end
//   share_props_client_test --gtest_filter=UserRegistration.* --server SERVER_PATH
//   share_props_client_test --gtest_filter=MachineUnregistration.* --server SERVER_PATH
//                           --unregister-machine
//   share_props_client_test second-client PID                (run by ServerProcess)
//
// The registration suites need the server's path, and the machine-wide unregistration, which
// removes what the other suites need, also the word for it: without them they are skipped.
// Exit code 0 when every test passed, 1 when one failed, 2 for a bad command line.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "client_checks.h"
#include "error_text/error_text.h"
#include "tests/wine/support/crash_filter.h"

namespace share_props_test {
namespace {

struct Options {
  std::wstring serverPath;
  bool unregisterMachine = false;
};

Options& TheOptions() {
  static Options options;
  return options;
}

std::wstring OwnPath() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::wstring(path, length);
}

// The members, all through one object, as a host's script would hold it.
class Contract : public testing::Test {
 protected:
  static void SetUpTestSuite() { store_ = CreateStore(&created_); }

  static void TearDownTestSuite() {
    if (store_ != nullptr) {
      store_->Release();
      store_ = nullptr;
    }
  }

  void SetUp() override {
    ASSERT_NE(store_, nullptr) << "the object is created by ProgID: "
                               << tarvolin::ErrorText(created_);
  }

  static IDispatch* store_;
  static HRESULT created_;
};

IDispatch* Contract::store_ = nullptr;
HRESULT Contract::created_ = E_FAIL;

TEST_F(Contract, ValuesRoundTripPerProcessAndName) { CheckRoundTrips(store_); }
TEST_F(Contract, ProcessIdsInEveryIntegerForm) { CheckProcessIdForms(store_); }
TEST_F(Contract, ArgumentsByReference) { CheckArgumentsByReference(store_); }
TEST_F(Contract, MemberNames) { CheckMemberNames(store_); }
TEST_F(Contract, RefusedCallsLeaveTheStoreAsItWas) { CheckRefusedCalls(store_); }

TEST(ServerProcess, OneServerForAllClientsEndsAfterTheLast) { CheckServerProcess(OwnPath()); }

TEST(UserRegistration, BesideTheMachineWideOneAndRemovedExactly) {
  if (TheOptions().serverPath.empty()) {
    GTEST_SKIP() << "needs --server SERVER_PATH";
  }
  CheckUserRegistration(TheOptions().serverPath);
}

TEST(MachineUnregistration, TheProgIdNoLongerResolves) {
  if (TheOptions().serverPath.empty() || !TheOptions().unregisterMachine) {
    GTEST_SKIP() << "needs --server SERVER_PATH --unregister-machine";
  }
  CheckMachineUnregistration(TheOptions().serverPath);
}

int Usage() {
  std::fprintf(stderr,
               "usage: share_props_client_test [GTEST OPTIONS] [--server SERVER_PATH "
               "[--unregister-machine]]\n"
               "       share_props_client_test second-client PID\n");
  return 2;
}

// What GoogleTest left of the command line.
bool ParseOptions(int argc, wchar_t** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::wstring option = argv[i];
    if (option == L"--server" && i + 1 < argc) {
      TheOptions().serverPath = argv[++i];
    } else if (option == L"--unregister-machine") {
      TheOptions().unregisterMachine = true;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace
}  // namespace share_props_test

int wmain(int argc, wchar_t** argv) {
  crash_filter::Install();
  using namespace share_props_test;
  const bool secondClient = argc >= 2 && std::wstring(argv[1]) == L"second-client";
  if (secondClient && argc != 3) {
    return Usage();
  }
  if (!secondClient) {
    testing::InitGoogleTest(&argc, argv);
    if (!ParseOptions(argc, argv)) {
      return Usage();
    }
  }
  // An apartment-threaded client, as a host's UI thread would be.
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
    std::fprintf(stderr, "COM can't start\n");
    return 1;
  }
  int exitCode = secondClient
                     ? RunSecondClient(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)))
                     : RUN_ALL_TESTS();
  CoUninitialize();
  // A filter that matches nothing would pass without a check.
  if (!secondClient && testing::UnitTest::GetInstance()->test_to_run_count() == 0) {
    std::fprintf(stderr, "no test matches the filter\n");
    exitCode = 1;
  }
  return exitCode;
}
