// libFuzzer target: GetConnectionProperty against the stand-in, with the name's bytes, a
// well-formed default of every type the stand-in knows, and the scripted component's answers
// and failures all taken from the input. Each run checks the answer against what the rules
// say and that everything made was released; any difference aborts, so libFuzzer keeps it.
//
// Input layout (missing bytes read as 0):
//   0      default kind (kDefaultChoices, top    1-8   the default's 8 value bytes
//          bit: by reference)
//   9      answer kind (kAnswerKinds)            10-13 the answer's integer, little-endian
//   14     GetProperty's result (kResults)       15    SubID kind (kSubIdKinds); top bit:
//                                                      the name is null
//   16     fault flags (Fault::k...)             17    which allocation fails
//   18     which VariantCopy fails               19    which GetIDsOfNames / Invoke fails
//   20     length n of a text, then n bytes: the default's, answer's or SubID's text
//   then   the name's bytes, up to the first zero
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "tests/support/thread_scripts.h"
#include "lookup/connection_property.h"
#include "standin_control.h"
#include "tests/support/scripted_component.h"

namespace {

using scripted::OleString;
using scripted::Script;
using scripted::Value;

class ByteReader {
 public:
  ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint32_t Word() {
    std::uint32_t word = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      word |= static_cast<std::uint32_t>(Byte()) << shift;
    }
    return word;
  }
  std::string Bytes(std::size_t count) {
    std::string bytes;
    while (count-- > 0 && at_ < size_) {
      bytes.push_back(static_cast<char>(data_[at_++]));
    }
    return bytes;
  }
  std::string Rest() { return Bytes(size_ - at_); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// 8-bit text as the component receives it: widened through the ANSI code page.
OleString Widen(const std::string& text) {
  const standin::FaultPause pause;
  const int counted = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
  OleString wide(static_cast<std::size_t>(counted), 0);
  MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), counted);
  wide.resize(static_cast<std::size_t>(counted - 1));
  return wide;
}

constexpr VARTYPE kRefusedTag = 15;  // names no type: VariantCopy refuses it
// Every tag whose value the stand-in copies as it stands, and one it refuses.
constexpr VARTYPE kPlainTags[] = {
    VT_EMPTY,   VT_NULL, VT_I2,  VT_I4,  VT_R4,  VT_R8, VT_CY,  VT_DATE, VT_ERROR, VT_BOOL,
    VT_DECIMAL, VT_I1,   VT_UI1, VT_UI2, VT_UI4, VT_I8, VT_UI8, VT_INT,  VT_UINT,  kRefusedTag};
constexpr int kPlainChoices = static_cast<int>(std::size(kPlainTags));
// After the plain tags: a string, a null string, an object, a null interface, each once as
// IDispatch and once as IUnknown (the strings twice alike).
constexpr int kDefaultChoices = kPlainChoices + 4 * 2;
constexpr std::uint8_t kByReference = 0x80;  // in the default's kind: a plain tag | VT_BYREF

enum AnswerKind {
  kUnscripted,
  kNull,
  kInteger,
  kError,
  kAnswerText,
  kAnswerNullText,
  kNullDispatch,
  kNullUnknown,
  kNewObject,
  kThrows,
  kAnswerKinds
};
constexpr HRESULT kResults[] = {S_OK, S_OK, S_OK, S_FALSE, DISP_E_EXCEPTION, E_FAIL};
enum SubIdKind { kSubIdUnscripted, kSuper, kSubIdText, kSubIdInteger, kSubIdFails, kSubIdKinds };
// The oracle states the rule's SubID itself, as the LogStatus table does, to check the library.
constexpr OLECHAR kOracleSubId[] = WIDE("super");

namespace Fault {
constexpr std::uint8_t kForgetMembers = 1 << 0;
constexpr std::uint8_t kRefuseCreation = 1 << 1;
constexpr std::uint8_t kNotRegistered = 1 << 2;
constexpr std::uint8_t kAllocation = 1 << 3;
constexpr std::uint8_t kVariantCopy = 1 << 4;
constexpr std::uint8_t kNameLookup = 1 << 5;
constexpr std::uint8_t kInvoke = 1 << 6;
constexpr std::uint8_t kNoCom = 1 << 7;  // the call comes from a thread without COM
}  // namespace Fault

constexpr HRESULT kInjectedCopyFailure = E_ACCESSDENIED;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "lookup fuzzer: %s\n", what);
  std::abort();
}

