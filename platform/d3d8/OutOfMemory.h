// Calls of the layer that allocate. The containers they fill throw std::bad_alloc when memory runs
// out; a caller of the COM-style interfaces gets E_OUTOFMEMORY instead, as from Direct3D, and no
// C++ exception leaves the layer. Each such call runs its work through CatchOutOfMemory; the work
// gives back what it took when it throws (objects under construction free their parts, and a
// device holds no reference for a child that was never made).
#pragma once

#include "D3D8.h"

#include <memory>
#include <new>
#include <stdexcept>

namespace d3d8gl {

template <class Result, class Work>
Result CatchOutOfMemory(Result outOfMemory, Work&& work) noexcept {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        return outOfMemory;
    } catch (const std::length_error&) { // a size no container can hold: out of memory too
        return outOfMemory;
    }
}

// The usual case: work answering an HRESULT.
template <class Work> HRESULT CatchOutOfMemory(Work&& work) noexcept {
    return CatchOutOfMemory<HRESULT>(E_OUTOFMEMORY, work);
}

// A new object nobody has been handed yet: released when a later step of its making throws.
struct ReleaseObject {
    template <class Object> void operator()(Object* object) const { object->Release(); }
};
template <class Object> using Owned = std::unique_ptr<Object, ReleaseObject>;

} // namespace d3d8gl
