#include "CBuffer8.h"
#include "CDevice8.h"
#include "CTexture8.h"
#include "VertexLayout.h"

#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace d3d8gl {
namespace {

// Direct3D samples pixel centres at whole coordinates, GL half a pixel further on. A shift of a
// little less than half a pixel keeps edges off the centres, where Direct3D's top-left fill rule
// and GL's (turned over by the upper-left origin) would decide differently.
constexpr float kPixelCentreShift = 0.5f - 1.0f / 64.0f;

GLenum CompareFunc(DWORD f) {
    switch (f) {
    case D3DCMP_NEVER:
        return GL_NEVER;
    case D3DCMP_LESS:
        return GL_LESS;
    case D3DCMP_EQUAL:
        return GL_EQUAL;
    case D3DCMP_LESSEQUAL:
        return GL_LEQUAL;
    case D3DCMP_GREATER:
        return GL_GREATER;
    case D3DCMP_NOTEQUAL:
        return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL:
        return GL_GEQUAL;
    default:
        return GL_ALWAYS;
    }
}

GLenum BlendFactor(DWORD b) {
    switch (b) {
    case D3DBLEND_ZERO:
        return GL_ZERO;
    case D3DBLEND_ONE:
        return GL_ONE;
    case D3DBLEND_SRCCOLOR:
        return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR:
        return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA:
        return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA:
        return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA:
        return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA:
        return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR:
        return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR:
        return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT:
        return GL_SRC_ALPHA_SATURATE;
    default:
        return GL_ONE;
    }
}

GLenum BlendEquation(DWORD op) {
    switch (op) {
    case D3DBLENDOP_SUBTRACT:
        return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT:
        return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN:
        return GL_MIN;
    case D3DBLENDOP_MAX:
        return GL_MAX;
    default:
        return GL_FUNC_ADD;
    }
}

GLenum StencilOp(DWORD op) {
    switch (op) {
    case D3DSTENCILOP_ZERO:
        return GL_ZERO;
    case D3DSTENCILOP_REPLACE:
        return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT:
        return GL_INCR;
    case D3DSTENCILOP_DECRSAT:
        return GL_DECR;
    case D3DSTENCILOP_INVERT:
        return GL_INVERT;
    case D3DSTENCILOP_INCR:
        return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR:
        return GL_DECR_WRAP;
    default:
        return GL_KEEP;
    }
}

GLenum FogMode(DWORD mode) {
    switch (mode) {
    case D3DFOG_EXP:
        return GL_EXP;
    case D3DFOG_EXP2:
        return GL_EXP2;
    default:
        return GL_LINEAR;
    }
}

GLenum AddressMode(DWORD mode) {
    switch (mode) {
    case D3DTADDRESS_MIRROR:
        return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP:
        return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER:
        return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE:
        return GL_MIRROR_CLAMP_TO_EDGE;
    default:
        return GL_REPEAT;
    }
}

void ColorToFloats(D3DCOLOR c, float out[4]) {
    out[0] = float((c >> 16) & 255) / 255.0f;
    out[1] = float((c >> 8) & 255) / 255.0f;
    out[2] = float(c & 255) / 255.0f;
    out[3] = float(c >> 24) / 255.0f;
}

GLenum PrimitiveMode(D3DPRIMITIVETYPE type) {
    switch (type) {
    case D3DPT_POINTLIST:
        return GL_POINTS;
    case D3DPT_LINELIST:
        return GL_LINES;
    case D3DPT_LINESTRIP:
        return GL_LINE_STRIP;
    case D3DPT_TRIANGLELIST:
        return GL_TRIANGLES;
    case D3DPT_TRIANGLESTRIP:
        return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN:
        return GL_TRIANGLE_FAN;
    default:
        return 0;
    }
}

UINT VertexCount(D3DPRIMITIVETYPE type, UINT primitives) {
    switch (type) {
    case D3DPT_POINTLIST:
        return primitives;
    case D3DPT_LINELIST:
        return primitives * 2;
    case D3DPT_LINESTRIP:
        return primitives + 1;
    case D3DPT_TRIANGLELIST:
        return primitives * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
        return primitives + 2;
    default:
        return 0;
    }
}

// A combiner argument as a GL source and operand.
struct CombinerArg {
    GLenum source;
    GLenum operand;
};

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

struct Combiner {
    GLenum mode = GL_MODULATE;
    float scale = 1.0f;
    CombinerArg args[3];
};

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

// Direct3D's texture operation as a GL_COMBINE setting. Without ATI's MODULATE_ADD the
// multiply-and-add operations come out as ADD or MODULATE; the bump operations pass the current
// colour on.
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

void SendCombiner(const Combiner& c, bool alpha) {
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

} // namespace

struct CDevice8::DrawCall {
    D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST;
    UINT primitiveCount = 0;
    const uint8_t* cpuVertices = nullptr; // vertex 0 in memory
    size_t cpuVertexBytes = 0;            // bytes available from vertex 0, or 0 when unknown
    GLuint vbo = 0;                       // vertex 0 in a GL buffer, when not 0
    size_t vboOffset = 0;
    UINT stride = 0;
    UINT firstVertex = 0;
    bool indexed = false;
    const uint8_t* cpuIndices = nullptr;
    GLuint ibo = 0;
    size_t iboOffset = 0;
    bool index32 = false;
    UINT minIndex = 0;
    UINT numVertices = 0;
    bool fromStreams = false; // vertices come from the bound streams, from baseVertex on
    UINT baseVertex = 0;
};

bool CDevice8::CurrentLayout(VertexLayout& layout) const {
    DWORD handle = state_.vertexShader;
    if (handle & D3D8GL_SHADER_HANDLE_BIT)
        return false;
    return DecodeFvf(handle, layout);
}

bool CDevice8::StageActive(int stage) const {
    if (stage >= glTextureUnits_)
        return false;
    for (int s = 0; s <= stage; ++s)
        if (state_.stageStates[s][D3DTSS_COLOROP] == D3DTOP_DISABLE)
            return false;
    return true;
}

// The vertices an indexed draw touches. Indices into a vertex buffer may stray from the stated
// range (drivers took it as a hint) as long as they stay inside the buffer; indices into the
// caller's memory must keep to the range, the only size known of it.
bool CDevice8::IndexedRange(const DrawCall& call, UINT count, UINT& lo, UINT& hi) const {
    UINT least = 0xFFFFFFFFu, most = 0;
    for (UINT i = 0; i < count; ++i) {
        UINT index;
        if (call.index32) {
            uint32_t v;
            std::memcpy(&v, call.cpuIndices + size_t(i) * 4, 4);
            index = v;
        } else {
            uint16_t v;
            std::memcpy(&v, call.cpuIndices + size_t(i) * 2, 2);
            index = v;
        }
        least = std::min(least, index);
        most = std::max(most, index);
    }
    if (call.fromStreams) {
        lo = least;
        hi = most + 1;
        return true;
    }
    lo = call.minIndex;
    hi = call.minIndex + call.numVertices;
    return least >= lo && most < hi;
}

HRESULT CDevice8::Draw(const DrawCall& call) {
    if (state_.vertexShader & D3D8GL_SHADER_HANDLE_BIT)
        return DrawProgram(call);
    VertexLayout layout;
    if (!CurrentLayout(layout) || call.stride == 0)
        return D3DERR_INVALIDCALL;
    GLenum mode = PrimitiveMode(call.type);
    if (!mode)
        return D3DERR_INVALIDCALL;
    UINT count = VertexCount(call.type, call.primitiveCount);
    if (count == 0)
        return D3D_OK;
    if (call.stride < layout.size)
        return D3DERR_INVALIDCALL;

    // The vertices a draw may touch: checked before GL reads them.
    UINT lo = call.firstVertex, hi = call.firstVertex + count;
    if (call.indexed && !IndexedRange(call, count, lo, hi))
        return D3DERR_INVALIDCALL;
    if (call.cpuVertexBytes &&
        size_t(hi) * call.stride > call.cpuVertexBytes + call.stride - layout.size)
        return D3DERR_INVALIDCALL;
    if (loss_ != LossState::Operational)
        return D3D_OK;

    PrepareDraw(layout);
    if (lightingOn_ && !rangedLights_.empty())
        LimitLightsToRange(call.cpuVertices, call.stride, lo, hi);
    const float* screen = nullptr;
    if (layout.pretransformed) {
        float w = float(renderTarget_->Width()), h = float(renderTarget_->Height());
        clipPositions_.resize(size_t(hi) * 4);
        for (UINT v = lo; v < hi; ++v) {
            float p[4];
            std::memcpy(p, call.cpuVertices + size_t(v) * call.stride, sizeof p);
            float cw = p[3] != 0.0f ? 1.0f / p[3] : 1.0f;
            float nx = (p[0] + kPixelCentreShift) * 2.0f / w - 1.0f;
            float ny = 1.0f - (p[1] + kPixelCentreShift) * 2.0f / h;
            float* out = &clipPositions_[size_t(v) * 4];
            out[0] = nx * cw, out[1] = ny * cw, out[2] = p[2] * cw, out[3] = cw;
        }
        screen = clipPositions_.data();
    }
    bool useVbo = call.vbo && !layout.pretransformed;
    glBindBuffer(GL_ARRAY_BUFFER, useVbo ? call.vbo : 0);
    const uint8_t* vertexZero =
        useVbo ? reinterpret_cast<const uint8_t*>(call.vboOffset) : call.cpuVertices;
    SetupArrays(layout, vertexZero, call.stride, screen);
    bool specularFog = SpecularFog(layout);
    if (specularFog)
        SetupSpecularFog(layout, call.cpuVertices, call.stride, lo, hi);
    if (!call.indexed) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        glDrawArrays(mode, GLint(call.firstVertex), GLsizei(count));
    } else {
        bool useIbo = call.ibo && !layout.pretransformed;
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, useIbo ? call.ibo : 0);
        const void* indices =
            useIbo ? reinterpret_cast<const void*>(call.iboOffset) : call.cpuIndices;
        glDrawRangeElements(mode, lo, hi - 1, GLsizei(count),
                            call.index32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, indices);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (specularFog) {
        glDisableClientState(GL_FOG_COORD_ARRAY);
        dirty_ |= kDirtyRenderStates; // the fog settings of the render states come back
    }
    return D3D_OK;
}

