// A host whose own code faults while a lookup waits for the ShareProps server, a local server.
// While a single-threaded apartment waits for another process, COM runs the host's own code
// on the host's thread: its message filter (IMessageFilter::MessagePending, for a message that
// arrives meanwhile) and its window procedures (for messages sent to it). This host makes one
// of them fault during its lookup, and reports how that ended.
//
//   waiting_host MODULE (message-filter-in-creation | message-filter-in-call |
//                        window-procedure | nothing)
//
// message-filter-in-creation posts messages while the lookup's CoCreateInstance runs (the host
// watches the module's import of it), so that the wait for the server's activation finds one,
// and its filter faults only then; message-filter-in-call leaves the message once the
// component is made, just before the lookup calls GetProperty, so that the wait for that call
// finds it (the host watches the module's VariantCopy, which copies the call's arguments).
//
// Prints "answer: <value>" when the lookup returned, exit code 0. When its own fault reached
// it, its unhandled-exception filter prints "own fault: 0x<code> in the <where>" and ends the
// process with kOwnFaultSeen. 2: a bad command line or a setup failure.
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "tools/query/variant_text.h"

namespace {

constexpr UINT kFaultingMessage = WM_APP + 1;
constexpr UINT kPendingMessage = WM_APP + 2;  // only for the filter: the window ignores it
constexpr int kOwnFaultSeen = 3;

const char* faultingCode = "nothing";

[[gnu::noinline]] void FaultHere(const char* where) {
  faultingCode = where;
  std::printf("the %s faults\n", where);
  std::fflush(stdout);
  *static_cast<volatile int*>(nullptr) = 1;
}

LONG WINAPI OwnFaultReachedUs(EXCEPTION_POINTERS* pointers) {
  std::printf("own fault: 0x%08lX in the %s\n", pointers->ExceptionRecord->ExceptionCode,
              faultingCode);
  std::fflush(stdout);
  ExitProcess(kOwnFaultSeen);
}

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kFaultingMessage) {
    FaultHere("window procedure");
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// Faults at the first message that arrives while a call waits.
class FaultingFilter : public IMessageFilter {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IMessageFilter)) {
      *object = this;
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  DWORD STDMETHODCALLTYPE HandleInComingCall(DWORD, HTASK, DWORD, LPINTERFACEINFO) override {
    return SERVERCALL_ISHANDLED;
  }
  DWORD STDMETHODCALLTYPE RetryRejectedCall(HTASK, DWORD, DWORD) override { return ~0u; }
  DWORD STDMETHODCALLTYPE MessagePending(HTASK, DWORD, DWORD) override {
    if (onlyWhileCreating && creating == 0) {
      return PENDINGMSG_WAITDEFPROCESS;
    }
    FaultHere("message filter");
    return PENDINGMSG_WAITDEFPROCESS;
  }

  bool onlyWhileCreating = false;
  // Set while the lookup's CoCreateInstance runs; read by the posting thread too.
  volatile LONG creating = 0;
};

FaultingFilter filter;
HWND window = nullptr;

// From another thread, so that the sent message waits until the lookup's wait dispatches it
// to the window procedure.
DWORD WINAPI SendMessageToWindow(void*) {
  return SendNotifyMessageW(window, kFaultingMessage, 0, 0) ? 0 : 1;
}

bool MessageWaits() {
  HANDLE thread = CreateThread(nullptr, 0, SendMessageToWindow, nullptr, 0, nullptr);
  if (thread == nullptr) {
    return false;
  }
  DWORD left = 1;
  WaitForSingleObject(thread, INFINITE);
  GetExitCodeThread(thread, &left);
  CloseHandle(thread);
  return left == 0;
}

// The module's import of VariantCopy, replaced: the first copy posts the message, then every
// copy is the platform's. The lookup copies its arguments only for the GetProperty call, after
// the component is made and its member found.
using VariantCopyFunction = HRESULT(WINAPI*)(VARIANTARG*, const VARIANTARG*);
VariantCopyFunction platformVariantCopy = nullptr;
bool messagePosted = false;

HRESULT WINAPI PostingVariantCopy(VARIANTARG* target, const VARIANTARG* source) {
  if (!messagePosted) {
    messagePosted = PostMessageW(window, kFaultingMessage, 0, 0) != FALSE;
  }
  return platformVariantCopy(target, source);
}

// The module's import of CoCreateInstance, replaced: while the platform's runs, another thread
// posts a message every millisecond, so that whichever wait the activation makes finds one
// however soon the server answers. A wait that returns at once may miss one; a wait that
// blocks does not.
using CoCreateInstanceFunction = HRESULT(WINAPI*)(REFCLSID, IUnknown*, DWORD, REFIID, void**);
CoCreateInstanceFunction platformCoCreateInstance = nullptr;

