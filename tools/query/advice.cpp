/*
 * Turns an explained lookup into one sentence of advice, or an empty string when the DLL agrees
 * and no step failed. LookupAdvice compares the DLL's answer with the explained one, picks the
 * failed step, deals with causes that can arise at more than one step, then passes the rest to
 * ProgIdAdvice, CreateAdvice or CallAdvice. Those combine the step's result code with facts that
 * other steps recorded, such as the registry hive or server path. Facts are looked up by step name
 * and key, so these strings must match the ones the explanation was built with; a mismatch
 * silently reads as "not recorded".
 */
#include "tools/query/advice.h"

#include "error_text/error_text.h"

namespace tarvolin::query {
namespace {

// Results the advice tells apart, by number: the platform's headers are not portable.
constexpr std::uint32_t kAccessDenied = 0x80070005;        // E_ACCESSDENIED
constexpr std::uint32_t kClassNotRegistered = 0x80040154;  // REGDB_E_CLASSNOTREG
constexpr std::uint32_t kClassNotAvailable = 0x80040111;   // CLASS_E_CLASSNOTAVAILABLE
constexpr std::uint32_t kNotInitialised = 0x800401F0;      // CO_E_NOTINITIALIZED
constexpr std::uint32_t kServerExecFailure = 0x80080005;   // CO_E_SERVER_EXEC_FAILURE
constexpr std::uint32_t kServerFault = 0x80010105;         // RPC_E_SERVERFAULT
constexpr std::uint32_t kDispatchException = 0x80020009;   // DISP_E_EXCEPTION
constexpr std::uint32_t kUnknownName = 0x80020006;         // DISP_E_UNKNOWNNAME
// The server's process is gone, or its connection is.
constexpr std::uint32_t kServerGone[] = {
    0x800706BA,  // RPC_S_SERVER_UNAVAILABLE
    0x800706BE,  // RPC_S_CALL_FAILED
    0x80010108,  // RPC_E_DISCONNECTED
    0x800401FD,  // CO_E_OBJNOTCONNECTED
};
// The member refused the call as the library makes it.
constexpr std::uint32_t kCallRefused[] = {
    0x80020003,  // DISP_E_MEMBERNOTFOUND
    0x80020004,  // DISP_E_PARAMNOTFOUND
    0x80020005,  // DISP_E_TYPEMISMATCH
    0x80020007,  // DISP_E_NONAMEDARGS
    0x8002000E,  // DISP_E_BADPARAMCOUNT
};

// N is deduced from the table passed in, so a code can be added to kServerGone or kCallRefused
// without a count to keep in step.
template <std::size_t N>
bool OneOf(std::uint32_t code, const std::uint32_t (&codes)[N]) {
  for (const std::uint32_t known : codes) {
    if (known == code) {
      return true;
    }
  }
  return false;
}

// The code by its name where it has one, else by number.
std::string Code(std::uint32_t code) {
  const std::string name = ErrorName(code);
  return name.empty() ? ErrorHex(code) : name;
}

// The pointer leads into explanation.steps, so it is good only while the explanation lives
// unchanged. Null means no step of that name was recorded.
const ExplainStep* FindStep(const Explanation& explanation, const char* what) {
  for (const ExplainStep& step : explanation.steps) {
    if (step.what == what) {
      return &step;
    }
  }
  return nullptr;
}

// Null covers both a missing step and a step without the key.
const StepField* FindField(const Explanation& explanation, const char* what, const char* key) {
  const ExplainStep* step = FindStep(explanation, what);
  if (step == nullptr) {
    return nullptr;
  }
  for (const StepField& field : step->fields) {
    if (field.key == key) {
      return &field;
    }
  }
  return nullptr;
}

// An empty answer is ambiguous: the field may hold empty text or not have been recorded. Where the
// difference matters, use FindField itself, as CreateAdvice does for clsidHive.
std::string Text(const Explanation& explanation, const char* what, const char* key) {
  const StepField* field = FindField(explanation, what, key);
  return field == nullptr ? std::string() : field->text;
}

// The caller picks the answer for a fact that wasn't recorded, so that silence never produces an
// accusation: serverExists defaults to true, and a server file is called missing only when that
// was recorded.
bool Flag(const Explanation& explanation, const char* what, const char* key, bool otherwise) {
  const StepField* field = FindField(explanation, what, key);
  return field == nullptr ? otherwise : field->flag;
}

std::string Quoted(const std::string& text) { return "`" + text + "`"; }

// Built during dynamic initialisation, so no static initialiser in another source file may ask for
// advice: it could run before this string exists.
const std::string kRegister = Quoted(kRegisterServerCommand);

// What the failed step was doing, for people: "GetProperty for \"Region\"".
std::string Doing(const Explanation& explanation, const ExplainStep& step) {
  if (step.what == "create") {
    return "creation";
  }
  if (step.what == "member") {
    return "GetIDsOfNames";
  }
  if (step.what == "call") {
    return "GetProperty for " + JsonString(Text(explanation, "call", "property"));
  }
  if (step.what == "release") {
    return "its release";
  }
  // Any other step is called by its own name, so a new step still gives a readable sentence.
  return step.what;
}

// The end of the line for a result the tool has no words of its own for.
std::string Unexplained(const Explanation& explanation) {
  return ", which this tool can't explain further: step " +
         std::to_string(FailedStep(explanation)) + " has the platform's text for it";
}

// Chooses by the hive in which the ProgID was found: none, the user's, or any other. The result
// code is only quoted, and only in the last case.
std::string ProgIdAdvice(const Explanation& explanation, std::uint32_t result) {
  const std::string progId = Text(explanation, "progid", "progId");
  const std::string hive = Text(explanation, "registration", "progIdHive");
  if (hive.empty()) {
    return "the ShareProps component is not registered for this user or machine: register its "
           "server (" +
           kRegister + ")";
  }
  if (hive == "HKCU") {
    return progId +
           " is registered for this user only, and COM here did not read it (Wine reads no "
           "per-user classes): register it for the machine (" +
           kRegister + ")";
  }
  return progId + " is registered, but COM could not read its class (" + Code(result) +
         "): register its server again (" + kRegister + ")";
}

// The order is from the surest cause to the vaguest. A thread without COM comes first, since
// registration has no part in it; recorded registry facts come next, and the bare result code
// last. For example, 0x80040154 with a recorded path whose file is gone gives the "is not there"
// advice, not the general one for an unregistered class.
std::string CreateAdvice(const Explanation& explanation, std::uint32_t result) {
  const std::string path = Text(explanation, "registration", "serverPath");
  if (result == kNotInitialised) {
    return "this thread has no COM: the host must call CoInitializeEx first";
  }
  if (!path.empty() && !Flag(explanation, "registration", "serverExists", true)) {
    return "the ShareProps server registered for this class, \"" + path +
           "\", is not there: put it back, or register it from where it is now (" + kRegister + ")";
  }
  // Only a recorded but empty hive shows that the class has no server. Text would give the same
  // empty string for an unrecorded one, hence the pointer.
  const StepField* serverHive = FindField(explanation, "registration", "clsidHive");
  if (serverHive != nullptr && serverHive->text.empty()) {
    return "the class " + Text(explanation, "progid", "clsid") +
           " has no server registered: register the ShareProps server again (" + kRegister + ")";
  }
  if (result == kClassNotRegistered) {
    return "COM found no server of the ShareProps class that this process can start: register "
           "the server again (" +
           kRegister + ")";
  }
  if (result == kClassNotAvailable) {
    return "the server registered for the class, \"" + path +
           "\", does not make it (CLASS_E_CLASSNOTAVAILABLE): another server holds the "
           "registration; register the ShareProps server again (" +
           kRegister + ")";
  }
  if (result == kAccessDenied) {
    return "COM refused this user the ShareProps server (access denied): its launch and access "
           "permissions must allow the host's user";
  }
  if (result == kServerExecFailure) {
    return "the ShareProps server \"" + path +
           "\" did not start, or did not offer its class in time: run it as COM does (`\"" + path +
           "\" /Embedding`) to see why";
  }
  return "creating the ShareProps component failed with " + Code(result) + Unexplained(explanation);
}

// Takes every step that LookupAdvice doesn't route elsewhere, such as member, call and release.
std::string CallAdvice(const Explanation& explanation, const ExplainStep& step,
                       std::uint32_t result) {
  const std::string progId = Text(explanation, "progid", "progId");
  // Must come before the general kCallRefused test, because the same code means something else
  // here: 0x80020003 from the member step says GetProperty doesn't exist, while from the call step
  // it says the call was refused.
  if (step.what == "member" && (result == kUnknownName || OneOf(result, kCallRefused))) {
    return "the object registered as " + progId +
           " has no GetProperty member: another component holds its ProgID; register the "
           "ShareProps server again (" +
           kRegister + ")";
  }
  if (result == kDispatchException) {
    return "ShareProps failed " + Doing(explanation, step) +
           " with an error of its own (DISP_E_EXCEPTION): the cause is in the component; its "
           "server's messages say why";
  }
  if (OneOf(result, kCallRefused)) {
    return "the component registered as " + progId + " refused " + Doing(explanation, step) +
           " as the library calls it (" + Code(result) +
           "): it is no ShareProps server; register the reference server (" + kRegister + ")";
  }
  if (OneOf(result, kServerGone)) {
    return "the ShareProps server's process ended during " + Doing(explanation, step) + " (" +
           Code(result) +
           "): COM starts it again at the next lookup; if it keeps ending, its own messages say "
           "why";
  }
  if (result == kServerFault) {
    return "the ShareProps server crashed in its own process during " + Doing(explanation, step) +
           " (RPC_E_SERVERFAULT): the host is unharmed, but the server needs fixing";
  }
  return "ShareProps failed " + Doing(explanation, step) + " with " + Code(result) +
         Unexplained(explanation);
}

}  // namespace

// Tests bit 30, which is set in exception codes such as 0xC0000005 and 0xE06D7363 but clear in
// ordinary failure HRESULTs such as 0x80004005 or 0x80010105.
bool IsFaultCode(std::uint32_t code) { return (code & 0x40000000u) != 0; }

std::string LookupAdvice(const Explanation& explanation) {
  // Comes before the steps are looked at: when the answers differ, the steps don't describe what
  // the DLL did, even if none of them failed.
  if (explanation.dllAnswer != explanation.answer) {
    return "Tarvolin.DLL answered otherwise than the lookup explained above: use the "
           "tarvolin-query of the DLL's own dist, or ask again if the properties changed "
           "meanwhile";
  }
  // Steps are numbered from 1 and 0 means none failed, hence the subtraction when indexing.
  const std::size_t failed = FailedStep(explanation);
  if (failed == 0) {
    return std::string();
  }
  const ExplainStep& step = explanation.steps[failed - 1];
  if (step.what == "answer-check") {
    return "ShareProps answered a null object for " + JsonString(explanation.name) +
           ", which no host can use: the component must answer a value, or VT_EMPTY for none";
  }
  const std::uint32_t result = step.result;
  // The top bit of an HRESULT marks failure, so S_FALSE (1) is caught here and 0x80004005 goes on.
  // Without hasResult, a step that has no result could be mistaken for a success code.
  if (step.hasResult && (result & 0x80000000u) == 0) {
    return "ShareProps answered " + Doing(explanation, step) + " with " + Code(result) +
           ", a success code other than S_OK, which counts as a failure: the component must "
           "answer S_OK";
  }
  // A proxy's calls run without the frame: a fault code from one is only a code it returned.
  if (step.what != "progid" && IsFaultCode(result) &&
      !Flag(explanation, "create", "proxy", false)) {
    const std::string path = Text(explanation, "registration", "serverPath");
    return "the component's own code crashed in " + Doing(explanation, step) + " (" + Code(result) +
           "); the library stopped it and the host got its default: " +
           (path.empty() ? std::string("fix or replace the component")
                         : "fix or replace the in-process server \"" + path + "\"");
  }
  // From here on the result is an ordinary failure code, a fault code that the test above leaves
  // out, or absent.
  if (step.what == "progid") {
    return ProgIdAdvice(explanation, result);
  }
  if (step.what == "create") {
    return CreateAdvice(explanation, result);
  }
  return CallAdvice(explanation, step, result);
}

}  // namespace tarvolin::query