// Without a table or (for transformed vertices) a vertex fog mode, Direct3D takes the fog
// factor from the specular colour's alpha: 255 no fog, 0 all fog.
bool CDevice8::SpecularFog(const VertexLayout& layout) const {
    const DWORD* rs = state_.renderStates;
    return rs[D3DRS_FOGENABLE] && layout.hasSpecular && rs[D3DRS_FOGTABLEMODE] == D3DFOG_NONE &&
           (rs[D3DRS_FOGVERTEXMODE] == D3DFOG_NONE || layout.pretransformed);
}

void CDevice8::SetupSpecularFog(const VertexLayout& layout, const uint8_t* vertices, UINT stride,
                                UINT lo, UINT hi) {
    fogCoordinates_.resize(hi);
    for (UINT v = lo; v < hi; ++v) {
        uint8_t alpha = vertices[size_t(v) * stride + layout.specularOffset + 3];
        fogCoordinates_[v] = 1.0f - float(alpha) / 255.0f;
    }
    // Linear fog from 0 to 1 over the coordinate 1 - alpha leaves alpha of the colour.
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, 0.0f);
    glFogf(GL_FOG_END, 1.0f);
    float color[4];
    ColorToFloats(state_.renderStates[D3DRS_FOGCOLOR], color);
    glFogfv(GL_FOG_COLOR, color);
    glFogi(GL_FOG_COORD_SRC, GL_FOG_COORD);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableClientState(GL_FOG_COORD_ARRAY);
    glFogCoordPointer(GL_FLOAT, 0, fogCoordinates_.data());
}

