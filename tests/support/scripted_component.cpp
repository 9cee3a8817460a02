#include "tests/support/scripted_component.h"

#include <new>
#include <utility>

namespace scripted {
namespace {

[[noreturn]] void Fault() {
#ifdef _WIN32
  RaiseException(kScriptedFaultCode, EXCEPTION_NONCONTINUABLE, 0, nullptr);
#endif
  throw ScriptedThrow{};
}

// Where a string pointer that was never allocated points: on Windows a page that refuses every
// access, so that freeing it faults at once; natively memory that no allocator handed out.
BSTR NeverAllocated() {
#ifdef _WIN32
  static void* const page = VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS);
  return reinterpret_cast<BSTR>(static_cast<char*>(page) + 64);
#else
  alignas(16) static OLECHAR notFromAnyAllocator[16];
  return notFromAnyAllocator + 8;
#endif
}

// The same for an array descriptor: natively a zeroed block that no allocator handed out, so
// that destroying it frees a pointer the heap never made.
SAFEARRAY* NeverAllocatedArray() {
#ifdef _WIN32
  return reinterpret_cast<SAFEARRAY*>(NeverAllocated());
#else
  alignas(16) static unsigned char notFromAnyAllocator[96];
  return reinterpret_cast<SAFEARRAY*>(notFromAnyAllocator + 32);
#endif
}

#if defined(_WIN32) && (defined(__i386__) || defined(__x86_64__))
// The floating-point step: rounding toward zero and single precision in the x87 control word,
// rounding toward zero and flush-to-zero in MXCSR. When a fault is to follow, it comes with the
// x87 register stack full (eight values pushed, as code that was computing would leave it);
// otherwise both control words are put back before the component goes on.
void FloatingPointStep(bool faultAfter) {
  unsigned short x87 = 0;
  unsigned mxcsr = 0;
  asm volatile("fnstcw %0\n\tstmxcsr %1" : "=m"(x87), "=m"(mxcsr));
  const unsigned short changedX87 = static_cast<unsigned short>((x87 & ~0x0F00u) | 0x0C00u);
  const unsigned changedMxcsr = (mxcsr & ~0x6000u) | 0x6000u | 0x8000u;
  asm volatile("fldcw %0\n\tldmxcsr %1" : : "m"(changedX87), "m"(changedMxcsr));
  if (faultAfter) {
    static void* const noAccess =
        VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS);
    // The stack filled and the fault in one piece: the compiler never sees the stack full.
    asm volatile(
        "fld1\n\tfldpi\n\tfld1\n\tfldpi\n\tfld1\n\tfldpi\n\tfld1\n\tfldpi\n\t"
        "movl $1, (%0)"
        :
        : "r"(noAccess)
        : "memory");
  }
  asm volatile("fldcw %0\n\tldmxcsr %1" : : "m"(x87), "m"(mxcsr));
}
#elif defined(_WIN32) && defined(__aarch64__)
// The floating-point step on ARM64: rounding toward zero (RMode, bits 22-23) and flush-to-zero
// (FZ, bit 24) in FPCR. When a fault is to follow, it comes with FPCR so; otherwise FPCR is put
// back before the component goes on.
void FloatingPointStep(bool faultAfter) {
  unsigned long long fpcr = 0;
  asm volatile("mrs %0, fpcr" : "=r"(fpcr));
  const unsigned long long changed = fpcr | (3ull << 22) | (1ull << 24);
  if (faultAfter) {
    static void* const noAccess =
        VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS);
    // The change and the fault in one piece: the compiler never computes with FPCR so.
    asm volatile("msr fpcr, %0\n\tstr wzr, [%1]" : : "r"(changed), "r"(noAccess) : "memory");
  }
  asm volatile("msr fpcr, %0\n\tmsr fpcr, %1" : : "r"(changed), "r"(fpcr) : "memory");
}
#endif

OLECHAR FoldAscii(OLECHAR c) {
  return c >= OLECHAR('A') && c <= OLECHAR('Z') ? OLECHAR(c - OLECHAR('A') + OLECHAR('a')) : c;
}

