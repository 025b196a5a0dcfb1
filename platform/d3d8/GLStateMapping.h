// Direct3D 8's state values as OpenGL's.
#pragma once

#include "D3D8Types.h"

#include <GL/gl.h>

namespace d3d8gl {

// Direct3D samples pixel centres at whole coordinates, GL half a pixel further on. A shift of a
// little less than half a pixel keeps edges off the centres, where Direct3D's top-left fill rule
// and GL's (turned over by the upper-left origin) would decide differently.
constexpr float kPixelCentreShift = 0.5f - 1.0f / 64.0f;

GLenum CompareFunc(DWORD function);
GLenum BlendFactor(DWORD blend);
GLenum BlendEquation(DWORD operation);
GLenum StencilOp(DWORD operation);
GLenum FogMode(DWORD mode);
GLenum AddressMode(DWORD mode);
void ColorToFloats(D3DCOLOR color, float out[4]);
// False for an unknown primitive type; GL's points are 0, so no mode can stand for none.
bool PrimitiveMode(D3DPRIMITIVETYPE type, GLenum& mode);
UINT VertexCount(D3DPRIMITIVETYPE type, UINT primitives);

} // namespace d3d8gl