HRESULT CDevice8::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    const StreamBinding& stream = streams_[0];
    if (!stream.buffer)
        return D3DERR_INVALIDCALL;
    const BufferStore& store = stream.buffer->Store();
    DrawCall call;
    call.type = type;
    call.primitiveCount = primitiveCount;
    call.cpuVertices = store.Data();
    call.cpuVertexBytes = store.Length();
    call.vbo = store.GLBuffer();
    call.stride = stream.stride;
    call.firstVertex = startVertex;
    call.fromStreams = true;
    return Draw(call);
}

HRESULT CDevice8::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices,
                                       UINT startIndex, UINT primitiveCount) {
    const StreamBinding& stream = streams_[0];
    if (!stream.buffer || !indices_)
        return D3DERR_INVALIDCALL;
    const BufferStore& vertices = stream.buffer->Store();
    const BufferStore& indices = indices_->Store();
    bool index32 = indices_->Format() == D3DFMT_INDEX32;
    size_t indexBytes = index32 ? 4 : 2;
    size_t needed = (size_t(startIndex) + VertexCount(type, primitiveCount)) * indexBytes;
    size_t base = size_t(baseVertexIndex_) * stream.stride;
    if (needed > indices.Length() || base > vertices.Length())
        return D3DERR_INVALIDCALL;
    DrawCall call;
    call.type = type;
    call.primitiveCount = primitiveCount;
    call.cpuVertices = vertices.Data() + base;
    call.cpuVertexBytes = vertices.Length() - base;
    call.vbo = vertices.GLBuffer();
    call.vboOffset = base;
    call.stride = stream.stride;
    call.indexed = true;
    call.cpuIndices = indices.Data() + size_t(startIndex) * indexBytes;
    call.ibo = indices.GLBuffer();
    call.iboOffset = size_t(startIndex) * indexBytes;
    call.index32 = index32;
    call.minIndex = minIndex;
    call.numVertices = numVertices;
    call.fromStreams = true;
    call.baseVertex = baseVertexIndex_;
    return Draw(call);
}

HRESULT CDevice8::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* data,
                                  UINT stride) {
    if (!data)
        return D3DERR_INVALIDCALL;
    DrawCall call;
    call.type = type;
    call.primitiveCount = primitiveCount;
    call.cpuVertices = static_cast<const uint8_t*>(data);
    call.stride = stride;
    HRESULT hr = Draw(call);
    // Direct3D 8 leaves stream 0 unset after a draw from memory.
    SetStreamSource(0, nullptr, 0);
    return hr;
}