bool SameMemberName(const OLECHAR* name, const OLECHAR* known) {
  for (; *name != 0 && *known != 0; ++name, ++known) {
    if (FoldAscii(*name) != FoldAscii(*known)) {
      return false;
    }
  }
  return *name == *known;
}

// The characters of a BSTR, embedded zeros included; a null BSTR is empty.
OleString TextOf(BSTR text) {
  return text == nullptr ? OleString() : OleString(text, SysStringLen(text));
}

SeenArgument DescribeArgument(const VARIANT& arg) {
  SeenArgument seen;
  seen.vt = arg.vt;
  if (arg.vt == VT_I4) {
    seen.integer = arg.lVal;
  } else if (arg.vt == VT_ERROR) {
    seen.integer = arg.scode;
  } else if (arg.vt == VT_BSTR) {
    seen.nullText = arg.bstrVal == nullptr;
    seen.text = TextOf(arg.bstrVal);
  }
  return seen;
}

}  // namespace

// ---- Value ----

Value Value::Plain(VARTYPE tag, LONG value) {
  Value made;
  made.tag_ = tag;
  made.integer_ = value;
  return made;
}

Value Value::Text(OleString text) {
  Value made = Plain(VT_BSTR, 0);
  made.kind_ = Kind::kText;
  made.text_ = std::move(text);
  return made;
}

Value Value::NullText() {
  Value made = Plain(VT_BSTR, 0);
  made.kind_ = Kind::kNullText;
  return made;
}

Value Value::NewObject() {
  Value made = Plain(VT_DISPATCH, 0);
  made.kind_ = Kind::kNewObject;
  return made;
}

Value Value::ObjectArray(ULONG count) {
  Value made = Plain(VT_ARRAY | VT_DISPATCH, static_cast<LONG>(count));
  made.kind_ = Kind::kObjectArray;
  return made;
}

Value Value::FaultingObject() {
  Value made = Plain(VT_DISPATCH, 0);
  made.kind_ = Kind::kFaultingObject;
  return made;
}

// ---- Script ----

// Runs the script's bookkeeping outside the test's fault injection.
class Script::Shield {
 public:
  explicit Shield(const Script& script) : leave_(script.leaveShield_) {
    if (script.enterShield_ != nullptr) {
      script.enterShield_();
    }
  }
  Shield(const Shield&) = delete;
  Shield& operator=(const Shield&) = delete;
  ~Shield() {
    if (leave_ != nullptr) {
      leave_();
    }
  }

 private:
  void (*leave_)();
};

Script& Script::Answer(const OleString& property, Value value, HRESULT result) {
  const std::lock_guard<std::mutex> lock(mutex_);
  rules_.push_back(Rule{property, std::move(value), result, false});
  return *this;
}

IDispatch* Script::NewDispatch() {
  void* object = nullptr;
  return Create(IID_IDispatch, &object) == S_OK ? static_cast<IDispatch*>(object) : nullptr;
}

std::string ObjectCounts::Text() const {
  return std::to_string(created) + " made, " + std::to_string(live) + " alive, " +
         std::to_string(addRefs) + " AddRefs, " + std::to_string(releases) + " Releases";
}

Script& Script::Fail(const OleString& property, HRESULT result) {
  return Answer(property, Value::Empty(), result);
}

Script& Script::Throw(const OleString& property) {
  const std::lock_guard<std::mutex> lock(mutex_);
  rules_.push_back(Rule{property, Value::Empty(), S_OK, true});
  return *this;
}

Script& Script::ForgetMembers() {
  const std::lock_guard<std::mutex> lock(mutex_);
  forgetsMembers_ = true;
  return *this;
}

Script& Script::FaultOnRelease(bool faults) {
  const std::lock_guard<std::mutex> lock(mutex_);
  faultsOnRelease_ = faults;
  return *this;
}

Script& Script::RefuseCreation(HRESULT failure) {
  const std::lock_guard<std::mutex> lock(mutex_);
  creationFailure_ = failure;
  return *this;
}

Script& Script::AnswerClientSecurity() {
  answersClientSecurity_ = true;
  return *this;
}

Script& Script::PassUnknownInterfacesTo(IUnknown* inner) {
  inner_ = inner;
  return *this;
}

