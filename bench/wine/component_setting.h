// Where the component of a benchmark run lives: the scripted server inside this process, or
// the reference server ShareProps.exe in a process of its own, which the soak asks too. A
// setting makes its component answer each case, and says afterwards whether everything handed
// out came back.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "demo/share_props_client.h"
#include "tests/support/lookup_cases.h"

namespace wine_bench {

using lookup_cases::LookupCase;

class ComponentSetting {
 public:
  virtual ~ComponentSetting() = default;

  virtual const char* Description() const = 0;
  virtual const std::vector<const LookupCase*>& Cases() const = 0;
  // Makes the component answer the case; false with a message when it can't.
  virtual bool Prepare(const LookupCase& lookupCase, std::string* problem) = 0;
  // After that case's calls; false with a message when the component's references didn't
  // all come back.
  virtual bool Finish(std::string* problem) = 0;
  // After the last case: lets go of the component's server; false with a message when it
  // doesn't end as it should.
  virtual bool Close(std::string*) { return true; }
};

// The scripted server, activated by COM from the prefix's registration (in-process).
std::unique_ptr<ComponentSetting> MakeInProcessSetting(std::string* problem);

// ShareProps.exe, registered machine-wide in the prefix. This process keeps one object of it
// (the provider) from Start to LetGo, as the process that provides properties does; without
// it the server would end after every call. It ends once the last reference to its objects is
// gone, so its end shows that no call leaked one.
class ReferenceServer final : public ComponentSetting {
 public:
  // Creates the provider object, finds the one server process and stores this process's
  // properties: Region "eu-west", the privileged SubID, LogStatus 7. False with a message when
  // not.
  bool Start(std::string* problem);
  DWORD ProcessId() const { return servers_.front(); }
  // The server still holds this process's Region: it never restarted with an empty store.
  bool StoreIntact();
  // Clears this process's properties and lets go of the provider object; the seconds until
  // the server ended, or -1 when it still runs 30 s later.
  double LetGo();

  const char* Description() const override;
  // A string answer; an empty answer with a string default; "LogStatus" decided by the
  // privileged SubID; a call the server refuses (an empty name: DISP_E_TYPEMISMATCH).
  const std::vector<const LookupCase*>& Cases() const override;
  bool Prepare(const LookupCase&, std::string*) override { return true; }
  // One server answered everything: had it ended in between, the properties would be gone.
  bool Finish(std::string* problem) override;
  bool Close(std::string* problem) override;

 private:
  tarvolin::demo::SharePropsClient provider_;
  std::vector<DWORD> servers_;
};

// A started ReferenceServer; null with a message when it didn't start.
std::unique_ptr<ComponentSetting> MakeCrossProcessSetting(std::string* problem);

}  // namespace wine_bench
