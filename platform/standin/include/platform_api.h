// Stand-in for the few Windows and OLE Automation types and functions the library uses, so
// that the library builds and runs natively for unit tests. Written from the documented
// behaviour; layouts follow the 64-bit platform. Test-only controls live in
// standin_control.h.
#pragma once

#include <cstddef>
#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using LONGLONG = std::int64_t;
using INT = int;
using UINT = unsigned int;
using BOOL = int;
using FLOAT = float;
using DOUBLE = double;
using HRESULT = std::int32_t;
using SCODE = std::int32_t;
using VARTYPE = std::uint16_t;
using VARIANT_BOOL = std::int16_t;
using DISPID = std::int32_t;
using LCID = std::uint32_t;
using OLECHAR = char16_t;
using WCHAR = char16_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPSTR = char*;
using LPCSTR = const char*;
using BSTR = OLECHAR*;
using LPVOID = void*;
using PVOID = void*;
using SIZE_T = std::size_t;

#define WINAPI
#define WINAPIV
#define STDMETHODCALLTYPE
#define TRUE 1
#define FALSE 0

// An unprefixed literal beside a u"" literal takes its prefix, so WIDE("super") becomes u"super".
// The argument must be a literal, or a macro that expands to one; a variable won't compile.
#define WIDE(text) u"" text

// The sign bit alone decides: E_FAIL, 0x80004005, is -2147467259 as a 32-bit signed value and so
// counts as failed.
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)

constexpr HRESULT S_OK = 0;
// Passes SUCCEEDED, yet the lookup compares with S_OK, so a step that answers S_FALSE ends in the
// default.
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFF);
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
constexpr HRESULT DISP_E_UNKNOWNINTERFACE = static_cast<HRESULT>(0x80020001);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003);
constexpr HRESULT DISP_E_PARAMNOTFOUND = static_cast<HRESULT>(0x80020004);
constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005);
constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006);
constexpr HRESULT DISP_E_NONAMEDARGS = static_cast<HRESULT>(0x80020007);
constexpr HRESULT DISP_E_BADVARTYPE = static_cast<HRESULT>(0x80020008);
constexpr HRESULT DISP_E_EXCEPTION = static_cast<HRESULT>(0x80020009);
constexpr HRESULT DISP_E_BADINDEX = static_cast<HRESULT>(0x8002000B);
constexpr HRESULT DISP_E_ARRAYISLOCKED = static_cast<HRESULT>(0x8002000D);
constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000E);
constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = static_cast<HRESULT>(0x8002000F);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);
constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0);
constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3);
constexpr HRESULT RPC_E_CHANGED_MODE = static_cast<HRESULT>(0x80010106);

struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
bool IsEqualGUID(const GUID& left, const GUID& right);
inline bool operator==(const GUID& left, const GUID& right) { return IsEqualGUID(left, right); }
inline bool operator!=(const GUID& left, const GUID& right) { return !IsEqualGUID(left, right); }

extern const IID IID_NULL;
extern const IID IID_IUnknown;
extern const IID IID_IDispatch;
extern const IID IID_IClientSecurity;

// The fixed underlying type matches VARIANT::vt. VT_ARRAY and VT_BYREF are flags added to an
// element type: an array of strings is 0x2000 | 8 = 0x2008, and masking with VT_TYPEMASK gives 8
// again. A plain comparison with VT_BSTR therefore doesn't match such an array.
enum VARENUM : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_DECIMAL = 14,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_RECORD = 36,
  VT_TYPEMASK = 0x0FFF,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
};

struct IUnknown;
struct IDispatch;
struct ITypeInfo;
struct IRecordInfo;

// OLE Automation arrays: a descriptor, its bounds per dimension, the elements in one block.
struct SAFEARRAYBOUND {
  ULONG cElements;
  LONG lLbound;
};

// The single bound in rgsabound is enough for one dimension. The last index is lLbound + cElements
// - 1: three elements from 0 end at 2, and an empty array from 0 ends at -1.
struct SAFEARRAY {
  USHORT cDims;
  USHORT fFeatures;
  ULONG cbElements;
  ULONG cLocks;
  void* pvData;
  SAFEARRAYBOUND rgsabound[1];
};

// What an array's elements are, in fFeatures: the release an element needs.
constexpr USHORT FADF_HAVEVARTYPE = 0x0080;
constexpr USHORT FADF_BSTR = 0x0100;
constexpr USHORT FADF_UNKNOWN = 0x0200;
constexpr USHORT FADF_DISPATCH = 0x0400;

struct VARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONGLONG llVal;
    LONG lVal;
    BYTE bVal;
    SHORT iVal;
    FLOAT fltVal;
    DOUBLE dblVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    SAFEARRAY* parray;
    void* byref;
    struct {
      void* pvRecord;
      IRecordInfo* pRecInfo;
    } brecVal;
  };
};
// A record's two halves, named as the platform's accessors name them.
#define V_RECORD(value) ((value)->brecVal.pvRecord)
#define V_RECORDINFO(value) ((value)->brecVal.pRecInfo)
using VARIANTARG = VARIANT;
static_assert(sizeof(VARIANT) == 24, "the 64-bit platform's VARIANT is 24 bytes");

// By the Automation convention the arguments stand in reverse: for f(a, b), rgvarg[0] is b and
// rgvarg[1] is a.
struct DISPPARAMS {
  VARIANTARG* rgvarg;
  DISPID* rgdispidNamedArgs;
  UINT cArgs;
  UINT cNamedArgs;
};

