#include "TextureCombiner.h"

#include <GL/glext.h>

namespace d3d8gl {
namespace {

CombinerArg Argument(DWORD arg, int stage, bool forAlpha) {
    CombinerArg a{GL_PREVIOUS, forAlpha ? GLenum(GL_SRC_ALPHA) : GLenum(GL_SRC_COLOR)};
    switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE:
        a.source = GL_PRIMARY_COLOR;
        break;
    case D3DTA_CURRENT:
        a.source = stage == 0 ? GL_PRIMARY_COLOR : GL_PREVIOUS;
        break;
    case D3DTA_TEXTURE:
        a.source = GL_TEXTURE;
        break;
    case D3DTA_TFACTOR:
        a.source = GL_CONSTANT;
        break;
    case D3DTA_SPECULAR:
        a.source = GL_PRIMARY_COLOR;
        break; // no specular source in GL
    default:
        a.source = GL_PREVIOUS;
        break;
    }
    bool complement = (arg & D3DTA_COMPLEMENT) != 0;
    if (forAlpha || (arg & D3DTA_ALPHAREPLICATE))
        a.operand = complement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    else
        a.operand = complement ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
    return a;
}

CombinerArg Complement(CombinerArg a) {
    switch (a.operand) {
    case GL_SRC_COLOR:
        a.operand = GL_ONE_MINUS_SRC_COLOR;
        break;
    case GL_ONE_MINUS_SRC_COLOR:
        a.operand = GL_SRC_COLOR;
        break;
    case GL_SRC_ALPHA:
        a.operand = GL_ONE_MINUS_SRC_ALPHA;
        break;
    default:
        a.operand = GL_SRC_ALPHA;
        break;
    }
    return a;
}

CombinerArg AlphaOf(CombinerArg a) {
    bool complement = a.operand == GL_ONE_MINUS_SRC_COLOR || a.operand == GL_ONE_MINUS_SRC_ALPHA;
    a.operand = complement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    return a;
}

// The multiply-and-add operations through ATI's MODULATE_ADD (arg0 * arg2 + arg1); false for
// the other operations.
bool MakeFusedCombiner(DWORD op, DWORD arg1, DWORD arg2, DWORD arg0, int stage, bool forAlpha,
                       Combiner& c) {
    CombinerArg a1 = Argument(arg1, stage, forAlpha);
    CombinerArg a2 = Argument(arg2, stage, forAlpha);
    CombinerArg a0 = Argument(arg0, stage, forAlpha);
    auto fused = [&c](CombinerArg x, CombinerArg y, CombinerArg added) {
        c.mode = GL_MODULATE_ADD_ATI;
        c.args[0] = x, c.args[2] = y, c.args[1] = added;
        return true;
    };
    switch (op) {
    case D3DTOP_ADDSMOOTH:
        return fused(a2, Complement(a1), a1);
    case D3DTOP_MULTIPLYADD:
        return fused(a1, a2, a0);
    case D3DTOP_BLENDTEXTUREALPHAPM:
        return fused(a2, CombinerArg{GL_TEXTURE, GL_ONE_MINUS_SRC_ALPHA}, a1);
    default:
        break;
    }
    if (forAlpha)
        return false;
    switch (op) {
    case D3DTOP_MODULATEALPHA_ADDCOLOR:
        return fused(AlphaOf(a1), a2, a1);
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR:
        return fused(Complement(AlphaOf(a1)), a2, a1);
    case D3DTOP_MODULATECOLOR_ADDALPHA:
        return fused(a1, a2, AlphaOf(a1));
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA:
        return fused(Complement(a1), a2, AlphaOf(a1));
    default:
        return false;
    }
}

} // namespace