void Script::Arm(CallFault& fault, long n, HRESULT failure) {
  fault.failAt = n == 0 ? 0 : fault.calls + n;
  fault.failure = failure;
}

bool Script::TakeFault(CallFault& fault, HRESULT* failure) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (++fault.calls != fault.failAt) {
    return false;
  }
  fault.failAt = 0;
  *failure = fault.failure;
  return true;
}

Script& Script::FailNthNameLookup(long n, HRESULT failure) {
  const std::lock_guard<std::mutex> lock(mutex_);
  Arm(nameLookupFault_, n, failure);
  return *this;
}

Script& Script::FailNthInvoke(long n, HRESULT failure) {
  const std::lock_guard<std::mutex> lock(mutex_);
  Arm(invokeFault_, n, failure);
  return *this;
}

Script& Script::KeepNoRecords() {
  recording_.store(false);
  return *this;
}

Script& Script::FaultAfterStep(long n) {
  const std::lock_guard<std::mutex> lock(mutex_);
  stepToFault_.store(n == 0 ? 0 : steps_.load() + n);
  return *this;
}

long Script::Steps() const { return steps_.load(); }

void Script::SetFrameProbe(bool (*insideFrame)()) { insideFrame_ = insideFrame; }
long Script::StepsOutsideFrame() const { return stepsOutsideFrame_.load(); }

// Lock-free: every lookup takes several steps, also in soaks and benchmarks.
bool Script::TakeStep() {
  const long step = steps_.fetch_add(1) + 1;
  bool (*insideFrame)() = insideFrame_.load();
  if (insideFrame != nullptr && !insideFrame()) {
    stepsOutsideFrame_.fetch_add(1);
  }
  long armed = stepToFault_.load();
  return armed != 0 && armed == step && stepToFault_.compare_exchange_strong(armed, 0);
}

void Script::Orphan(BSTR text) {
  const Shield shield(*this);
  const std::lock_guard<std::mutex> lock(mutex_);
  orphanStrings_.push_back(text);
}

void Script::SetBookkeepingShield(void (*enter)(), void (*leave)()) {
  const std::lock_guard<std::mutex> lock(mutex_);
  enterShield_ = enter;
  leaveShield_ = leave;
}

Script::Rule Script::RuleFor(const OleString& property) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  // The latest rule for a name wins, so a test may change its mind.
  for (auto rule = rules_.rbegin(); rule != rules_.rend(); ++rule) {
    if (rule->property == property) {
      return *rule;
    }
  }
  return Rule{property, Value::Empty(), S_OK, false};
}

void Script::Record(NameLookup lookup) {
  const std::lock_guard<std::mutex> lock(mutex_);
  nameLookups_.push_back(std::move(lookup));
}

void Script::Record(InvokeCall call) {
  const std::lock_guard<std::mutex> lock(mutex_);
  invokes_.push_back(std::move(call));
}

std::vector<NameLookup> Script::NameLookups() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return nameLookups_;
}

std::vector<InvokeCall> Script::Invokes() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return invokes_;
}

ObjectCounts Script::Counts() const {
  return ObjectCounts{created_.load(), live_.load(), addRefs_.load(), releases_.load()};
}

void Script::ClearRecords() {
  const std::lock_guard<std::mutex> lock(mutex_);
  nameLookups_.clear();
  invokes_.clear();
}

int Script::ObjectCreated() {
  live_.fetch_add(1);
  return static_cast<int>(created_.fetch_add(1) + 1);
}

void Script::ObjectDestroyed() { live_.fetch_sub(1); }

// ---- Component ----

class Component final : public IDispatch {
 public:
  Component(std::shared_ptr<Script> script, bool faultsOnRelease)
      : script_(std::move(script)),
        serial_(script_->ObjectCreated()),
        faultsOnRelease_(faultsOnRelease) {}
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  ~Component() {
    if (membership_ != nullptr) {
      script_->ElementGone(*membership_, slot_);
    }
    script_->ObjectDestroyed();
  }