HRESULT CDevice8::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex,
                                         UINT numVertexIndices, UINT primitiveCount,
                                         const void* indexData, D3DFORMAT indexFormat,
                                         const void* vertexData, UINT stride) {
    if (!indexData || !vertexData ||
        (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    DrawCall call;
    call.type = type;
    call.primitiveCount = primitiveCount;
    call.cpuVertices = static_cast<const uint8_t*>(vertexData);
    call.stride = stride;
    call.indexed = true;
    call.cpuIndices = static_cast<const uint8_t*>(indexData);
    call.index32 = indexFormat == D3DFMT_INDEX32;
    call.minIndex = minVertexIndex;
    call.numVertices = numVertexIndices;
    HRESULT hr = Draw(call);
    SetStreamSource(0, nullptr, 0);
    SetIndices(nullptr, 0);
    return hr;
}

// ---------------------------------------------------------------------------------------------
// Streams and shaders

HRESULT CDevice8::SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) {
    if (stream >= 16)
        return D3DERR_INVALIDCALL;
    auto* impl = static_cast<CVertexBuffer8*>(buffer);
    if (impl)
        BindingAddRef(impl);
    if (streams_[stream].buffer)
        BindingRelease(streams_[stream].buffer);
    streams_[stream] = {impl, stride};
    return D3D_OK;
}

HRESULT CDevice8::GetStreamSource(UINT stream, IDirect3DVertexBuffer8** buffer, UINT* stride) {
    if (stream >= 16 || !buffer || !stride)
        return D3DERR_INVALIDCALL;
    *buffer = streams_[stream].buffer;
    *stride = streams_[stream].stride;
    if (*buffer)
        (*buffer)->AddRef();
    return D3D_OK;
}

HRESULT CDevice8::SetIndices(IDirect3DIndexBuffer8* indices, UINT baseVertexIndex) {
    auto* impl = static_cast<CIndexBuffer8*>(indices);
    if (impl)
        BindingAddRef(impl);
    if (indices_)
        BindingRelease(indices_);
    indices_ = impl;
    baseVertexIndex_ = baseVertexIndex;
    return D3D_OK;
}

HRESULT CDevice8::GetIndices(IDirect3DIndexBuffer8** indices, UINT* baseVertexIndex) {
    if (!indices || !baseVertexIndex)
        return D3DERR_INVALIDCALL;
    *indices = indices_;
    *baseVertexIndex = baseVertexIndex_;
    if (indices_)
        indices_->AddRef();
    return D3D_OK;
}

HRESULT CDevice8::SetPixelShader(DWORD handle) {
    return handle == 0 ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT CDevice8::GetPixelShader(DWORD* handle) {
    if (!handle)
        return D3DERR_INVALIDCALL;
    *handle = 0;
    return D3D_OK;
}

// ---------------------------------------------------------------------------------------------
// Bringing GL up to date

void CDevice8::PrepareDraw(const VertexLayout& layout) {
    MakeCurrent();
    BindDrawTarget();
    bool pretransformed = layout.pretransformed;
    bool modeChanged = int(pretransformed) != lastPretransformed_;
    if (dirty_ & kDirtyRenderStates)
        ApplyRenderStates();
    if ((dirty_ & kDirtyClipPlanes) || modeChanged)
        ApplyClipPlanes(pretransformed);
    bool lit = ApplyLighting(layout);
    lightingOn_ = lit;
    if ((dirty_ & kDirtyViewport) || modeChanged)
        ApplyViewport(pretransformed);
    if ((dirty_ & kDirtyTransforms) || modeChanged)
        ApplyTransforms(pretransformed);
    if (dirty_ & (kDirtyStages | kDirtyTextures)) {
        for (int stage = 0; stage < glTextureUnits_; ++stage) {
            if (samplerDirty_[stage]) {
                ApplySampler(stage);
                samplerDirty_[stage] = false;
            }
            if (stageDirty_[stage] || (dirty_ & kDirtyTextures)) {
                ApplyStage(stage);
                stageDirty_[stage] = false;
            }
        }
    }
    ApplyTextureMatrices(layout);
    const DWORD* rs = state_.renderStates;
    bool colorSum = !rs[D3DRS_LIGHTING] || pretransformed;
    if (colorSum && rs[D3DRS_SPECULARENABLE] && layout.hasSpecular)
        glEnable(GL_COLOR_SUM);
    else
        glDisable(GL_COLOR_SUM);
    lastPretransformed_ = int(pretransformed);
    // Lights and material wait for the next lit draw.
    dirty_ &= kDirtyTarget | (lit ? 0u : unsigned(kDirtyLights | kDirtyMaterial));
}

void CDevice8::ApplyRenderStates() {
    const DWORD* rs = state_.renderStates;
    if (rs[D3DRS_ZENABLE] != D3DZB_FALSE)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
    glDepthFunc(CompareFunc(rs[D3DRS_ZFUNC]));
    glDepthMask(rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);

    // Direct3D names the winding as seen on the screen (y down); the front of a GL polygon is
    // counter-clockwise in GL's window coordinates, which the upper-left origin turns over.
    switch (rs[D3DRS_CULLMODE]) {
    case D3DCULL_NONE:
        glDisable(GL_CULL_FACE);
        break;
    case D3DCULL_CW:
        glEnable(GL_CULL_FACE);
        glFrontFace(GL_CW);
        glCullFace(GL_FRONT);
        break;
    default:
        glEnable(GL_CULL_FACE);
        glFrontFace(GL_CW);
        glCullFace(GL_BACK);
        break;
    }
    switch (rs[D3DRS_FILLMODE]) {
    case D3DFILL_POINT:
        glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
        break;
    case D3DFILL_WIREFRAME:
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        break;
    default:
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        break;
    }
    glShadeModel(rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT ? GL_FLAT : GL_SMOOTH);

    if (rs[D3DRS_ALPHATESTENABLE])
        glEnable(GL_ALPHA_TEST);
    else
        glDisable(GL_ALPHA_TEST);
    glAlphaFunc(CompareFunc(rs[D3DRS_ALPHAFUNC]), float(rs[D3DRS_ALPHAREF] & 255) / 255.0f);

    if (rs[D3DRS_ALPHABLENDENABLE])
        glEnable(GL_BLEND);
    else
        glDisable(GL_BLEND);
    GLenum src = BlendFactor(rs[D3DRS_SRCBLEND]);
    GLenum dst = BlendFactor(rs[D3DRS_DESTBLEND]);
    if (rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHSRCALPHA)
        src = GL_SRC_ALPHA, dst = GL_ONE_MINUS_SRC_ALPHA;
    else if (rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHINVSRCALPHA)
        src = GL_ONE_MINUS_SRC_ALPHA, dst = GL_SRC_ALPHA;
    glBlendFunc(src, dst);
    glBlendEquation(BlendEquation(rs[D3DRS_BLENDOP]));

    DWORD fogMode =
        rs[D3DRS_FOGTABLEMODE] != D3DFOG_NONE ? rs[D3DRS_FOGTABLEMODE] : rs[D3DRS_FOGVERTEXMODE];
    if (rs[D3DRS_FOGENABLE] && fogMode != D3DFOG_NONE) {
        glEnable(GL_FOG);
        glFogi(GL_FOG_MODE, GLint(FogMode(fogMode)));
        glFogf(GL_FOG_START, AsFloat(rs[D3DRS_FOGSTART]));
        glFogf(GL_FOG_END, AsFloat(rs[D3DRS_FOGEND]));
        glFogf(GL_FOG_DENSITY, AsFloat(rs[D3DRS_FOGDENSITY]));
        float color[4];
        ColorToFloats(rs[D3DRS_FOGCOLOR], color);
        glFogfv(GL_FOG_COLOR, color);
        glFogi(GL_FOG_COORD_SRC, GL_FRAGMENT_DEPTH);
        if (hasFogDistance_)
            glFogi(GL_FOG_DISTANCE_MODE_NV,
                   rs[D3DRS_RANGEFOGENABLE] ? GL_EYE_RADIAL_NV : GL_EYE_PLANE_ABSOLUTE_NV);
    } else {
        glDisable(GL_FOG);
    }

    if (rs[D3DRS_STENCILENABLE])
        glEnable(GL_STENCIL_TEST);
    else
        glDisable(GL_STENCIL_TEST);
    glStencilFunc(CompareFunc(rs[D3DRS_STENCILFUNC]), GLint(rs[D3DRS_STENCILREF]),
                  rs[D3DRS_STENCILMASK]);
    glStencilOp(StencilOp(rs[D3DRS_STENCILFAIL]), StencilOp(rs[D3DRS_STENCILZFAIL]),
                StencilOp(rs[D3DRS_STENCILPASS]));
    glStencilMask(rs[D3DRS_STENCILWRITEMASK]);

    DWORD write = rs[D3DRS_COLORWRITEENABLE];
    glColorMask(write & D3DCOLORWRITEENABLE_RED ? GL_TRUE : GL_FALSE,
                write & D3DCOLORWRITEENABLE_GREEN ? GL_TRUE : GL_FALSE,
                write & D3DCOLORWRITEENABLE_BLUE ? GL_TRUE : GL_FALSE,
                write & D3DCOLORWRITEENABLE_ALPHA ? GL_TRUE : GL_FALSE);

    // Direct3D 8's depth bias is a small integer (0-16) pulling geometry towards the viewer.
    float bias = float(rs[D3DRS_ZBIAS]);
    if (bias != 0.0f) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        glEnable(GL_POLYGON_OFFSET_LINE);
        glEnable(GL_POLYGON_OFFSET_POINT);
        glPolygonOffset(-bias * 0.5f, -bias);
    } else {
        glDisable(GL_POLYGON_OFFSET_FILL);
        glDisable(GL_POLYGON_OFFSET_LINE);
        glDisable(GL_POLYGON_OFFSET_POINT);
    }

    float ambient[4];
    ColorToFloats(rs[D3DRS_AMBIENT], ambient);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, rs[D3DRS_LOCALVIEWER] ? 1 : 0);
    if (rs[D3DRS_NORMALIZENORMALS])
        glEnable(GL_NORMALIZE);
    else
        glDisable(GL_NORMALIZE);
    glPointSize(std::max(1.0f, AsFloat(rs[D3DRS_POINTSIZE])));
}

