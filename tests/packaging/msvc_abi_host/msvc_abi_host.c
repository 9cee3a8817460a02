/* A host as Microsoft's toolchain builds one: compiled for the MSVC ABI, linked with
 * Tarvolin.lib and no C runtime. The platform's headers are not used, so the few types and
 * functions it needs are declared here, as the platform lays them out.
 *
 * Run in a prefix where no ShareProps is registered, every lookup must answer a copy of the
 * default. Prints one line per check; exits 0 when all of them hold. On i686 this is where
 * an MSVC-ABI caller meets our callee: the VARIANT argument pushed by value, the answer
 * written through the hidden result pointer, and the caller alone removing both. On ARM64
 * the 24-byte VARIANT goes as the address of the caller's copy and the answer through x8, in
 * MSVC mode as in the MinGW mode the library is built in. */
#include <stddef.h>

typedef unsigned short VARTYPE;
typedef wchar_t OLECHAR;
typedef OLECHAR* BSTR;
typedef long HRESULT;
typedef void* HANDLE;

typedef struct tagVARIANT {
  VARTYPE vt;
  unsigned short wReserved1;
  unsigned short wReserved2;
  unsigned short wReserved3;
  union {
    long lVal;
    BSTR bstrVal;
    double dblVal;
    long long llVal;
    struct {
      void* pvRecord;
      void* pRecInfo;
    } brecVal;
  } value;
} VARIANT;

_Static_assert(sizeof(VARIANT) == (sizeof(void*) == 4 ? 16 : 24), "VARIANT as the platform's");

enum { VT_I4 = 3, VT_BSTR = 8 };
enum { COINIT_APARTMENTTHREADED = 2 };

__declspec(dllimport) VARIANT __cdecl GetConnectionProperty(const char* name, VARIANT defaultValue);

__declspec(dllimport) void __stdcall ExitProcess(unsigned int exitCode);
__declspec(dllimport) HANDLE __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(HANDLE file, const void* data, unsigned long size,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) HRESULT __stdcall CoInitializeEx(void* reserved, unsigned long model);
__declspec(dllimport) void __stdcall CoUninitialize(void);
__declspec(dllimport) BSTR __stdcall SysAllocString(const OLECHAR* text);
__declspec(dllimport) unsigned int __stdcall SysStringLen(BSTR text);
__declspec(dllimport) HRESULT __stdcall VariantClear(VARIANT* value);
__declspec(dllimport) void __stdcall VariantInit(VARIANT* value);

static int failures;

static void Write(const char* text) {
  unsigned long length = 0;
  unsigned long written;
  while (text[length] != '\0') ++length;
  WriteFile(GetStdHandle((unsigned long)-11 /* STD_OUTPUT_HANDLE */), text, length, &written, NULL);
}

static void Say(const char* text) {
  Write(text);
  Write("\n");
}

static void Check(int holds, const char* what) {
  Write(holds ? "ok: " : "FAIL: ");
  Say(what);
  if (!holds) ++failures;
}

static int SameText(BSTR left, const OLECHAR* right) {
  unsigned int index;
  unsigned int length = SysStringLen(left);
  for (index = 0; index < length; ++index) {
    if (left[index] != right[index]) return 0;
  }
  return right[length] == 0;
}

/* The stack pointer, read around a call: equal unless the callee removed something the
 * caller removes too. */
static __inline size_t StackPointer(void) {
  size_t value;
#if defined(__x86_64__)
  __asm__ volatile("movq %%rsp, %0" : "=r"(value) : : "memory");
#elif defined(__aarch64__)
  __asm__ volatile("mov %0, sp" : "=r"(value) : : "memory");
#else
  __asm__ volatile("movl %%esp, %0" : "=r"(value) : : "memory");
#endif
  return value;
}

static void TextDefault(const char* name) {
  static const OLECHAR kText[] = L"(none)";
  VARIANT fallback;
  VARIANT answer;
  BSTR original;
  size_t before;
  size_t after;

  VariantInit(&fallback);
  fallback.vt = VT_BSTR;
  fallback.value.bstrVal = SysAllocString(kText);
  original = fallback.value.bstrVal;

  before = StackPointer();
  answer = GetConnectionProperty(name, fallback);
  after = StackPointer();

  Check(before == after, "the stack is as the caller left it after the call");
  Check(answer.vt == VT_BSTR, "a text default is answered as VT_BSTR");
  Check(answer.vt == VT_BSTR && SameText(answer.value.bstrVal, kText),
        "the answer holds the default's text");
  Check(answer.vt == VT_BSTR && answer.value.bstrVal != original,
        "the answer is a copy of its own, not the default's string");
  Check(fallback.vt == VT_BSTR && fallback.value.bstrVal == original &&
            SameText(fallback.value.bstrVal, kText),
        "the default is still the caller's, unchanged");
  VariantClear(&answer);
  VariantClear(&fallback);
}

static void NumberDefault(void) {
  VARIANT fallback;
  VARIANT answer;
  size_t before;
  size_t after;

  VariantInit(&fallback);
  fallback.vt = VT_I4;
  fallback.value.lVal = -7;

  before = StackPointer();
  answer = GetConnectionProperty("Region", fallback);
  after = StackPointer();

  Check(before == after, "the stack is as the caller left it after the second call");
  Check(answer.vt == VT_I4 && answer.value.lVal == -7, "a number default is answered as VT_I4 -7");
  Check(fallback.vt == VT_I4 && fallback.value.lVal == -7, "the number default is unchanged");
  VariantClear(&answer);
}

void __cdecl HostEntry(void) {
  /* Without COM on the thread, the library answers the default as well. */
  Say("without COM:");
  TextDefault("SubID");

  if (CoInitializeEx(NULL, COINIT_APARTMENTTHREADED) < 0) {
    Say("FAIL: COM could not be initialised");
    ExitProcess(1);
  }
  Say("with COM, no ShareProps registered:");
  TextDefault("SubID");
  TextDefault(NULL);
  NumberDefault();
  CoUninitialize();

  Say(failures == 0 ? "all checks hold" : "some checks failed");
  ExitProcess(failures == 0 ? 0 : 1);
}
