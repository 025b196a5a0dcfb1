// The library's own device, made once per benchmark run the way the engine core makes it,
// on a registered window of the given size (the first call's size holds). Null when this
// machine cannot make one. Only benchmarks that link the library's objects may call it.
#pragma once

#include "D3D8.h"

namespace bench {

IDirect3DDevice8* LibraryDevice(int size);

} // namespace bench