  // Hands out the first reference without an AddRef/Release pair, so that every Release
  // the script counts is one that its holder made.
  static HRESULT Make(const std::shared_ptr<Script>& script, REFIID riid, void** object,
                      bool faultsOnRelease = false) {
    if (!IsEqualGUID(riid, IID_IDispatch) && !IsEqualGUID(riid, IID_IUnknown)) {
      return E_NOINTERFACE;
    }
    Component* made = new (std::nothrow) Component(script, faultsOnRelease);
    if (made == nullptr) {
      return E_OUTOFMEMORY;
    }
    *object = static_cast<IDispatch*>(made);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) {
      return E_POINTER;
    }
    // One step: the interface looked up.
    if (script_->TakeStep()) {
      Fault();
    }
    const bool own = IsEqualGUID(riid, IID_IDispatch) || IsEqualGUID(riid, IID_IUnknown) ||
                     (IsEqualGUID(riid, IID_IClientSecurity) && script_->answersClientSecurity_);
    if (own) {
      AddRef();
      *object = static_cast<IDispatch*>(this);
      return S_OK;
    }
    if (IUnknown* inner = script_->inner_.load(); inner != nullptr) {
      return inner->QueryInterface(riid, object);
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }

  ULONG STDMETHODCALLTYPE AddRef() override {
    script_->addRefs_.fetch_add(1);
    return static_cast<ULONG>(references_.fetch_add(1) + 1);
  }

  ULONG STDMETHODCALLTYPE Release() override {
    script_->releases_.fetch_add(1);
    if (membership_ != nullptr) {
      script_->ElementReleased(*membership_);
    }
    const long left = references_.fetch_sub(1) - 1;
    // Only the last Release runs as steps: counted down to nothing, then destroyed.
    if (left == 0 && script_->TakeStep()) {
      script_->Orphan(this, 0);  // never destroyed
      if (membership_ != nullptr) {
        script_->ElementFaulted(membership_, this);
      }
      Fault();
    }
    if (left == 0) {
      const bool faults = faultsOnRelease_;
      const std::shared_ptr<Script> script = script_;
      const std::shared_ptr<Script::ArrayRecord> membership = membership_;
      delete this;
      if (script->TakeStep() || faults) {
        if (membership != nullptr) {
          script->ElementFaulted(membership, nullptr);
        }
        Fault();
      }
    }
    return static_cast<ULONG>(left);
  }

  // Makes this object the index-th element of an answered array.
  void JoinArray(std::shared_ptr<Script::ArrayRecord> record, std::size_t index) {
    membership_ = std::move(record);
    slot_ = index;
  }

