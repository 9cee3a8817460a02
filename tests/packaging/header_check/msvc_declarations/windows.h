/* A stand-in for the platform's windows.h in MSVC mode, where mingw-w64's headers don't
 * work: only what the public header and its examples use, each declared as the platform
 * documents it (minwindef.h, winnt.h, libloaderapi.h). Found with -isystem, as the
 * platform's own headers are, so it is held to no warning flag of the checked code. */
#ifndef TARVOLIN_STANDIN_WINDOWS_H_
#define TARVOLIN_STANDIN_WINDOWS_H_

#ifdef __cplusplus
#define NULL 0
#define EXTERN_C extern "C"
#else
#define NULL ((void*)0)
#define EXTERN_C extern
#endif

#define WINAPI __stdcall
#define DECLSPEC_IMPORT __declspec(dllimport)

typedef unsigned char BYTE;
typedef unsigned short WORD;
typedef unsigned long DWORD;
typedef long LONG;
typedef unsigned long ULONG;
typedef __int64 LONGLONG;
typedef unsigned __int64 ULONGLONG;
typedef double DOUBLE;
typedef void* PVOID;
typedef const char* LPCSTR;
typedef LONG HRESULT;
#ifdef _WIN64
typedef __int64 INT_PTR;
#else
typedef int INT_PTR;
#endif

/* STRICT handles: a distinct pointer type for each. */
struct HINSTANCE__ {
  int unused;
};
typedef struct HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;

/* Declared with an empty parameter list: in C a pointer to a function of unstated
 * parameters, in C++ one of none. Either way it is not the type a caller wants. */
typedef INT_PTR(WINAPI* FARPROC)();

EXTERN_C DECLSPEC_IMPORT HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName);
EXTERN_C DECLSPEC_IMPORT FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName);

#endif /* TARVOLIN_STANDIN_WINDOWS_H_ */