Combiner MakeCombiner(DWORD op, DWORD arg1, DWORD arg2, DWORD arg0, int stage, bool forAlpha,
                      bool modulateAdd) {
    Combiner c;
    if (modulateAdd && MakeFusedCombiner(op, arg1, arg2, arg0, stage, forAlpha, c))
        return c;
    CombinerArg a1 = Argument(arg1, stage, forAlpha);
    CombinerArg a2 = Argument(arg2, stage, forAlpha);
    CombinerArg a0 = Argument(arg0, stage, forAlpha);
    CombinerArg current = Argument(D3DTA_CURRENT, stage, forAlpha);
    auto alphaOf = [](GLenum source) { return CombinerArg{source, GL_SRC_ALPHA}; };
    c.args[0] = a1;
    c.args[1] = a2;
    c.args[2] = a0;
    switch (op) {
    case D3DTOP_SELECTARG1:
        c.mode = GL_REPLACE;
        break;
    case D3DTOP_SELECTARG2:
        c.mode = GL_REPLACE, c.args[0] = a2;
        break;
    case D3DTOP_MODULATE:
        c.mode = GL_MODULATE;
        break;
    case D3DTOP_MODULATE2X:
        c.mode = GL_MODULATE, c.scale = 2.0f;
        break;
    case D3DTOP_MODULATE4X:
        c.mode = GL_MODULATE, c.scale = 4.0f;
        break;
    case D3DTOP_ADD:
    case D3DTOP_ADDSMOOTH:
    case D3DTOP_MODULATEALPHA_ADDCOLOR:
    case D3DTOP_MODULATECOLOR_ADDALPHA:
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR:
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA:
        c.mode = GL_ADD;
        break;
    case D3DTOP_ADDSIGNED:
        c.mode = GL_ADD_SIGNED;
        break;
    case D3DTOP_ADDSIGNED2X:
        c.mode = GL_ADD_SIGNED, c.scale = 2.0f;
        break;
    case D3DTOP_SUBTRACT:
        c.mode = GL_SUBTRACT;
        break;
    case D3DTOP_BLENDDIFFUSEALPHA:
        c.mode = GL_INTERPOLATE, c.args[2] = alphaOf(GL_PRIMARY_COLOR);
        break;
    case D3DTOP_BLENDTEXTUREALPHA:
    case D3DTOP_BLENDTEXTUREALPHAPM:
        c.mode = GL_INTERPOLATE, c.args[2] = alphaOf(GL_TEXTURE);
        break;
    case D3DTOP_BLENDFACTORALPHA:
        c.mode = GL_INTERPOLATE, c.args[2] = alphaOf(GL_CONSTANT);
        break;
    case D3DTOP_BLENDCURRENTALPHA:
        c.mode = GL_INTERPOLATE, c.args[2] = alphaOf(current.source);
        break;
    case D3DTOP_PREMODULATE:
    case D3DTOP_MULTIPLYADD:
        c.mode = GL_MODULATE;
        break;
    case D3DTOP_LERP:
        c.mode = GL_INTERPOLATE, c.args[0] = a1, c.args[1] = a2, c.args[2] = a0;
        break;
    case D3DTOP_DOTPRODUCT3:
        c.mode = forAlpha ? GL_REPLACE : GL_DOT3_RGBA;
        break;
    default:
        c.mode = GL_REPLACE, c.args[0] = current;
        break; // DISABLE, bump mapping
    }
    return c;
}

void SendCombiner(const InContext&, const Combiner& c, bool alpha) {
    static const GLenum rgbSources[3] = {GL_SRC0_RGB, GL_SRC1_RGB, GL_SRC2_RGB};
    static const GLenum rgbOperands[3] = {GL_OPERAND0_RGB, GL_OPERAND1_RGB, GL_OPERAND2_RGB};
    static const GLenum alphaSources[3] = {GL_SRC0_ALPHA, GL_SRC1_ALPHA, GL_SRC2_ALPHA};
    static const GLenum alphaOperands[3] = {GL_OPERAND0_ALPHA, GL_OPERAND1_ALPHA,
                                            GL_OPERAND2_ALPHA};
    glTexEnvi(GL_TEXTURE_ENV, alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB, GLint(c.mode));
    for (int i = 0; i < 3; ++i) {
        glTexEnvi(GL_TEXTURE_ENV, alpha ? alphaSources[i] : rgbSources[i], GLint(c.args[i].source));
        glTexEnvi(GL_TEXTURE_ENV, alpha ? alphaOperands[i] : rgbOperands[i],
                  GLint(c.args[i].operand));
    }
    glTexEnvf(GL_TEXTURE_ENV, alpha ? GL_ALPHA_SCALE : GL_RGB_SCALE, c.scale);
}

} // namespace d3d8gl