  // For the script's orphans: the references held now, and the end of one that nobody
  // releases any more (with its own reference counted as released when countOwn).
  long References() const { return references_.load(); }
  void Discard(bool countOwn) {
    if (countOwn) {
      script_->releases_.fetch_add(1);
    }
    delete this;
  }
  void AddHiddenReference() { references_.fetch_add(1); }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) {
      return E_POINTER;
    }
    *count = 0;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info != nullptr) {
      *info = nullptr;
    }
    return E_NOTIMPL;
  }

  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID locale,
                                          DISPID* dispIds) override {
    bool forgets;
    HRESULT injected = S_OK;
    {
      const Script::Shield shield(*script_);
      if (script_->recording_.load()) {
        NameLookup lookup;
        lookup.object = serial_;
        lookup.iidNull = IsEqualGUID(riid, IID_NULL);
        lookup.count = count;
        lookup.locale = locale;
        if (names != nullptr && count > 0) {
          lookup.nullName = names[0] == nullptr;
          lookup.name = names[0] == nullptr ? OleString() : OleString(names[0]);
        }
        script_->Record(std::move(lookup));
      }
      script_->TakeFault(script_->nameLookupFault_, &injected);
      const std::lock_guard<std::mutex> lock(script_->mutex_);
      forgets = script_->forgetsMembers_;
    }
    if (names == nullptr || dispIds == nullptr) {
      return E_INVALIDARG;
    }
    HRESULT found = S_OK;
    for (UINT i = 0; i < count; ++i) {
      const bool known = i == 0 && !forgets && names[0] != nullptr &&
                         SameMemberName(names[0], tarvolin::kGetPropertyMember);
      dispIds[i] = known ? kGetPropertyDispId : DISPID_UNKNOWN;
      if (script_->TakeStep()) {
        Fault();
      }
      if (!known) {
        found = DISP_E_UNKNOWNNAME;
      }
    }
    // An injected failure comes with the DISPIDs filled in all the same: a caller must go by
    // the result alone.
    return injected != S_OK ? injected : found;
  }

  HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID riid, LCID locale, WORD flags,
                                   DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                                   UINT*) override {
    Script::Rule rule;
    HRESULT injected = S_OK;
    {
      const Script::Shield shield(*script_);
      if (script_->recording_.load()) {
        script_->Record(Describe(member, riid, locale, flags, params));
      }
      script_->TakeFault(script_->invokeFault_, &injected);
      if (member != kGetPropertyDispId) {
        return DISP_E_MEMBERNOTFOUND;
      }
      if (params == nullptr || (params->cArgs > 0 && params->rgvarg == nullptr)) {
        return E_INVALIDARG;
      }
      if (params->cNamedArgs != 0) {
        return DISP_E_NONAMEDARGS;
      }
      if (params->cArgs != 2) {
        return DISP_E_BADPARAMCOUNT;
      }
      // GetProperty(processId VT_I4, name VT_BSTR), which DISPPARAMS holds in reverse.
      if (params->rgvarg[1].vt != VT_I4 || params->rgvarg[0].vt != VT_BSTR) {
        return DISP_E_TYPEMISMATCH;
      }
      rule = script_->RuleFor(TextOf(params->rgvarg[0].bstrVal));
    }
    // An injected failure comes with the scripted answer written all the same, as careless
    // servers do: a caller must go by the result alone, and still free the answer.
    if (injected != S_OK) {
      rule.result = injected;
    }
    if (rule.throws) {
      Fault();
    }
#if defined(_WIN32) && (defined(__i386__) || defined(__x86_64__) || defined(__aarch64__))
    FloatingPointStep(script_->TakeStep());
#endif
    if (result != nullptr) {
      const HRESULT written = Write(rule.answer, result);
      if (FAILED(written)) {
        return written;
      }
    }
    return rule.result;
  }

 private:
  InvokeCall Describe(DISPID member, REFIID riid, LCID locale, WORD flags,
                      const DISPPARAMS* params) const {
    InvokeCall call;
    call.object = serial_;
    call.member = member;
    call.iidNull = IsEqualGUID(riid, IID_NULL);
    call.locale = locale;
    call.flags = flags;
    if (params != nullptr) {
      call.argCount = params->cArgs;
      call.namedArgCount = params->cNamedArgs;
      for (UINT i = 0; params->rgvarg != nullptr && i < params->cArgs; ++i) {
        call.args.push_back(DescribeArgument(params->rgvarg[i]));
      }
    }
    return call;
  }

  // A step of the answer's making is done; with the fault armed for it, what the call made
  // and didn't hand over stays the script's, and the call faults.
  void Stepped(BSTR made = nullptr, Component* madeObject = nullptr) const {
    if (!script_->TakeStep()) {
      return;
    }
    if (made != nullptr) {
      script_->Orphan(made);
    }
    if (madeObject != nullptr) {
      script_->Orphan(madeObject, 1);
    }
    Fault();
  }

  // Makes the answer afresh, one side effect at a time (the tag first, as a careless server
  // might); on failure the result is left VT_EMPTY.
  HRESULT Write(const Value& answer, VARIANT* result) const {
    result->vt = VT_EMPTY;
    switch (answer.kind_) {
      case Value::Kind::kPlain:
        result->vt = answer.tag_;
        Stepped();
        result->llVal = 0;
        result->lVal = answer.integer_;
        Stepped();
        return S_OK;
      case Value::Kind::kNullText:
        result->vt = VT_BSTR;
        Stepped();
        result->bstrVal = nullptr;
        Stepped();
        return S_OK;
      case Value::Kind::kText: {
        result->vt = VT_BSTR;
        Stepped();
        result->bstrVal = NeverAllocated();
        Stepped();
        const BSTR text =
            SysAllocStringLen(answer.text_.data(), static_cast<UINT>(answer.text_.size()));
        if (text == nullptr) {
          result->vt = VT_EMPTY;
          return E_OUTOFMEMORY;
        }
        Stepped(text);
        result->bstrVal = text;
        Stepped(text);
        return S_OK;
      }
      case Value::Kind::kObjectArray:
        return WriteObjectArray(static_cast<ULONG>(answer.integer_), result);
      case Value::Kind::kNewObject:
      case Value::Kind::kFaultingObject: {
        void* object = nullptr;
        const HRESULT made =
            Make(script_, IID_IDispatch, &object, answer.kind_ == Value::Kind::kFaultingObject);
        if (FAILED(made)) {
          return made;
        }
        auto* component = static_cast<Component*>(static_cast<IDispatch*>(object));
        Stepped(nullptr, component);
        result->vt = VT_DISPATCH;
        Stepped(nullptr, component);
        result->pdispVal = component;
        Stepped(nullptr, component);
        return S_OK;
      }
    }
    return E_UNEXPECTED;
  }

  // The array answer, one side effect at a time: the array made, then each element made and
  // stored (the array takes its one reference), the tag, a pointer that was never allocated,
  // the real one. A fault leaves the array, with what it holds, and an element not yet stored
  // the script's.
  HRESULT WriteObjectArray(ULONG count, VARIANT* result) const {
    SAFEARRAY* array = SafeArrayCreateVector(VT_DISPATCH, 0, count);
    if (array == nullptr) {
      return E_OUTOFMEMORY;
    }
    std::shared_ptr<Script::ArrayRecord> record;
    std::vector<Component*> stored;
    {
      const Script::Shield shield(*script_);
      record = std::make_shared<Script::ArrayRecord>();
      record->array = array;
      record->elements.assign(count, nullptr);
      stored.reserve(count);
    }
    auto stepped = [&](Component* loose) {
      if (!script_->TakeStep()) {
        return;
      }
      if (loose != nullptr) {
        script_->Orphan(loose, 1);
      }
      script_->Orphan(array, stored);
      Fault();
    };
    stepped(nullptr);
    for (ULONG i = 0; i < count; ++i) {
      void* object = nullptr;
      const HRESULT made = Make(script_, IID_IDispatch, &object);
      if (FAILED(made)) {
        SafeArrayDestroy(array);
        return made;
      }
      auto* component = static_cast<Component*>(static_cast<IDispatch*>(object));
      {
        const std::lock_guard<std::mutex> lock(script_->mutex_);
        record->elements[i] = component;
      }
      component->JoinArray(record, i);
      stepped(component);
      IDispatch** elements = nullptr;
      if (FAILED(SafeArrayAccessData(array, reinterpret_cast<void**>(&elements)))) {
        component->Release();
        SafeArrayDestroy(array);
        return E_UNEXPECTED;
      }
      elements[i] = component;
      SafeArrayUnaccessData(array);
      stored.push_back(component);
      stepped(nullptr);
    }
    result->vt = VT_ARRAY | VT_DISPATCH;
    stepped(nullptr);
    result->parray = NeverAllocatedArray();
    stepped(nullptr);
    result->parray = array;
    stepped(nullptr);
    return S_OK;
  }

  std::shared_ptr<Script> script_;
  int serial_;
  bool faultsOnRelease_;
  std::atomic<long> references_{1};
  std::shared_ptr<Script::ArrayRecord> membership_;  // set for an element of an answered array
  std::size_t slot_ = 0;
};

