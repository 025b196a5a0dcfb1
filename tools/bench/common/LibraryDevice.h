// One library device for a whole benchmark run, made the way the engine core makes it, on a
// registered window of the given size; null when no OpenGL context can be made.
#pragma once

#include "D3D8.h"

namespace bench {

IDirect3DDevice8* LibraryDevice(int width, int height);

} // namespace bench