void CDevice8::ApplyClipPlanes(bool pretransformed) {
    DWORD enabled = pretransformed ? 0 : state_.renderStates[D3DRS_CLIPPLANEENABLE];
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(&state_.view._11);
    for (int i = 0; i < kMaxClipPlanes; ++i) {
        if (enabled & (1u << i)) {
            // Planes are given in world space: sent with the view alone on the stack.
            GLdouble plane[4] = {state_.clipPlanes[i][0], state_.clipPlanes[i][1],
                                 state_.clipPlanes[i][2], state_.clipPlanes[i][3]};
            glClipPlane(GL_CLIP_PLANE0 + i, plane);
            glEnable(GL_CLIP_PLANE0 + i);
        } else {
            glDisable(GL_CLIP_PLANE0 + i);
        }
    }
    dirty_ |= kDirtyTransforms;
}

bool CDevice8::ApplyLighting(const VertexLayout& layout) {
    const DWORD* rs = state_.renderStates;
    bool lighting = rs[D3DRS_LIGHTING] && !layout.pretransformed;
    if (!lighting) {
        glDisable(GL_LIGHTING);
        return false;
    }
    glEnable(GL_LIGHTING);
    if (dirty_ & kDirtyLights)
        ApplyLights();
    bool fromVertex = rs[D3DRS_COLORVERTEX] && layout.hasDiffuse;
    bool diffuse = fromVertex && rs[D3DRS_DIFFUSEMATERIALSOURCE] == D3DMCS_COLOR1;
    bool ambient = fromVertex && rs[D3DRS_AMBIENTMATERIALSOURCE] == D3DMCS_COLOR1;
    bool emissive = fromVertex && rs[D3DRS_EMISSIVEMATERIALSOURCE] == D3DMCS_COLOR1;
    GLenum mode = diffuse && ambient ? GL_AMBIENT_AND_DIFFUSE
                  : diffuse          ? GL_DIFFUSE
                  : ambient          ? GL_AMBIENT
                  : emissive         ? GL_EMISSION
                                     : 0;
    // GL's colour material overwrites the material, so a change of source resends it.
    if ((dirty_ & kDirtyMaterial) || mode != colorMaterialMode_ || colorMaterialMode_ != 0)
        ApplyMaterial(mode);
    return true;
}

void CDevice8::ApplyMaterial(GLenum colorMaterialMode) {
    glDisable(GL_COLOR_MATERIAL);
    const D3DMATERIAL8& m = state_.material;
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, &m.Diffuse.r);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, &m.Ambient.r);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, &m.Emissive.r);
    static const float black[4] = {0, 0, 0, 0};
    bool specular = state_.renderStates[D3DRS_SPECULARENABLE] != 0;
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular ? &m.Specular.r : black);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(m.Power, 0.0f, 128.0f));
    if (colorMaterialMode) {
        glColorMaterial(GL_FRONT_AND_BACK, colorMaterialMode);
        glEnable(GL_COLOR_MATERIAL);
    }
    colorMaterialMode_ = colorMaterialMode;
}

void CDevice8::ApplyLights() {
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(&state_.view._11);
    int used = 0;
    rangedLights_.clear();
    for (const auto& [index, slot] : state_.lights) {
        if (!slot.enabled || used >= kMaxActiveLights)
            continue;
        const D3DLIGHT8& l = slot.light;
        if (l.Type != D3DLIGHT_DIRECTIONAL)
            rangedLights_.push_back({used, l.Position, l.Range});
        GLenum id = GL_LIGHT0 + used++;
        glEnable(id);
        glLightfv(id, GL_DIFFUSE, &l.Diffuse.r);
        glLightfv(id, GL_SPECULAR, &l.Specular.r);
        glLightfv(id, GL_AMBIENT, &l.Ambient.r);
        if (l.Type == D3DLIGHT_DIRECTIONAL) {
            // Direct3D gives the direction the light travels; GL the direction towards it.
            float position[4] = {-l.Direction.x, -l.Direction.y, -l.Direction.z, 0.0f};
            glLightfv(id, GL_POSITION, position);
            glLightf(id, GL_SPOT_CUTOFF, 180.0f);
            glLightf(id, GL_CONSTANT_ATTENUATION, 1.0f);
            glLightf(id, GL_LINEAR_ATTENUATION, 0.0f);
            glLightf(id, GL_QUADRATIC_ATTENUATION, 0.0f);
            continue;
        }
        float position[4] = {l.Position.x, l.Position.y, l.Position.z, 1.0f};
        glLightfv(id, GL_POSITION, position);
        bool noAttenuation =
            l.Attenuation0 == 0.0f && l.Attenuation1 == 0.0f && l.Attenuation2 == 0.0f;
        glLightf(id, GL_CONSTANT_ATTENUATION, noAttenuation ? 1.0f : l.Attenuation0);
        glLightf(id, GL_LINEAR_ATTENUATION, l.Attenuation1);
        glLightf(id, GL_QUADRATIC_ATTENUATION, l.Attenuation2);
        if (l.Type == D3DLIGHT_SPOT) {
            float direction[3] = {l.Direction.x, l.Direction.y, l.Direction.z};
            glLightfv(id, GL_SPOT_DIRECTION, direction);
            float cutoff = std::clamp(l.Phi * 0.5f * 57.29578f, 0.0f, 90.0f);
            glLightf(id, GL_SPOT_CUTOFF, cutoff);
            glLightf(id, GL_SPOT_EXPONENT, std::clamp(l.Falloff, 0.0f, 128.0f));
        } else {
            glLightf(id, GL_SPOT_CUTOFF, 180.0f);
        }
    }
    for (int i = used; i < kMaxActiveLights; ++i)
        glDisable(GL_LIGHT0 + i);
    enabledLights_ = litLights_ = (1u << used) - 1;
    dirty_ |= kDirtyTransforms;
}