HRESULT Script::Create(REFIID riid, void** object) {
  if (object == nullptr) {
    return E_POINTER;
  }
  *object = nullptr;
  HRESULT refused;
  bool faultsOnRelease;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    refused = creationFailure_;
    faultsOnRelease = faultsOnRelease_;
  }
  if (refused != S_OK) {
    return refused;
  }
  void* made = nullptr;
  const HRESULT created = Component::Make(shared_from_this(), riid, &made, faultsOnRelease);
  if (FAILED(created)) {
    return created;
  }
  // The creation's own steps: the object made, then its pointer written.
  auto* component = static_cast<Component*>(static_cast<IDispatch*>(made));
  for (long step = 0; step < kCreationSteps; ++step) {
    if (step == 1) {
      *object = made;
    }
    if (TakeStep()) {
      Orphan(component, 1);
      Fault();
    }
  }
  return S_OK;
}

void Script::Orphan(Component* object, long expectedReferences) {
  const Shield shield(*this);
  object->AddHiddenReference();
  const std::lock_guard<std::mutex> lock(mutex_);
  orphanObjects_.push_back(OrphanObject{object, expectedReferences});
}

void Script::Orphan(SAFEARRAY* array, const std::vector<Component*>& elements) {
  const Shield shield(*this);
  for (Component* element : elements) {
    element->AddHiddenReference();
  }
  const std::lock_guard<std::mutex> lock(mutex_);
  orphanArrays_.push_back(OrphanArray{array, elements});
}

