// Direct3D 8's texture stage operations as GL_COMBINE texture environments.
#pragma once

#include "D3D8Types.h"

#include <GL/gl.h>

namespace d3d8gl {

class InContext;

// A combiner argument as a GL source and operand.
struct CombinerArg {
    GLenum source;
    GLenum operand;
    bool operator==(const CombinerArg&) const = default;
};

struct Combiner {
    GLenum mode = GL_MODULATE;
    float scale = 1.0f;
    CombinerArg args[3];
    bool operator==(const Combiner&) const = default;
};

// The colour (or, with forAlpha, the alpha) part of a stage. With modulateAdd (ATI's
// MODULATE_ADD: arg0 * arg2 + arg1) the multiply-and-add operations are exact; without it they
// come out as ADD or MODULATE. The bump operations pass the current colour on.
Combiner MakeCombiner(DWORD op, DWORD arg1, DWORD arg2, DWORD arg0, int stage, bool forAlpha,
                      bool modulateAdd);

// Sends one part to the active texture unit's environment.
void SendCombiner(const InContext& in, const Combiner& combiner, bool alpha);

} // namespace d3d8gl