// The default the input describes; the caller clears it (and with it any object).
VARIANT MakeDefault(ByteReader& input, const std::string& text, Script& script) {
  const std::uint8_t kind = input.Byte();
  const int choice = (kind & ~kByReference) % kDefaultChoices;
  VARIANT made;
  std::memset(&made, 0, sizeof(made));
  made.llVal = static_cast<LONGLONG>(static_cast<std::uint64_t>(input.Word()) |
                                     static_cast<std::uint64_t>(input.Word()) << 32);
  if (choice < kPlainChoices) {
    // A reference is copied as the pointer it is and never followed, so any value will do.
    made.vt =
        static_cast<VARTYPE>(kPlainTags[choice] | ((kind & kByReference) != 0 ? VT_BYREF : 0));
    return made;
  }
  const bool dispatch = choice < kPlainChoices + 4;
  const standin::FaultPause pause;
  switch ((choice - kPlainChoices) % 4) {
    case 0:
      made.vt = VT_BSTR;
      made.bstrVal = SysAllocStringLen(Widen(text).data(), static_cast<UINT>(Widen(text).size()));
      break;
    case 1:
      made.vt = VT_BSTR;
      made.bstrVal = nullptr;
      break;
    case 2: {
      made.vt = dispatch ? VT_DISPATCH : VT_UNKNOWN;
      void* object = nullptr;
      script.Create(dispatch ? IID_IDispatch : IID_IUnknown, &object);
      made.punkVal = static_cast<IUnknown*>(object);
      break;
    }
    default:
      made.vt = dispatch ? VT_DISPATCH : VT_UNKNOWN;
      made.punkVal = nullptr;
      break;
  }
  return made;
}

bool SameBytes(BSTR left, BSTR right) {
  const UINT bytes = SysStringByteLen(left);
  return bytes == SysStringByteLen(right) && (bytes == 0 || std::memcmp(left, right, bytes) == 0);
}

// What a deep copy of the default looks like; false when VariantCopy refuses it.
bool IsCopyOf(const VARIANT& answer, const VARIANT& defaultValue) {
  if ((defaultValue.vt & ~VT_BYREF) == kRefusedTag) {
    return answer.vt == VT_ERROR && answer.scode == DISP_E_BADVARTYPE;
  }
  if (answer.vt != defaultValue.vt) {
    return false;
  }
  switch (answer.vt) {
    case VT_BSTR:
      // A null string copies as an empty, non-null one.
      return answer.bstrVal != nullptr && answer.bstrVal != defaultValue.bstrVal &&
             SameBytes(answer.bstrVal, defaultValue.bstrVal);
    case VT_DISPATCH:
    case VT_UNKNOWN:
      return answer.punkVal == defaultValue.punkVal;
    default:
      // Plain values, DECIMAL's 16 bytes and references alike: the copy is the same bytes.
      return std::memcmp(&answer, &defaultValue, sizeof(VARIANT)) == 0;
  }
}

// The component's answer as it should reach the host.
struct ExpectedAnswer {
  bool isDefault = true;
  VARTYPE vt = VT_EMPTY;
  LONG integer = 0;
  OleString text;
  bool nullText = false;
};