// GL lights have no range. A draw whose vertices all lie beyond a light's range gets that light
// switched off, as Direct3D leaves every one of them unlit; a draw partly in range keeps it.
void CDevice8::LimitLightsToRange(const uint8_t* vertices, UINT stride, UINT lo, UINT hi) {
    float low[3] = {1e30f, 1e30f, 1e30f}, high[3] = {-1e30f, -1e30f, -1e30f};
    for (UINT v = lo; v < hi; ++v) {
        float p[3];
        std::memcpy(p, vertices + size_t(v) * stride, sizeof p);
        for (int k = 0; k < 3; ++k)
            low[k] = std::min(low[k], p[k]), high[k] = std::max(high[k], p[k]);
    }
    // The box's corners in world space, and the world box around them.
    const D3DMATRIX& w = state_.world[0];
    float worldLow[3] = {1e30f, 1e30f, 1e30f}, worldHigh[3] = {-1e30f, -1e30f, -1e30f};
    for (int corner = 0; corner < 8; ++corner) {
        float c[3] = {corner & 1 ? high[0] : low[0], corner & 2 ? high[1] : low[1],
                      corner & 4 ? high[2] : low[2]};
        for (int k = 0; k < 3; ++k) {
            float value = c[0] * w.m[0][k] + c[1] * w.m[1][k] + c[2] * w.m[2][k] + w.m[3][k];
            worldLow[k] = std::min(worldLow[k], value);
            worldHigh[k] = std::max(worldHigh[k], value);
        }
    }
    unsigned wanted = enabledLights_;
    for (const RangedLight& light : rangedLights_) {
        const float at[3] = {light.position.x, light.position.y, light.position.z};
        float distance2 = 0.0f;
        for (int k = 0; k < 3; ++k) {
            float d = std::max({worldLow[k] - at[k], 0.0f, at[k] - worldHigh[k]});
            distance2 += d * d;
        }
        if (distance2 > light.range * light.range)
            wanted &= ~(1u << light.glIndex);
    }
    for (int i = 0; i < kMaxActiveLights; ++i) {
        unsigned bit = 1u << i;
        if ((wanted & bit) != (litLights_ & bit)) {
            if (wanted & bit)
                glEnable(GL_LIGHT0 + i);
            else
                glDisable(GL_LIGHT0 + i);
        }
    }
    litLights_ = wanted;
}

void CDevice8::ApplyViewport(bool pretransformed) {
    const D3DVIEWPORT8& vp = state_.viewport;
    glScissor(GLint(vp.X), GLint(vp.Y), GLsizei(vp.Width), GLsizei(vp.Height));
    if (pretransformed) {
        glViewport(0, 0, GLsizei(renderTarget_->Width()), GLsizei(renderTarget_->Height()));
        glDepthRange(0.0, 1.0);
    } else {
        glViewport(GLint(vp.X), GLint(vp.Y), GLsizei(vp.Width), GLsizei(vp.Height));
        glDepthRange(vp.MinZ, vp.MaxZ);
    }
}

void CDevice8::ApplyTransforms(bool pretransformed) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (!pretransformed) {
        const D3DVIEWPORT8& vp = state_.viewport;
        glTranslatef(2.0f * kPixelCentreShift / float(vp.Width),
                     -2.0f * kPixelCentreShift / float(vp.Height), 0.0f);
        // Row-major matrices for row vectors read as GL's column-major ones for column vectors.
        glMultMatrixf(&state_.projection._11);
    }
    glMatrixMode(GL_MODELVIEW);
    if (pretransformed) {
        glLoadIdentity();
    } else {
        glLoadMatrixf(&state_.view._11);
        glMultMatrixf(&state_.world[0]._11);
    }
}

void CDevice8::ApplySampler(int stage) {
    const DWORD* ts = state_.stageStates[stage];
    GLuint sampler = samplers_[stage];
    DWORD minFilter = ts[D3DTSS_MINFILTER], mipFilter = ts[D3DTSS_MIPFILTER];
    if (hasAnisotropy_) {
        bool anisotropic =
            minFilter == D3DTEXF_ANISOTROPIC || ts[D3DTSS_MAGFILTER] == D3DTEXF_ANISOTROPIC;
        float degree =
            anisotropic ? float(std::clamp<DWORD>(ts[D3DTSS_MAXANISOTROPY], 1, 16)) : 1.0f;
        glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, degree);
    }
    bool linear = minFilter >= D3DTEXF_LINEAR;
    GLenum min = linear ? GL_LINEAR : GL_NEAREST;
    if (mipFilter == D3DTEXF_POINT)
        min = linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    else if (mipFilter >= D3DTEXF_LINEAR)
        min = linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GLint(min));
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER,
                        ts[D3DTSS_MAGFILTER] >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GLint(AddressMode(ts[D3DTSS_ADDRESSU])));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GLint(AddressMode(ts[D3DTSS_ADDRESSV])));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, GLint(AddressMode(ts[D3DTSS_ADDRESSW])));
    float border[4];
    ColorToFloats(ts[D3DTSS_BORDERCOLOR], border);
    glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
    glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, AsFloat(ts[D3DTSS_MIPMAPLODBIAS]));
    glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, float(ts[D3DTSS_MAXMIPLEVEL]));
}

