#pragma once

// A small stand-in for OLE Automation safe arrays: the engine core hands arrays to the
// library this way. Results are HRESULT codes as 32-bit integers.
#include <cstdint>

struct SAFEARRAYBOUND {
    uint32_t cElements;
    int32_t lLbound;
};

struct SAFEARRAY {
    uint16_t cDims;
    uint16_t fFeatures;
    uint32_t cbElements;
    uint32_t cLocks;
    void* pvData;
    SAFEARRAYBOUND rgsabound[1]; // cDims entries, the last dimension first, as OLE keeps them
};

using VARTYPE = uint16_t;

// Element types the library needs (VARENUM numbers).
constexpr VARTYPE VT_I4 = 3;
constexpr VARTYPE VT_R4 = 4;
constexpr VARTYPE VT_UI1 = 17;
constexpr VARTYPE VT_RECORD = 36;

constexpr int32_t SA_S_OK = 0;
constexpr int32_t SA_E_INVALIDARG = int32_t(0x80070057);
constexpr int32_t SA_E_OUTOFMEMORY = int32_t(0x8007000E);
constexpr int32_t SA_DISP_E_BADINDEX = int32_t(0x8002000B);
constexpr int32_t SA_DISP_E_ARRAYISLOCKED = int32_t(0x8002000D);

extern "C" {
SAFEARRAY* SafeArrayCreate(VARTYPE vt, uint32_t cDims, const SAFEARRAYBOUND* bounds);
// An array of one dimension with elements of any size (the engine core's record arrays).
SAFEARRAY* SafeArrayCreateVectorEx(uint32_t elementSize, int32_t lowerBound, uint32_t count);
int32_t SafeArrayDestroy(SAFEARRAY* array);
int32_t SafeArrayAccessData(SAFEARRAY* array, void** data);
int32_t SafeArrayUnaccessData(SAFEARRAY* array);
uint32_t SafeArrayGetDim(const SAFEARRAY* array);
uint32_t SafeArrayGetElemsize(const SAFEARRAY* array);
int32_t SafeArrayGetLBound(const SAFEARRAY* array, uint32_t dim, int32_t* lowerBound);
int32_t SafeArrayGetUBound(const SAFEARRAY* array, uint32_t dim, int32_t* upperBound);
// Changes the count and lower bound of the last dimension; new elements are zero.
int32_t SafeArrayRedim(SAFEARRAY* array, const SAFEARRAYBOUND* bound);
}

// The element count of a one-dimensional array, or 0 for none or another shape.
uint32_t safeArrayVectorCount(const SAFEARRAY* array);
