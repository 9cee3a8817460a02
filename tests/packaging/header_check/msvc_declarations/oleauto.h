/* A stand-in for the platform's oleauto.h (with the VARIANT of oaidl.h) in MSVC mode: the
 * VARIANT laid out as the platform documents it, with the members the checks use, and the
 * two functions the header's example calls. See windows.h beside it. */
#ifndef TARVOLIN_STANDIN_OLEAUTO_H_
#define TARVOLIN_STANDIN_OLEAUTO_H_

#include <windows.h>

#ifdef __cplusplus
typedef wchar_t OLECHAR;
#else
typedef unsigned short OLECHAR; /* wchar_t as the platform's C headers define it */
#endif
typedef OLECHAR* BSTR;
typedef unsigned short VARTYPE;

enum VARENUM { VT_EMPTY = 0, VT_I4 = 3, VT_BSTR = 8, VT_ERROR = 10 };

typedef struct tagDEC {
  WORD wReserved;
  BYTE scale;
  BYTE sign;
  ULONG Hi32;
  ULONGLONG Lo64;
} DECIMAL;

/* The platform's VARIANT: the tagged value shares its 16 bytes (24 on 64-bit) with a
 * DECIMAL, whose first member overlays vt; the members are reached without naming the
 * unions. */
typedef struct tagVARIANT {
  union {
    struct {
      VARTYPE vt;
      WORD wReserved1;
      WORD wReserved2;
      WORD wReserved3;
      union {
        LONGLONG llVal;
        LONG lVal;
        DOUBLE dblVal;
        BSTR bstrVal;
        PVOID byref;
        struct {
          PVOID pvRecord;
          PVOID pRecInfo; /* IRecordInfo* */
        };
      };
    };
    DECIMAL decVal;
  };
} VARIANT;
typedef VARIANT VARIANTARG;

/* Compile-time: the layout the platform passes by value. */
typedef char TarvolinStandinVariantSize[sizeof(VARIANT) == (sizeof(void*) == 4 ? 16 : 24) ? 1 : -1];

EXTERN_C DECLSPEC_IMPORT void WINAPI VariantInit(VARIANTARG* pvarg);
EXTERN_C DECLSPEC_IMPORT HRESULT WINAPI VariantClear(VARIANTARG* pvarg);

#endif /* TARVOLIN_STANDIN_OLEAUTO_H_ */