void CDevice8::ApplyStage(int stage) {
    const DWORD* ts = state_.stageStates[stage];
    glActiveTexture(GL_TEXTURE0 + stage);
    if (!StageActive(stage)) {
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_TEXTURE_CUBE_MAP);
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        glDisable(GL_TEXTURE_GEN_R);
        glBindSampler(GLuint(stage), 0);
        return;
    }
    // A stage without a texture reads white, so MODULATE passes the diffuse colour on.
    TextureBinding binding = BindingOf(textures_[stage]);
    if (!binding.texture)
        binding = {whiteTexture_, GL_TEXTURE_2D};
    glBindTexture(binding.target, binding.texture);
    glBindSampler(GLuint(stage), samplers_[stage]);
    if (binding.target == GL_TEXTURE_CUBE_MAP) {
        glDisable(GL_TEXTURE_2D);
        glEnable(GL_TEXTURE_CUBE_MAP);
    } else {
        glDisable(GL_TEXTURE_CUBE_MAP);
        glEnable(GL_TEXTURE_2D);
    }

    // Without a texture, selecting the texture passes the current colour on, and other
    // operations read white: untextured geometry keeps its vertex colour and alpha.
    bool untextured = textures_[stage] == nullptr;
    auto selected = [untextured](DWORD op, DWORD arg, DWORD which) {
        bool texture = (arg & D3DTA_SELECTMASK) == D3DTA_TEXTURE;
        return untextured && texture && op == which ? DWORD(D3DTA_CURRENT) : arg;
    };
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    DWORD colorOp = ts[D3DTSS_COLOROP];
    SendCombiner(MakeCombiner(colorOp, selected(colorOp, ts[D3DTSS_COLORARG1], D3DTOP_SELECTARG1),
                              selected(colorOp, ts[D3DTSS_COLORARG2], D3DTOP_SELECTARG2),
                              ts[D3DTSS_COLORARG0], stage, false, hasModulateAdd_),
                 false);
    DWORD alphaOp = ts[D3DTSS_ALPHAOP];
    SendCombiner(MakeCombiner(alphaOp, selected(alphaOp, ts[D3DTSS_ALPHAARG1], D3DTOP_SELECTARG1),
                              selected(alphaOp, ts[D3DTSS_ALPHAARG2], D3DTOP_SELECTARG2),
                              ts[D3DTSS_ALPHAARG0], stage, true, hasModulateAdd_),
                 true);
    float factor[4];
    ColorToFloats(state_.renderStates[D3DRS_TEXTUREFACTOR], factor);
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, factor);

    DWORD generation = ts[D3DTSS_TEXCOORDINDEX] & 0xFFFF0000u;
    static const GLenum coords[3] = {GL_S, GL_T, GL_R};
    static const GLenum gens[3] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R};
    if (generation == 0) {
        for (GLenum gen : gens)
            glDisable(gen);
        return;
    }
    GLint mode = generation == D3DTSS_TCI_CAMERASPACENORMAL     ? GL_NORMAL_MAP
                 : generation == D3DTSS_TCI_CAMERASPACEPOSITION ? GL_EYE_LINEAR
                                                                : GL_REFLECTION_MAP;
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity(); // eye planes are taken as given: camera-space position as-is
    for (int i = 0; i < 3; ++i) {
        glTexGeni(coords[i], GL_TEXTURE_GEN_MODE, mode);
        if (mode == GL_EYE_LINEAR) {
            float plane[4] = {i == 0 ? 1.0f : 0.0f, i == 1 ? 1.0f : 0.0f, i == 2 ? 1.0f : 0.0f,
                              0.0f};
            glTexGenfv(coords[i], GL_EYE_PLANE, plane);
        }
        glEnable(gens[i]);
    }
    glPopMatrix();
}

void CDevice8::ApplyTextureMatrices(const VertexLayout& layout) {
    glMatrixMode(GL_TEXTURE);
    for (int stage = 0; stage < glTextureUnits_; ++stage) {
        if (!StageActive(stage))
            break;
        glActiveTexture(GL_TEXTURE0 + stage);
        const DWORD* ts = state_.stageStates[stage];
        DWORD flags = ts[D3DTSS_TEXTURETRANSFORMFLAGS];
        UINT count = flags & 0xFF;
        if (count == 0 || layout.pretransformed) {
            glLoadIdentity();
            continue;
        }
        const D3DMATRIX& m = state_.textureMatrices[stage];
        DWORD index = ts[D3DTSS_TEXCOORDINDEX];
        bool generated = (index & 0xFFFF0000u) != 0;
        UINT set = index & 0xFFFF;
        UINT dims = generated ? 3 : (set < layout.texSets ? layout.texDims[set] : 2);
        D3DMATRIX t = m;
        if (dims == 2) {
            // Direct3D extends (u, v) with a 1 in the third place, GL with a 1 in the fourth.
            for (int c = 0; c < 4; ++c) {
                t.m[3][c] = m.m[2][c];
                t.m[2][c] = 0.0f;
            }
        }
        bool projected = (flags & D3DTTFF_PROJECTED) != 0;
        for (int r = 0; r < 4; ++r) {
            if (projected)
                t.m[r][3] = t.m[r][std::min<UINT>(count, 4) - 1];
            else
                t.m[r][3] = r == 3 ? 1.0f : 0.0f;
        }
        glLoadMatrixf(&t._11);
    }
    glMatrixMode(GL_MODELVIEW);
}