// Left incomplete: code can pass a pointer to it, but can't create one or read its fields.
struct EXCEPINFO;

struct IUnknown {
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;

 protected:
  // Protected and not virtual, so deleting through an interface pointer doesn't compile; an
  // object's life ends through Release.
  ~IUnknown() = default;
};

struct IDispatch : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count,
                                                  LCID locale, DISPID* dispIds) = 0;
  virtual HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID riid, LCID locale, WORD flags,
                                           DISPPARAMS* params, VARIANT* result,
                                           EXCEPINFO* exception, UINT* argumentError) = 0;

 protected:
  ~IDispatch() = default;
};

// What a VT_RECORD value is made of: its record information describes the record and
// initialises, clears and copies it. The documented interface, in its order.
struct IRecordInfo : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE RecordInit(PVOID record) = 0;
  virtual HRESULT STDMETHODCALLTYPE RecordClear(PVOID record) = 0;
  virtual HRESULT STDMETHODCALLTYPE RecordCopy(PVOID existing, PVOID made) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetGuid(GUID* guid) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetName(BSTR* name) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSize(ULONG* size) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(ITypeInfo** info) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetField(PVOID record, LPCOLESTR field, VARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFieldNoCopy(PVOID record, LPCOLESTR field, VARIANT* value,
                                                   PVOID* array) = 0;
  virtual HRESULT STDMETHODCALLTYPE PutField(ULONG flags, PVOID record, LPCOLESTR field,
                                             VARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE PutFieldNoCopy(ULONG flags, PVOID record, LPCOLESTR field,
                                                   VARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFieldNames(ULONG* count, BSTR* names) = 0;
  virtual BOOL STDMETHODCALLTYPE IsMatchingType(IRecordInfo* other) = 0;
  virtual PVOID STDMETHODCALLTYPE RecordCreate() = 0;
  virtual HRESULT STDMETHODCALLTYPE RecordCreateCopy(PVOID source, PVOID* made) = 0;
  virtual HRESULT STDMETHODCALLTYPE RecordDestroy(PVOID record) = 0;

 protected:
  ~IRecordInfo() = default;
};

constexpr WORD DISPATCH_METHOD = 1;
constexpr WORD DISPATCH_PROPERTYGET = 2;
constexpr WORD DISPATCH_PROPERTYPUT = 4;
// AskProperty starts its member ID at this value, so the observer is never handed an uninitialised
// one.
constexpr DISPID DISPID_UNKNOWN = -1;
constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;

// These are bits to combine: 0x1 | 0x4 = 0x5 accepts an in-process or a local server.
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
// Zero, so it can't be tested with a mask; test for the COINIT_APARTMENTTHREADED bit instead.
constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;

constexpr UINT CP_ACP = 0;

// OLE Automation strings: length-prefixed 16-bit text; a null BSTR counts as empty.
BSTR SysAllocString(const OLECHAR* text);
// length counts 16-bit characters, not bytes, and excludes the terminator.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);
// Counts bytes without the terminator: "super" gives 10, which is what IsPrivilegedSubId compares
// with (12 bytes of array less 2).
UINT SysStringByteLen(BSTR text);

// OLE Automation values.
void VariantInit(VARIANT* value);
HRESULT VariantClear(VARIANT* value);
// The destination must already be a valid value, since what it held is released first. Strings and
// arrays are duplicated; an object gains a reference.
HRESULT VariantCopy(VARIANT* destination, const VARIANT* source);

// OLE Automation arrays, one-dimensional as SafeArrayCreateVector makes them. Element types:
// the scalars, VT_BSTR, VT_DISPATCH and VT_UNKNOWN. Destroying an array frees its strings and
// releases its objects.
SAFEARRAY* SafeArrayCreateVector(VARTYPE elementType, LONG lowerBound, ULONG elements);
HRESULT SafeArrayDestroy(SAFEARRAY* array);
HRESULT SafeArrayCopy(SAFEARRAY* source, SAFEARRAY** copy);
HRESULT SafeArrayPutElement(SAFEARRAY* array, LONG* indices, void* element);
// Locks the array until the matching SafeArrayUnaccessData; a locked array can't be destroyed.
HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
HRESULT SafeArrayUnaccessData(SAFEARRAY* array);
UINT SafeArrayGetDim(SAFEARRAY* array);
HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* elementType);
HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dimension, LONG* bound);
// Dimensions count from 1, and the bound is the last valid index, not one past it.
HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dimension, LONG* bound);

// COM task memory, counted and failed like every allocation of the stand-in.
void* CoTaskMemAlloc(SIZE_T size);
void CoTaskMemFree(void* block);

// COM: per-thread initialisation and creation through the classes that tests register.
HRESULT CoInitializeEx(void* reserved, DWORD coInit);
// Balances each successful CoInitializeEx on the same thread, including one that answered S_FALSE.
void CoUninitialize();
HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid);
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD classContext, REFIID riid,
                         void** object);

// Win32. CP_ACP is Windows-1252 here.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int textLength, LPWSTR wide,
                        int wideLength);
int lstrlenA(LPCSTR text);
// IsLogStatus passes the host's name unchecked, and the public header allows null there, so this
// must accept null, unlike strcmp.
int lstrcmpA(LPCSTR left, LPCSTR right);
// AskProperty casts this to a signed LONG for VT_I4; an ID above 0x7FFFFFFF would reach the
// component as a negative number.
DWORD GetCurrentProcessId();