namespace {

// Empties an array of objects whose elements are ended otherwise, and frees it.
void FreeEmptied(SAFEARRAY* array) {
  void* data = nullptr;
  if (SUCCEEDED(SafeArrayAccessData(array, &data))) {
    LONG lower = 0;
    LONG upper = -1;
    SafeArrayGetLBound(array, 1, &lower);
    SafeArrayGetUBound(array, 1, &upper);
    for (LONG i = 0; i <= upper - lower; ++i) {
      static_cast<IDispatch**>(data)[i] = nullptr;
    }
    SafeArrayUnaccessData(array);
  }
  SafeArrayDestroy(array);
}

}  // namespace

bool Script::ReleaseOrphans() {
  std::vector<OrphanObject> objects;
  std::vector<BSTR> strings;
  std::vector<OrphanArray> arrays;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    objects.swap(orphanObjects_);
    strings.swap(orphanStrings_);
    arrays.swap(orphanArrays_);
  }
  bool untouched = true;
  for (const OrphanObject& orphan : objects) {
    // The hidden reference keeps the object alive whatever the caller did.
    const long held = orphan.object->References() - 1;
    untouched = untouched && held == orphan.expectedReferences;
    orphan.object->Discard(held > 0);
  }
  for (BSTR text : strings) {
    SysFreeString(text);
  }
  for (const OrphanArray& orphan : arrays) {
    // Each element holds the array's reference and the hidden one; a caller that destroyed
    // the array released the first (and freed the array: leave it alone then).
    bool whole = true;
    for (Component* element : orphan.elements) {
      const long held = element->References() - 1;
      whole = whole && held == 1;
      element->Discard(held > 0);
    }
    untouched = untouched && whole;
    if (whole) {
      FreeEmptied(orphan.array);
    }
  }
  return untouched;
}

void Script::ElementReleased(ArrayRecord& record) {
  const Shield shield(*this);
  const std::lock_guard<std::mutex> lock(mutex_);
  if (record.faulted) {
    record.touchedAfterFault = true;
  }
}

void Script::ElementFaulted(const std::shared_ptr<ArrayRecord>& record, Component* alive) {
  const Shield shield(*this);
  const std::lock_guard<std::mutex> lock(mutex_);
  if (alive != nullptr) {
    // Orphaned: ReleaseOrphans ends it.
    for (Component*& element : record->elements) {
      if (element == alive) {
        element = nullptr;
      }
    }
  }
  if (!record->faulted) {
    record->faulted = true;
    faultedArrays_.push_back(record);
  }
}

void Script::ElementGone(ArrayRecord& record, std::size_t index) {
  const Shield shield(*this);
  const std::lock_guard<std::mutex> lock(mutex_);
  record.elements[index] = nullptr;
}

ArrayLeftovers Script::ReclaimArrayLeftovers() {
  std::vector<std::shared_ptr<ArrayRecord>> faulted;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    faulted.swap(faultedArrays_);
  }
  ArrayLeftovers left;
  for (const std::shared_ptr<ArrayRecord>& record : faulted) {
    std::vector<Component*> elements;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      left.untouched = left.untouched && !record->touchedAfterFault;
      for (Component* element : record->elements) {
        if (element != nullptr) {
          elements.push_back(element);
        }
      }
    }
    ++left.arrays;
    for (Component* element : elements) {
      ++left.elements;
      left.untouched = left.untouched && element->References() == 1;
      element->Discard(true);  // the array's reference, which nobody will release now
    }
    FreeEmptied(record->array);
  }
  return left;
}

}  // namespace scripted
