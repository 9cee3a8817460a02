// A scripted automation component for tests: an in-process IDispatch whose GetProperty
// answers what the test scripted, and which records everything that reached it. Written only
// against platform_api.h, so it builds natively against the stand-in and for Windows alike.
//
// One Script is shared by every object made from it (also by objects handed out as answers),
// across threads; the objects count themselves there.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lookup/share_props_names.h"
#include "platform_api.h"

namespace scripted {

using OleString = std::basic_string<OLECHAR>;

// The DISPID the component answers for the one member it knows, the library's GetProperty
// (matched without regard to ASCII case, as automation servers do).
inline constexpr DISPID kGetPropertyDispId = 7;

// What GetProperty writes into its result. Every answer is made anew for each call and
// belongs to the caller: strings are allocated fresh, an object comes with its own reference.
class Value {
 public:
  static Value Empty() { return Plain(VT_EMPTY, 0); }
  static Value Null() { return Plain(VT_NULL, 0); }
  static Value Integer(LONG value) { return Plain(VT_I4, value); }
  static Value Error(SCODE code) { return Plain(VT_ERROR, code); }
  // A VT_DISPATCH or VT_UNKNOWN whose pointer is null.
  static Value NullInterface(VARTYPE tag) { return Plain(tag, 0); }
  // A VT_BSTR with exactly these characters (embedded zeros included).
  static Value Text(OleString text);
  // A VT_BSTR whose string is null.
  static Value NullText();
  // A VT_DISPATCH: a new component made from the same script.
  static Value NewObject();
  // A VT_ARRAY | VT_DISPATCH of count new components made from the same script (each as
  // NewObject's), indexed from 0. The array holds each one's only reference.
  static Value ObjectArray(ULONG count);
  // A VT_DISPATCH like NewObject, whose last Release faults once it has gone,
  // as a careless server's object might.
  static Value FaultingObject();
  // A value with this type tag and 32-bit value, written as it is: for tags that the
  // platform refuses to clear or copy.
  static Value Tagged(VARTYPE tag, LONG value = 0) { return Plain(tag, value); }

 private:
  enum class Kind { kPlain, kText, kNullText, kNewObject, kFaultingObject, kObjectArray };
  static Value Plain(VARTYPE tag, LONG value);

  friend class Component;
  Kind kind_ = Kind::kPlain;
  VARTYPE tag_ = VT_EMPTY;
  LONG integer_ = 0;
  OleString text_;
};

// An argument of an Invoke as the component found it in rgvarg.
struct SeenArgument {
  VARTYPE vt = VT_EMPTY;
  LONG integer = 0;  // lVal for VT_I4, scode for VT_ERROR
  bool nullText = false;
  OleString text;  // for VT_BSTR; empty when the string is null
};

struct NameLookup {
  int object = 0;  // which object was asked, by creation order from 1
  bool iidNull = false;
  UINT count = 0;
  LCID locale = 0;
  bool nullName = false;
  OleString name;  // the first name
};

struct InvokeCall {
  int object = 0;
  DISPID member = 0;
  bool iidNull = false;
  LCID locale = 0;
  WORD flags = 0;
  UINT argCount = 0;
  UINT namedArgCount = 0;
  std::vector<SeenArgument> args;  // in rgvarg order: the last parameter first
};

struct ObjectCounts {
  long created = 0;
  long live = 0;
  long addRefs = 0;
  long releases = 0;

