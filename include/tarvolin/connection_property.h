/* Tarvolin.DLL for host applications: reads one property of the calling process's
 * connection from the ShareProps component.
 *
 * Link with libTarvolin.dll.a (MinGW) or Tarvolin.lib (MSVC); the function is imported by
 * name from "Tarvolin.DLL". Compiles as C and as C++.
 *
 * Before calling: COM is initialised on the calling thread (CoInitializeEx, either
 * apartment). The library never initialises it. A thread without it gets the default,
 * unless another thread of the process keeps the multithreaded apartment alive: COM then
 * counts the thread as an implicit member of that apartment, and it is answered.
 *
 * Ownership:
 * - defaultValue stays the caller's. The library only reads it and hands back a deep copy
 *   when the property has no value or the lookup fails; the caller still clears its own.
 * - The returned VARIANT becomes the caller's, with everything it holds (a BSTR, an
 *   interface reference, an array); release it with VariantClear.
 *
 * The function never fails: a missing property or any failure gives a copy of the default.
 * Only a default that can't be copied shows, as VT_ERROR carrying the HRESULT of the failed
 * copy. Nor does it raise: a fault in a component it calls on the calling thread is stopped,
 * and the default answered. Three kinds of fault reach the host as they would without it:
 * - a stack overflow;
 * - on i686, a C++ exception of GCC-built code (it never meets the library's frame);
 * - a fault in the host's own code that COM runs on the calling thread while a call waits
 *   for a component through COM's own standard proxy, in another process or apartment (the
 *   host's message filter or window procedures, in a single-threaded apartment). Only what
 *   the library proves is such a proxy runs so: an in-process handler's or wrapper's code is
 *   framed, and so is the wait it starts. A fault while creation waits for a local server's
 *   activation is contained, and the default answered.
 *
 *   VARIANT fallback, value;
 *   VariantInit(&fallback);
 *   fallback.vt = VT_I4;
 *   fallback.lVal = 0;
 *   value = GetConnectionProperty("SubID", fallback);
 *   ...
 *   VariantClear(&value);
 */
#ifndef TARVOLIN_CONNECTION_PROPERTY_H_
#define TARVOLIN_CONNECTION_PROPERTY_H_

/* The library's version: the project's one version, which its build reads from here for the
 * version resources and the CMake and pkg-config packages. */
#define TARVOLIN_VERSION_MAJOR 1
#define TARVOLIN_VERSION_MINOR 0
#define TARVOLIN_VERSION_PATCH 0

#include <windows.h>
#include <oleauto.h>

/* Declared __declspec(dllimport) by default, so calls go straight through the import
 * address table. Define TARVOLIN_API (empty) before including this header to call
 * through the import library's thunk instead. */
#ifndef TARVOLIN_API
#define TARVOLIN_API __declspec(dllimport)
#endif

/* noexcept wherever the language level has it. MSVC keeps __cplusplus at 199711L (unless
 * /Zc:__cplusplus) and states its level in _MSVC_LANG, never below C++14; MSVC 2015 before
 * Update 3 states none, and has noexcept. clang in MSVC mode defines _MSC_VER at every level,
 * C++98 included, and sets __cplusplus by it. */
#if defined(__cplusplus) &&                                                      \
    (__cplusplus >= 201103L || (defined(_MSVC_LANG) && _MSVC_LANG >= 201103L) || \
     (defined(_MSC_VER) && _MSC_VER >= 1900 && !defined(_MSVC_LANG) && !defined(__clang__)))
#define TARVOLIN_NOEXCEPT noexcept
#else
#define TARVOLIN_NOEXCEPT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* name: zero-terminated text in the process's ANSI code page; null is allowed.
 * defaultValue and the result travel by value; the caller removes the arguments (cdecl). */
TARVOLIN_API VARIANT __cdecl GetConnectionProperty(const char* name,
                                                   VARIANT defaultValue) TARVOLIN_NOEXCEPT;

/* The same function for hosts that load the module at run time. GetProcAddress's answer goes
 * through void (*)(void), the one function pointer type that converts to any other without a
 * warning (-Wcast-function-type):
 *
 *   GetConnectionPropertyFunction lookup = (GetConnectionPropertyFunction)(void (*)(void))
 *       GetProcAddress(module, "GetConnectionProperty");
 */
typedef VARIANT(__cdecl* GetConnectionPropertyFunction)(const char* name, VARIANT defaultValue);

#ifdef __cplusplus
}
#endif

#endif /* TARVOLIN_CONNECTION_PROPERTY_H_ */