bool Matches(const VARIANT& answer, const ExpectedAnswer& expected) {
  if (answer.vt != expected.vt) {
    return false;
  }
  switch (answer.vt) {
    case VT_BSTR:
      return expected.nullText
                 ? answer.bstrVal == nullptr
                 : answer.bstrVal != nullptr &&
                       OleString(answer.bstrVal, SysStringLen(answer.bstrVal)) == expected.text;
    case VT_DISPATCH:
      return answer.pdispVal != nullptr;
    default:
      return answer.lVal == expected.integer;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  thread_scripts::Register();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteReader input(data, size);
  auto script = thread_scripts::NewScript();

  ByteReader header = input;  // the text comes after the fixed fields; read it first
  for (int i = 0; i < 20; ++i) {
    header.Byte();
  }
  const std::string text = header.Bytes(header.Byte());
  const std::string rest = header.Rest();
  const std::string name = rest.substr(0, rest.find('\0'));

  VARIANT defaultValue = MakeDefault(input, text, *script);
  const int answerKind = input.Byte() % kAnswerKinds;
  const LONG integer = static_cast<LONG>(input.Word());
  const HRESULT result = kResults[input.Byte() % std::size(kResults)];
  const std::uint8_t subIdByte = input.Byte();
  const int subIdKind = (subIdByte & 0x7F) % kSubIdKinds;
  const bool nullName = (subIdByte & 0x80) != 0;
  const std::uint8_t faults = input.Byte();
  const std::uint8_t nthAllocation = input.Byte();
  const std::uint8_t nthVariantCopy = input.Byte();
  const std::uint8_t nthCall = input.Byte() % 4;

  // SubID first, so that a name of "SubID" itself takes the answer scripted for the name.
  ExpectedAnswer subId;
  subId.isDefault = false;
  switch (subIdKind) {
    case kSuper:
      script->Answer(WIDE("SubID"), Value::Text(kOracleSubId));
      subId.vt = VT_BSTR;
      subId.text = kOracleSubId;
      break;
    case kSubIdText:
      script->Answer(WIDE("SubID"), Value::Text(Widen(text)));
      subId.vt = VT_BSTR;
      subId.text = Widen(text);
      break;
    case kSubIdInteger:
      script->Answer(WIDE("SubID"), Value::Integer(integer));
      subId.vt = VT_I4;
      break;
    case kSubIdFails:
      script->Fail(WIDE("SubID"), DISP_E_EXCEPTION);
      subId.isDefault = true;
      break;
    default:
      break;
  }

  // A null name reaches the component as a null string, which it reads as the empty name.
  const OleString wideName = nullName ? OleString() : Widen(name);
  const char* const asked = nullName ? nullptr : name.c_str();
  ExpectedAnswer expected;
  expected.isDefault = result != S_OK;
  switch (answerKind) {
    case kNull:
      script->Answer(wideName, Value::Null(), result);
      expected.vt = VT_NULL;
      break;
    case kInteger:
      script->Answer(wideName, Value::Integer(integer), result);
      expected.vt = VT_I4;
      expected.integer = integer;
      break;
    case kError:
      script->Answer(wideName, Value::Error(integer), result);
      expected.vt = VT_ERROR;
      expected.integer = integer;
      break;
    case kAnswerText:
      script->Answer(wideName, Value::Text(Widen(text)), result);
      expected.vt = VT_BSTR;
      expected.text = Widen(text);
      break;
    case kAnswerNullText:
      script->Answer(wideName, Value::NullText(), result);
      expected.vt = VT_BSTR;
      expected.nullText = true;
      break;
    case kNullDispatch:
    case kNullUnknown:
      script->Answer(wideName,
                     Value::NullInterface(answerKind == kNullDispatch ? VT_DISPATCH : VT_UNKNOWN),
                     result);
      expected.isDefault = true;
      break;
    case kNewObject:
      script->Answer(wideName, Value::NewObject(), result);
      expected.vt = VT_DISPATCH;
      break;
    case kThrows:
      script->Throw(wideName);
      expected.isDefault = true;
      break;
    default:
      script->Answer(wideName, Value::Empty(), result);
      expected.isDefault = true;
      break;
  }
  if ((faults & Fault::kForgetMembers) != 0) {
    script->ForgetMembers();
  }
  if ((faults & Fault::kRefuseCreation) != 0) {
    script->RefuseCreation(E_ACCESSDENIED);
  }
  thread_scripts::UseOnThisThread(script);
  if ((faults & Fault::kNotRegistered) != 0) {
    standin::UnregisterAllClasses();
  }
  const bool injected =
      (faults & (Fault::kAllocation | Fault::kVariantCopy | Fault::kNameLookup | Fault::kInvoke)) !=
      0;
  const std::int64_t stringsBefore = standin::LiveStringCount();

  // The rules, when nothing is injected.
  const bool reachable = (faults & (Fault::kForgetMembers | Fault::kRefuseCreation |
                                    Fault::kNotRegistered | Fault::kNoCom)) == 0;
  bool decided = false;
  bool usesDefault = !reachable;
  if (reachable && !nullName && name == "LogStatus") {
    decided =
        !subId.isDefault && subId.vt == VT_BSTR && !subId.nullText && subId.text == kOracleSubId;
    usesDefault = subId.isDefault;
  }
  if (reachable && !decided && !usesDefault) {
    usesDefault = expected.isDefault;
  }

  if ((faults & Fault::kNameLookup) != 0) {
    script->FailNthNameLookup(nthCall + 1, DISP_E_UNKNOWNNAME);
  }
  if ((faults & Fault::kInvoke) != 0) {
    script->FailNthInvoke(nthCall + 1, DISP_E_EXCEPTION);
  }
  // Allocation and copy faults are per thread: armed on the thread that calls.
  VARIANT answer;
  auto call = [&] {
    if ((faults & Fault::kAllocation) != 0) {
      standin::FailNthAllocation(nthAllocation + 1u);
    }
    if ((faults & Fault::kVariantCopy) != 0) {
      standin::FailNthVariantCopy(nthVariantCopy + 1u, kInjectedCopyFailure);
    }
    answer = GetConnectionProperty(asked, defaultValue);
    standin::FailNthAllocation(0);
    standin::FailNthVariantCopy(0, S_OK);
  };
  if ((faults & Fault::kNoCom) != 0) {
    std::thread(call).join();
  } else {
    call();
  }
  script->FailNthNameLookup(0, S_OK);
  script->FailNthInvoke(0, S_OK);

  bool right;
  if (decided) {
    right = answer.vt == VT_I4 && answer.lVal == 1;
  } else if (usesDefault) {
    right = IsCopyOf(answer, defaultValue);
  } else {
    right = Matches(answer, expected);
  }
  if (!right && injected) {
    // A fault anywhere may turn the lookup into the default, and a fault in the default's
    // copy shows as VT_ERROR with that fault's code.
    right = IsCopyOf(answer, defaultValue) ||
            (answer.vt == VT_ERROR &&
             (answer.scode == E_OUTOFMEMORY || answer.scode == kInjectedCopyFailure));
  }
  if (!right) {
    Fail("the answer is not what the rules give");
  }

  VariantClear(&answer);
  if (standin::LiveStringCount() != stringsBefore) {
    Fail("a string made during the call outlived it");
  }
  VariantClear(&defaultValue);
  const scripted::ObjectCounts counts = script->Counts();
  if (!counts.AllReleased()) {
    Fail("an object was not released as often as it was referenced");
  }
  thread_scripts::UseOnThisThread(nullptr);
  if ((faults & Fault::kNotRegistered) != 0) {
    thread_scripts::Register();
  }
  return 0;
}