  // None lives on, and each was released once for its creation and once for each AddRef.
  bool AllReleased() const { return live == 0 && releases == created + addRefs; }
  // "3 made, 1 alive, 2 AddRefs, 4 Releases": for messages.
  std::string Text() const;
};

// How the component's code faults. Natively, where there are no structured exceptions, it
// throws ScriptedThrow; on Windows it raises kScriptedFaultCode, a structured exception, which
// the library stops on every architecture (a C++ throw of GCC-built code would unwind past it
// on i686).
struct ScriptedThrow {};
inline constexpr DWORD kScriptedFaultCode = 0xE05C0001;

class Component;

// What arrays of objects leave behind when a caller's destruction of one stops at a fault in an
// element's last Release: the array is abandoned half destroyed, with the elements it had not
// reached yet.
struct ArrayLeftovers {
  long arrays = 0;    // arrays whose destruction faulted in an element's last Release
  long elements = 0;  // elements still in them, never released
  // False when any of those elements held other than exactly the array's one reference, or an
  // element of such an array was released after the fault.
  bool untouched = true;
};

// Make scripts with std::make_shared: every object keeps its script alive.
class Script : public std::enable_shared_from_this<Script> {
 public:
  // GetProperty(name) answers value and returns result. A failing result may come with a
  // value as well, as careless servers do. Names not scripted answer VT_EMPTY with S_OK; a
  // null name counts as the empty name.
  Script& Answer(const OleString& property, Value value, HRESULT result = S_OK);
  Script& Fail(const OleString& property, HRESULT result);
  // GetProperty(property) faults instead of answering.
  Script& Throw(const OleString& property);
  // GetIDsOfNames knows no member at all.
  Script& ForgetMembers();
  // Components made by Create from now on fault in their last Release, once they have gone
  // (with false: no longer do).
  Script& FaultOnRelease(bool faults = true);
  // Creation answers this failure instead of an object.
  Script& RefuseCreation(HRESULT failure);
  // Components answer a query for IClientSecurity with themselves, as an object that
  // implements that interface does; a standard proxy's proxy manager answers it too.
  Script& AnswerClientSecurity();
  // Components pass every query for an interface they don't implement on to inner, as a
  // handler or a wrapper over an inner proxy does. inner must outlive the components.
  Script& PassUnknownInterfacesTo(IUnknown* inner);
  // The n-th GetIDsOfNames (or Invoke) from now, on any object of this script, answers
  // failure instead of its result, once; 0 disarms. It still fills in the DISPID (writes the
  // answer), so only a caller that goes by the result alone gets it right. For sweeps that
  // fail each call of a sequence in turn.
  Script& FailNthNameLookup(long n, HRESULT failure);
  Script& FailNthInvoke(long n, HRESULT failure);
  // Fault points inside the component's own work. Each entry (creation, QueryInterface,
  // GetIDsOfNames, Invoke, the last Release) runs as a sequence of steps of one side effect
  // each: look up an interface, make an
  // object, a string or an array, store an object in the array, write a tag, write a value or
  // a pointer (first one that was never allocated, then the real one), change the thread's
  // floating-point state (on Windows), count the last reference down, destroy the object. The n-th
  // step from now, on any object of this script, is followed by a fault, once; 0 disarms. A fault
  // after the floating-point step comes with rounding and precision changed and the x87 register
  // stack full (on ARM64, with rounding and flush-to-zero changed in FPCR).
  Script& FaultAfterStep(long n);
  // Steps taken so far, on every object of this script. A creation takes kCreationSteps.
  static constexpr long kCreationSteps = 2;
  long Steps() const;
  // With a probe that says whether the calling thread is inside the library's fault frame,
  // the steps taken outside it are counted too.
  void SetFrameProbe(bool (*insideFrame)());
  long StepsOutsideFrame() const;
  // What an entry had made and not handed over when it faulted (an object, a string) stays
  // the component's, as in a real server: the script keeps it until ReleaseOrphans frees it.
  // The caller must never release any of it. False when the caller had released such an
  // object.
  [[nodiscard]] bool ReleaseOrphans();
  // Ends what arrays whose destruction faulted left behind (see ArrayLeftovers): each element
  // still in them is destroyed, its array reference counted as released, and the arrays are
  // freed empty. Says what there was.
  [[nodiscard]] ArrayLeftovers ReclaimArrayLeftovers();

  // Stops recording name lookups and invokes, so that long runs (benchmarks, soaks) keep
  // their memory flat and spend no time on records nobody reads. Counts are still kept.
  Script& KeepNoRecords();

