#include "SafeArray.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

uint32_t elementSize(VARTYPE vt) {
    switch (vt) {
    case VT_UI1:
        return 1;
    case VT_I4:
    case VT_R4:
        return 4;
    default:
        return 0;
    }
}

// Header and bounds in one block, data in another, as OLE lays them out.
SAFEARRAY* create(uint32_t cDims, const SAFEARRAYBOUND* bounds, uint32_t size) {
    if (cDims == 0 || cDims > 64 || !bounds || size == 0)
        return nullptr;
    uint64_t count = 1;
    for (uint32_t i = 0; i < cDims; ++i) {
        count *= bounds[i].cElements;
        if (count * size > (uint64_t(1) << 31))
            return nullptr;
    }
    size_t headerSize = sizeof(SAFEARRAY) + (cDims - 1) * sizeof(SAFEARRAYBOUND);
    auto* array = static_cast<SAFEARRAY*>(std::calloc(1, headerSize));
    if (!array)
        return nullptr;
    array->cDims = uint16_t(cDims);
    array->cbElements = size;
    std::memcpy(array->rgsabound, bounds, cDims * sizeof(SAFEARRAYBOUND));
    array->pvData = std::calloc(count ? size_t(count) : 1, size);
    if (!array->pvData) {
        std::free(array);
        return nullptr;
    }
    return array;
}

// OLE stores the bounds last dimension first; dimension 1 is the last entry.
const SAFEARRAYBOUND* bound(const SAFEARRAY* array, uint32_t dim) {
    if (!array || dim < 1 || dim > array->cDims)
        return nullptr;
    return &array->rgsabound[array->cDims - dim];
}

} // namespace

extern "C" {

SAFEARRAY* SafeArrayCreate(VARTYPE vt, uint32_t cDims, const SAFEARRAYBOUND* bounds) {
    return create(cDims, bounds, elementSize(vt));
}

SAFEARRAY* SafeArrayCreateVectorEx(uint32_t size, int32_t lowerBound, uint32_t count) {
    SAFEARRAYBOUND b{count, lowerBound};
    return create(1, &b, size);
}

int32_t SafeArrayDestroy(SAFEARRAY* array) {
    if (!array)
        return SA_S_OK;
    if (array->cLocks)
        return SA_DISP_E_ARRAYISLOCKED;
    std::free(array->pvData);
    std::free(array);
    return SA_S_OK;
}

int32_t SafeArrayAccessData(SAFEARRAY* array, void** data) {
    if (!array || !data)
        return SA_E_INVALIDARG;
    ++array->cLocks;
    *data = array->pvData;
    return SA_S_OK;
}

int32_t SafeArrayUnaccessData(SAFEARRAY* array) {
    if (!array || array->cLocks == 0)
        return SA_E_INVALIDARG;
    --array->cLocks;
    return SA_S_OK;
}

uint32_t SafeArrayGetDim(const SAFEARRAY* array) {
    return array ? array->cDims : 0;
}

uint32_t SafeArrayGetElemsize(const SAFEARRAY* array) {
    return array ? array->cbElements : 0;
}

int32_t SafeArrayGetLBound(const SAFEARRAY* array, uint32_t dim, int32_t* lowerBound) {
    const SAFEARRAYBOUND* b = bound(array, dim);
    if (!b || !lowerBound)
        return b ? SA_E_INVALIDARG : SA_DISP_E_BADINDEX;
    *lowerBound = b->lLbound;
    return SA_S_OK;
}

int32_t SafeArrayGetUBound(const SAFEARRAY* array, uint32_t dim, int32_t* upperBound) {
    const SAFEARRAYBOUND* b = bound(array, dim);
    if (!b || !upperBound)
        return b ? SA_E_INVALIDARG : SA_DISP_E_BADINDEX;
    *upperBound = int32_t(int64_t(b->lLbound) + b->cElements - 1);
    return SA_S_OK;
}

int32_t SafeArrayRedim(SAFEARRAY* array, const SAFEARRAYBOUND* bound) {
    if (!array || !bound || array->cDims == 0 || array->cbElements == 0)
        return SA_E_INVALIDARG;
    if (array->cLocks)
        return SA_DISP_E_ARRAYISLOCKED;
    // Elements per step of the last dimension: the product of the other dimensions' counts.
    uint64_t inner = 1;
    for (uint32_t i = 1; i < array->cDims; ++i)
        inner *= array->rgsabound[i].cElements;
    uint64_t oldBytes = inner * array->rgsabound[0].cElements * array->cbElements;
    uint64_t newBytes = inner * bound->cElements * array->cbElements;
    if (newBytes > (uint64_t(1) << 31))
        return SA_E_OUTOFMEMORY;
    void* data = std::realloc(array->pvData, newBytes ? size_t(newBytes) : 1);
    if (!data)
        return SA_E_OUTOFMEMORY;
    if (newBytes > oldBytes)
        std::memset(static_cast<uint8_t*>(data) + oldBytes, 0, size_t(newBytes - oldBytes));
    array->pvData = data;
    array->rgsabound[0] = *bound;
    return SA_S_OK;
}
}

uint32_t safeArrayVectorCount(const SAFEARRAY* array) {
    return array && array->cDims == 1 && array->pvData ? array->rgsabound[0].cElements : 0;
}