DWORD WINAPI PostWhileCreating(void*) {
  while (filter.creating != 0) {
    PostMessageW(window, kPendingMessage, 0, 0);
    Sleep(1);
  }
  return 0;
}

HRESULT WINAPI PostingCoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid,
                                       void** object) {
  InterlockedExchange(&filter.creating, 1);
  PostMessageW(window, kPendingMessage, 0, 0);
  HANDLE poster = CreateThread(nullptr, 0, PostWhileCreating, nullptr, 0, nullptr);
  const HRESULT created = platformCoCreateInstance(clsid, outer, context, iid, object);
  InterlockedExchange(&filter.creating, 0);
  if (poster != nullptr) {
    WaitForSingleObject(poster, INFINITE);
    CloseHandle(poster);
  }
  return created;
}

// Points module's import address table entry for dll!function at replacement, and answers
// what it pointed at, or null when the module imports no such function.
void* ReplaceImport(HMODULE module, const char* dll, const char* function, void* replacement) {
  auto* base = reinterpret_cast<BYTE*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.VirtualAddress == 0) {
    return nullptr;
  }
  for (auto* descriptor =
           reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       descriptor->Name != 0; ++descriptor) {
    if (lstrcmpiA(reinterpret_cast<const char*>(base + descriptor->Name), dll) != 0) {
      continue;
    }
    auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + descriptor->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + descriptor->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
        continue;
      }
      const auto* byName =
          reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (lstrcmpA(reinterpret_cast<const char*>(byName->Name), function) != 0) {
        continue;
      }
      DWORD protection = 0;
      if (!VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), PAGE_READWRITE,
                          &protection)) {
        return nullptr;
      }
      void* previous = reinterpret_cast<void*>(slots->u1.Function);
      slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
      VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), protection, &protection);
      return previous;
    }
  }
  return nullptr;
}

int Setup(const char* why) {
  std::printf("setup failed: %s (%lu)\n", why, GetLastError());
  return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::puts(
        "usage: waiting_host MODULE (message-filter-in-creation | message-filter-in-call | "
        "window-procedure | nothing)");
    return 2;
  }
  const std::wstring what = argv[2];
  SetUnhandledExceptionFilter(OwnFaultReachedUs);
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
    return Setup("CoInitializeEx");
  }
  using Entry = VARIANT(WINAPIV*)(const char*, VARIANT);
  HMODULE module = LoadLibraryW(argv[1]);
  auto lookUp = module == nullptr ? nullptr
                                  : reinterpret_cast<Entry>(reinterpret_cast<void*>(
                                        GetProcAddress(module, "GetConnectionProperty")));
  if (lookUp == nullptr) {
    return Setup("no GetConnectionProperty");
  }
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = WindowProcedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"TarvolinWaitingHost";
  if (RegisterClassW(&windowClass) == 0) {
    return Setup("RegisterClass");
  }
  window = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           windowClass.hInstance, nullptr);
  if (window == nullptr) {
    return Setup("CreateWindowEx");
  }
  if (what == L"message-filter-in-creation" || what == L"message-filter-in-call") {
    IMessageFilter* previous = nullptr;
    if (CoRegisterMessageFilter(&filter, &previous) != S_OK) {
      return Setup("message filter");
    }
    if (what == L"message-filter-in-creation") {
      filter.onlyWhileCreating = true;
      platformCoCreateInstance = reinterpret_cast<CoCreateInstanceFunction>(
          ReplaceImport(module, "OLE32.dll", "CoCreateInstance",
                        reinterpret_cast<void*>(&PostingCoCreateInstance)));
      if (platformCoCreateInstance == nullptr) {
        return Setup("the module's import of CoCreateInstance");
      }
    }
    if (what == L"message-filter-in-call") {
      platformVariantCopy = reinterpret_cast<VariantCopyFunction>(ReplaceImport(
          module, "OLEAUT32.dll", "VariantCopy", reinterpret_cast<void*>(&PostingVariantCopy)));
      if (platformVariantCopy == nullptr) {
        return Setup("the module's import of VariantCopy");
      }
    }
  } else if (what == L"window-procedure") {
    if (!MessageWaits()) {
      return Setup("SendNotifyMessage");
    }
  } else if (what != L"nothing") {
    return Setup("unknown host code");
  }
  VARIANT fallback;
  VariantInit(&fallback);
  fallback.vt = VT_I4;
  fallback.lVal = 5;
  VARIANT answer = lookUp("Region", fallback);
  if (what == L"message-filter-in-call" && !messagePosted) {
    return Setup("the lookup copied no argument");
  }
  std::printf("answer: %s\n", tarvolin::query::DescribeVariant(answer).c_str());
  VariantClear(&answer);
  CoUninitialize();
  return 0;
}
