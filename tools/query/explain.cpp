/*
 * Runs one lookup on the calling thread and turns what it reports into an Explanation.
 * ExplainLookup hands LookUp a Recorder, whose callbacks append steps, set a flag or do both, so
 * the steps stand in the order of the reports. The ProgID callback also adds two findings of the
 * tool's own, one from the registry and one from COM, and neither is marked failed. Once LookUp
 * returns, its result and the recorder's two flags choose the rule, and the answer is described
 * last.
 */
#include "tools/query/explain.h"

#include <string>
#include <utility>

#include "automation/owned_variant.h"
#include "error_text/error_text.h"
#include "lookup/observed_lookup.h"
#include "tools/query/variant_text.h"

namespace tarvolin::query {
namespace {

// Converts in two calls, the first only to learn the byte count. The length is passed explicitly,
// so no terminator is counted or written into the string. Text that can't be converted comes back
// empty.
std::string Utf8(const std::wstring& text) {
  // WideCharToMultiByte takes a length of 0 as an error, so empty text must not reach it.
  if (text.empty()) {
    return std::string();
  }
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(size > 0 ? size : 0, '\0');
  if (size > 0) {
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
  }
  return out;
}

std::string GuidText(const CLSID& clsid) {
  // The braced form needs 38 characters and a terminator, so it fits.
  WCHAR text[64] = L"";
  StringFromGUID2(clsid, text, 64);
  return Utf8(text);
}

// A class's registration in one hive, as COM would read it.
struct ClassesHive {
  HKEY root;
  const char* name;
  const char* scope;
  const char* key;  // for scripts
};

// RegistrationStep walks these rows in order and stops at the first hit, so their order decides
// which registration is reported.
const ClassesHive kHives[] = {
    // Per-user classes come first: where both hives have a class, Windows takes the user's.
    {HKEY_CURRENT_USER, "HKCU\\Software\\Classes", "per-user", "HKCU"},
    {HKEY_LOCAL_MACHINE, "HKLM\\Software\\Classes", "machine", "HKLM"},
};

// REG_EXPAND_SZ values come expanded, as REG_SZ.
bool ReadDefault(HKEY root, const std::wstring& key, std::wstring& value) {
  WCHAR text[2048];
  // The size is in bytes, not characters. The null value name below asks for the key's default
  // value, and RegGetValueW terminates the text, so it can be assigned as a C string. On failure
  // the caller's value is left as it was.
  DWORD size = sizeof text;
  if (RegGetValueW(root, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, text, &size) !=
      ERROR_SUCCESS) {
    return false;
  }
  value = text;
  return true;
}

bool FileExists(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The program or DLL of a server's registration: a quoted path, or the whole value when it
// names a file, or else what comes before the first blank (the arguments follow it).
std::wstring ServerPath(const std::wstring& value) {
  // For "C:\a.exe" /x the closing quote is at index 9, so the 8 characters from index 1 are taken:
  // C:\a.exe. Without a closing quote, everything after the first one is taken.
  if (!value.empty() && value[0] == L'"') {
    const std::size_t end = value.find(L'"', 1);
    return value.substr(1, end == std::wstring::npos ? std::wstring::npos : end - 1);
  }
  // Tried before cutting at a blank: an existing, unquoted C:\Program Files\a.dll would otherwise
  // become C:\Program.
  if (FileExists(value)) {
    return value;
  }
  return value.substr(0, value.find(L' '));
}

// A bare file name is looked for as the loader would.
bool ServerExists(const std::wstring& path) {
  if (path.find_first_of(L"\\/:") == std::wstring::npos) {
    WCHAR found[MAX_PATH];
    // SearchPathW returns a length, so any nonzero value means found, even one that says the
    // buffer is too small.
    return SearchPathW(nullptr, path.c_str(), nullptr, MAX_PATH, found, nullptr) != 0;
  }
  return FileExists(path);
}

// Looks first for the hive that holds the ProgID, then for the first server registered under its
// CLSID. It sets neither a result nor the failed mark, so a missing registration or file shows in
// the detail and fields but never becomes the step that FailedStep reports.
ExplainStep RegistrationStep(const OLECHAR* progId, const CLSID* resolved) {
  ExplainStep step;
  step.what = "registration";
  const std::wstring classes = L"Software\\Classes\\";
  const ClassesHive* progIdHive = nullptr;
  std::wstring clsidText;
  for (const ClassesHive& hive : kHives) {
    std::wstring value;
    if (ReadDefault(hive.root, classes + progId + L"\\CLSID", value)) {
      progIdHive = &hive;
      clsidText = value;
      break;
    }
  }
  // The CLSID that COM resolved replaces the one read from the registry, so the server shown is
  // that of the class the lookup uses. With null, the registry's text stands, if there was one.
  if (resolved != nullptr) {
    WCHAR text[64] = L"";
    StringFromGUID2(*resolved, text, 64);
    clsidText = text;
  }
  step.fields.push_back(StepField::Text("progIdHive", progIdHive ? progIdHive->key : ""));
  if (progIdHive == nullptr) {
    step.detail =
        Utf8(progId) + " is in neither HKCU\\Software\\Classes nor " + "HKLM\\Software\\Classes";
  } else {
    step.detail = Utf8(progId) + " in " + progIdHive->scope + " " + progIdHive->name;
  }
  // Without a CLSID there is no key to search, so the step ends here and has no clsidHive field.
  if (clsidText.empty()) {
    return step;
  }
  const char* kinds[] = {"InprocServer32", "LocalServer32"};
  // The hive is the outer loop, so a per-user LocalServer32 is reported ahead of a machine-wide
  // InprocServer32. Within one hive, InprocServer32 comes first.
  for (const ClassesHive& hive : kHives) {
    for (const char* kind : kinds) {
      std::wstring value;
      // Copying kind char by char into a wide string is correct only because both names are plain
      // ASCII.
      const std::wstring key =
          classes + L"CLSID\\" + clsidText + L"\\" + std::wstring(kind, kind + lstrlenA(kind));
      if (!ReadDefault(hive.root, key, value)) {
        continue;
      }
      const std::wstring path = ServerPath(value);
      const bool exists = ServerExists(path);
      step.detail += "; " + Utf8(clsidText) + " " + kind + " in " + hive.scope + " " + hive.name +
                     ": \"" + Utf8(path) + "\" " + (exists ? "(file exists)" : "(NO SUCH FILE)");
      step.fields.push_back(StepField::Text("clsidHive", hive.key));
      step.fields.push_back(StepField::Text("serverKind", kind));
      step.fields.push_back(StepField::Text("serverPath", Utf8(path)));
      step.fields.push_back(StepField::Flag("serverExists", exists));
      return step;
    }
  }
  step.detail += "; " + Utf8(clsidText) + " has no InprocServer32 or LocalServer32 in either hive";
  step.fields.push_back(StepField::Text("clsidHive", ""));
  return step;
}

const char* ApartmentName(APTTYPE type) {
  switch (type) {
    case APTTYPE_STA:
      return "single-threaded (STA)";
    case APTTYPE_MTA:
      return "multithreaded (MTA)";
    case APTTYPE_NA:
      return "neutral (NA)";
    case APTTYPE_MAINSTA:
      return "main single-threaded (main STA)";
    default:
      return "of an unknown type";
  }
}

// These are fixed words for the JSON field, kept apart from ApartmentName so that the wording for
// people can change without breaking scripts.
const char* ApartmentKey(APTTYPE type) {
  switch (type) {
    case APTTYPE_STA:
      return "STA";
    case APTTYPE_MTA:
      return "MTA";
    case APTTYPE_NA:
      return "NA";
    case APTTYPE_MAINSTA:
      return "MAINSTA";
    default:
      return "unknown";
  }
}

// The caller decides on failed, since the code alone can't: ApartmentStep passes an error with
// false, and Released passes true whatever the code is.
void SetResult(ExplainStep& step, HRESULT result, bool failed) {
  step.hasResult = true;
  step.result = static_cast<std::uint32_t>(result);
  step.message = SystemMessage(result);
  step.failed = failed;
}

ExplainStep ApartmentStep() {
  ExplainStep step;
  step.what = "apartment";
  APTTYPE type;
  APTTYPEQUALIFIER qualifier;
  const HRESULT asked = CoGetApartmentType(&type, &qualifier);
  // type and qualifier have no initial value, so they may be read only in this branch.
  if (asked == S_OK) {
    step.detail = std::string("this thread is in a ") + ApartmentName(type) + " apartment";
    if (qualifier == APTTYPEQUALIFIER_IMPLICIT_MTA) {
      step.detail += ", implicitly: another thread keeps the MTA";
    }
    step.fields.push_back(StepField::Text("apartment", ApartmentKey(type)));
  } else {
    step.detail = asked == CO_E_NOTINITIALIZED ? "COM is not initialised on this thread"
                                               : "the apartment can't be told";
    step.fields.push_back(StepField::Text("apartment", "none"));
    // The tool's own look, not a step of the lookup: creation is what fails then.
    SetResult(step, asked, false);
  }
  return step;
}

// Records each step of the lookup as the lookup reports it. Its members are noexcept, as the
// lookup requires; a failed allocation in one ends the tool, which is all a tool can do.
class Recorder {
 public:
  explicit Recorder(Explanation& explanation) : explanation_(explanation) {}

  // Adds three steps, also when the ProgID didn't resolve: registration and apartment then help to
  // explain the failure. If this is the first report, they are steps 1 to 3 and the next report
  // becomes step 4.
  void ProgIdResolved(const OLECHAR* progId, HRESULT result, const CLSID& clsid) noexcept {
    ExplainStep step;
    step.what = "progid";
    step.fields.push_back(StepField::Text("progId", Utf8(progId)));
    if (result == S_OK) {
      step.detail = Utf8(progId) + " is " + GuidText(clsid);
      step.fields.push_back(StepField::Text("clsid", GuidText(clsid)));
    } else {
      step.detail = Utf8(progId) + " names no class here";
    }
    SetResult(step, result, result != S_OK);
    Add(std::move(step));
    Add(RegistrationStep(progId, result == S_OK ? &clsid : nullptr));
    Add(ApartmentStep());
  }

  void Created(const CLSID& /*clsid*/, DWORD classContext, HRESULT result,
               ComponentCode where) noexcept {
    ExplainStep step;
    step.what = "create";
    step.detail = "CoCreateInstance with class context " + std::to_string(classContext);
    if (result == S_OK) {
      step.detail += where == ComponentCode::kInAnotherProcess
                         ? ": created, a proxy (its server runs elsewhere; no frame from here on)"
                         : ": created, in this apartment (every call inside the fault frame)";
    }
    step.fields.push_back(StepField::Number("classContext", classContext));
    if (result == S_OK) {
      step.fields.push_back(StepField::Flag("proxy", where == ComponentCode::kInAnotherProcess));
    }
    // Anything but S_OK counts as a failure, so S_FALSE, though a success code, marks the step
    // failed too. The member and call steps follow the same rule.
    SetResult(step, result, result != S_OK);
    Add(std::move(step));
  }

  void MemberFound(const OLECHAR* member, HRESULT result, DISPID id) noexcept {
    ExplainStep step;
    step.what = "member";
    step.detail = "GetIDsOfNames(" + Utf8(member) + ")";
    step.fields.push_back(StepField::Text("member", Utf8(member)));
    // The id is shown only on success; otherwise the step has no dispid field.
    if (result == S_OK) {
      step.detail += ": DISPID " + std::to_string(id);
      step.fields.push_back(StepField::Number("dispid", id));
    }
    SetResult(step, result, result != S_OK);
    Add(std::move(step));
  }

  void Called(DWORD processId, const char* name, HRESULT result, const VARIANT& answer) noexcept {
    ExplainStep step;
    step.what = "call";
    step.detail = "GetProperty(" + std::to_string(processId) + ", " + JsonString(name) + ")";
    step.fields.push_back(StepField::Text("property", name));
    step.fields.push_back(StepField::Number("processId", processId));
    if (result == S_OK) {
      // Only the first word of the description, the type, goes into this step. The final answer is
      // described in full by ExplainLookup.
      const std::string described = DescribeVariant(answer);
      const std::string type = described.substr(0, described.find(' '));
      step.detail += " answered " + type;
      step.fields.push_back(StepField::Text("answerType", type));
    }
    SetResult(step, result, result != S_OK);
    Add(std::move(step));
  }

  void LogStatusRule(const VARIANT& subId, bool decided) noexcept {
    ExplainStep step;
    step.what = "logstatus-rule";
    step.detail = LogStatusRuleDetail(DescribeVariant(subId), decided);
    step.fields.push_back(StepField::Text("subId", DescribeVariant(subId)));
    step.fields.push_back(StepField::Flag("decided", decided));
    // Kept for ExplainLookup, which reads it after the lookup to choose the rule. The step itself
    // has no result code, so none is printed for it.
    decided_ = decided;
    Add(std::move(step));
  }

  void Released(ReleasedObject what, HRESULT result) noexcept {
    ExplainStep step;
    step.what = "release";
    step.detail = what == ReleasedObject::kComponent ? "releasing the component"
                                                     : "releasing the SubID answer";
    SetResult(step, result, true);
    Add(std::move(step));
  }

  // Fails without an HRESULT: hasResult stays false, so the text shows [failed] with no code and
  // the JSON has no hresult members.
  void NullInterfaceAnswer() noexcept {
    ExplainStep step;
    step.what = "answer-check";
    step.detail = "the answer is a null interface pointer, which counts as a failure";
    step.failed = true;
    Add(std::move(step));
  }

  // Adds no step. The flag alone makes ExplainLookup name the default-for-empty rule.
  void EmptyAnswer() noexcept { empty_ = true; }

  bool Decided() const { return decided_; }
  bool Empty() const { return empty_; }

 private:
  void Add(ExplainStep step) { explanation_.steps.push_back(std::move(step)); }

  // Held by reference, so the Explanation must outlive the recorder; ExplainLookup declares it
  // first for that reason.
  Explanation& explanation_;
  bool decided_ = false;
  bool empty_ = false;
};

}  // namespace

// S_OK gives an empty message. S_FALSE (1) passes SUCCEEDED but isn't S_OK, so it gets the fixed
// sentence and the platform isn't asked.
std::string SystemMessage(HRESULT result) {
  if (SUCCEEDED(result)) {
    return result == S_OK ? std::string() : "a success code, but not S_OK, which the lookup takes";
  }
  const std::string text = PlatformText(static_cast<std::uint32_t>(result));
  return text.empty() ? "the platform has no text for it" : text;
}

Explanation ExplainLookup(const std::string& name, const VARIANT& defaultValue) {
  Explanation explanation;
  explanation.name = name;
  explanation.defaultValue = DescribeVariant(defaultValue);
  explanation.processId = GetCurrentProcessId();
  Recorder recorder(explanation);
  OwnedVariant result;
  // As the module's entry does: a failure of any kind ends in a copy of the default.
  const bool found = LookUp(name.c_str(), defaultValue, result, recorder);
  // Failure is tested first, so it outranks both flags: if the lookup fails after the LogStatus
  // rule decided, the rule is still default-after-failure and the answer is the default.
  if (!found) {
    result.CopyFrom(defaultValue);
    explanation.rule = AnswerRule::kDefaultAfterFailure;
  } else if (recorder.Decided()) {
    explanation.rule = AnswerRule::kLogStatusRule;
  } else if (recorder.Empty()) {
    explanation.rule = AnswerRule::kDefaultForEmpty;
  } else {
    explanation.rule = AnswerRule::kAnswer;
  }
  explanation.answer = DescribeVariant(result.Get());
  return explanation;
}

}  // namespace tarvolin::query