void CDevice8::SetupArrays(const VertexLayout& layout, const uint8_t* vertexZero, UINT stride,
                           const float* screenPositions) {
    glEnableClientState(GL_VERTEX_ARRAY);
    if (screenPositions) {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glVertexPointer(4, GL_FLOAT, 0, screenPositions);
    } else {
        glVertexPointer(3, GL_FLOAT, GLsizei(stride), vertexZero);
    }
    if (layout.hasNormal) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, GLsizei(stride), vertexZero + layout.normalOffset);
    } else {
        glDisableClientState(GL_NORMAL_ARRAY);
        glNormal3f(0.0f, 0.0f, 0.0f);
    }
    if (layout.hasDiffuse) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, GLsizei(stride),
                       vertexZero + layout.diffuseOffset);
    } else {
        glDisableClientState(GL_COLOR_ARRAY);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    }
    if (layout.hasSpecular) {
        glEnableClientState(GL_SECONDARY_COLOR_ARRAY);
        glSecondaryColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, GLsizei(stride),
                                vertexZero + layout.specularOffset);
    } else {
        glDisableClientState(GL_SECONDARY_COLOR_ARRAY);
        glSecondaryColor3f(0.0f, 0.0f, 0.0f);
    }
    for (int stage = 0; stage < glTextureUnits_; ++stage) {
        glClientActiveTexture(GL_TEXTURE0 + stage);
        DWORD index = state_.stageStates[stage][D3DTSS_TEXCOORDINDEX];
        UINT set = index & 0xFFFF;
        bool fromVertex = (index & 0xFFFF0000u) == 0 && set < layout.texSets;
        if (StageActive(stage) && fromVertex) {
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(GLint(layout.texDims[set]), GL_FLOAT, GLsizei(stride),
                              vertexZero + layout.texOffset[set]);
        } else {
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            glMultiTexCoord4f(GL_TEXTURE0 + stage, 0.0f, 0.0f, 0.0f, 1.0f);
        }
    }
    glClientActiveTexture(GL_TEXTURE0);
}

// ---------------------------------------------------------------------------------------------
// Drawing through a vertex shader

HRESULT CDevice8::DrawProgram(const DrawCall& call) {
    auto shader = vertexShaders_.find(state_.vertexShader);
    GLenum mode = PrimitiveMode(call.type);
    if (shader == vertexShaders_.end() || !mode)
        return D3DERR_INVALIDCALL;
    UINT count = VertexCount(call.type, call.primitiveCount);
    if (count == 0)
        return D3D_OK;
    UINT lo = call.firstVertex, hi = call.firstVertex + count;
    if (call.indexed && !IndexedRange(call, count, lo, hi))
        return D3DERR_INVALIDCALL;
    const ShaderDeclaration& declaration = shader->second.declaration;
    // Every input must lie inside its stream for every vertex the draw may touch.
    for (const ShaderInput& input : declaration.inputs) {
        size_t end = input.offset + InputSize(input.type);
        if (call.fromStreams) {
            const StreamBinding& stream = streams_[input.stream];
            if (!stream.buffer || stream.stride == 0)
                return D3DERR_INVALIDCALL;
            size_t last = (size_t(call.baseVertex) + hi - 1) * stream.stride + end;
            if (last > stream.buffer->Store().Length())
                return D3DERR_INVALIDCALL;
        } else if (input.stream != 0 || end > call.stride) {
            return D3DERR_INVALIDCALL;
        }
    }
    if (loss_ != LossState::Operational)
        return D3D_OK;

    VertexLayout positionOnly;
    DecodeFvf(D3DFVF_XYZ, positionOnly);
    PrepareDraw(positionOnly);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_SECONDARY_COLOR_ARRAY);
    for (int stage = 0; stage < glTextureUnits_; ++stage) {
        glClientActiveTexture(GL_TEXTURE0 + stage);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    glClientActiveTexture(GL_TEXTURE0);

    glEnable(GL_VERTEX_PROGRAM_ARB);
    ArbPrograms().bind(GL_VERTEX_PROGRAM_ARB, shader->second.program);
    if (constantsDirty_) {
        for (GLuint i = 0; i < 96; ++i)
            ArbPrograms().env4fv(GL_VERTEX_PROGRAM_ARB, i, vertexShaderConstants_[i]);
        constantsDirty_ = false;
    }
    const D3DVIEWPORT8& vp = state_.viewport;
    ArbPrograms().local4f(GL_VERTEX_PROGRAM_ARB, 0, 2.0f * kPixelCentreShift / float(vp.Width),
                          -2.0f * kPixelCentreShift / float(vp.Height), 0.0f, 0.0f);

    unsigned enabled = 0;
    for (const ShaderInput& input : declaration.inputs) {
        GLint size = 4;
        GLenum type = GL_FLOAT;
        GLboolean normalized = GL_FALSE;
        switch (input.type) {
        case D3DVSDT_FLOAT1:
            size = 1;
            break;
        case D3DVSDT_FLOAT2:
            size = 2;
            break;
        case D3DVSDT_FLOAT3:
            size = 3;
            break;
        case D3DVSDT_D3DCOLOR:
            size = GL_BGRA, type = GL_UNSIGNED_BYTE, normalized = GL_TRUE;
            break;
        case D3DVSDT_UBYTE4:
            type = GL_UNSIGNED_BYTE;
            break;
        case D3DVSDT_SHORT2:
            size = 2, type = GL_SHORT;
            break;
        case D3DVSDT_SHORT4:
            type = GL_SHORT;
            break;
        default:
            break;
        }
        if (call.fromStreams) {
            const StreamBinding& stream = streams_[input.stream];
            glBindBuffer(GL_ARRAY_BUFFER, stream.buffer->Store().GLBuffer());
            size_t offset = size_t(call.baseVertex) * stream.stride + input.offset;
            glVertexAttribPointer(input.reg, size, type, normalized, GLsizei(stream.stride),
                                  reinterpret_cast<const void*>(offset));
        } else {
            glBindBuffer(GL_ARRAY_BUFFER, 0);
            glVertexAttribPointer(input.reg, size, type, normalized, GLsizei(call.stride),
                                  call.cpuVertices + input.offset);
        }
        glEnableVertexAttribArray(input.reg);
        enabled |= 1u << input.reg;
    }

    if (!call.indexed) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        glDrawArrays(mode, GLint(call.firstVertex), GLsizei(count));
    } else {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, call.ibo);
        const void* indices =
            call.ibo ? reinterpret_cast<const void*>(call.iboOffset) : call.cpuIndices;
        glDrawRangeElements(mode, lo, hi - 1, GLsizei(count),
                            call.index32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, indices);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDisable(GL_VERTEX_PROGRAM_ARB);
    for (GLuint reg = 0; reg < 16; ++reg)
        if (enabled & (1u << reg))
            glDisableVertexAttribArray(reg);
    return D3D_OK;
}

} // namespace d3d8gl