  // Bookkeeping (recording calls, looking up the script) runs between enter() and leave(),
  // so that a test can keep it out of its fault injection. Answers are not shielded.
  void SetBookkeepingShield(void (*enter)(), void (*leave)());

  // What a class factory does: an object with one reference, answering riid (IID_IDispatch
  // or IID_IUnknown), or the scripted creation failure.
  HRESULT Create(REFIID riid, void** object);
  // Create for IDispatch: the new object, or null when creation fails.
  IDispatch* NewDispatch();

  std::vector<NameLookup> NameLookups() const;
  std::vector<InvokeCall> Invokes() const;
  ObjectCounts Counts() const;
  void ClearRecords();

 private:
  friend class Component;
  struct Rule {
    OleString property;
    Value answer;
    HRESULT result = S_OK;
    bool throws = false;
  };
  class Shield;
  struct CallFault {
    long calls = 0;
    long failAt = 0;  // the value of calls that fails; 0: none armed
    HRESULT failure = S_OK;
  };

  static void Arm(CallFault& fault, long n, HRESULT failure);
  // Counts a call; true, with the failure to answer, when it is the armed one.
  bool TakeFault(CallFault& fault, HRESULT* failure);
  // Counts a step of the component's work; true when a fault is to follow it.
  bool TakeStep();
  // Keeps what a faulting entry made: an object holding expectedReferences (its own one
  // included, but not the hidden one the script adds), or a string.
  void Orphan(Component* object, long expectedReferences);
  void Orphan(BSTR text);
  // Keeps an array that a faulting entry made, with the elements stored in it so far (each
  // holding its one reference, the array's).
  void Orphan(SAFEARRAY* array, const std::vector<Component*>& elements);

  // An answered array of objects, shared by its elements, so that what a faulted destruction
  // left of it can be found. Guarded by mutex_.
  struct ArrayRecord {
    SAFEARRAY* array = nullptr;
    std::vector<Component*> elements;  // null once destroyed or orphaned
    bool faulted = false;              // an element's last Release faulted
    bool touchedAfterFault = false;    // an element was released after that
  };
  // An element's Release begins.
  void ElementReleased(ArrayRecord& record);
  // An element's last Release faulted; alive is the element when it still exists (orphaned).
  void ElementFaulted(const std::shared_ptr<ArrayRecord>& record, Component* alive);
  // An element was destroyed.
  void ElementGone(ArrayRecord& record, std::size_t index);

  Rule RuleFor(const OleString& property) const;
  void Record(NameLookup lookup);
  void Record(InvokeCall call);
  int ObjectCreated();
  void ObjectDestroyed();

  mutable std::mutex mutex_;
  std::vector<Rule> rules_;
  bool forgetsMembers_ = false;
  bool faultsOnRelease_ = false;
  HRESULT creationFailure_ = S_OK;
  std::atomic<bool> answersClientSecurity_{false};
  std::atomic<IUnknown*> inner_{nullptr};
  CallFault nameLookupFault_;
  CallFault invokeFault_;
  std::atomic<long> steps_{0};
  std::atomic<bool (*)()> insideFrame_{nullptr};
  std::atomic<long> stepsOutsideFrame_{0};
  std::atomic<long> stepToFault_{0};  // the value of steps_ that faults; 0: none armed
  struct OrphanObject {
    Component* object;
    long expectedReferences;
  };
  std::vector<OrphanObject> orphanObjects_;
  std::vector<BSTR> orphanStrings_;
  struct OrphanArray {
    SAFEARRAY* array;
    std::vector<Component*> elements;
  };
  std::vector<OrphanArray> orphanArrays_;
  std::vector<std::shared_ptr<ArrayRecord>> faultedArrays_;
  std::atomic<bool> recording_{true};
  std::vector<NameLookup> nameLookups_;
  std::vector<InvokeCall> invokes_;
  void (*enterShield_)() = nullptr;
  void (*leaveShield_)() = nullptr;

  std::atomic<long> created_{0};
  std::atomic<long> live_{0};
  std::atomic<long> addRefs_{0};
  std::atomic<long> releases_{0};
};

}  // namespace scripted
