#include "CBuffer8.h"
#include "CDevice8.h"
#include "CTexture8.h"
#include "GLStateMapping.h"
#include "OutOfMemory.h"
#include "TextureCombiner.h"
#include "VertexLayout.h"

#include <GL/glext.h>

#include <algorithm>
#include <cstring>

namespace d3d8gl {

struct CDevice8::DrawCall {
    DrawCall(D3DPRIMITIVETYPE primitiveType, UINT primitives, const void* vertexZero,
             UINT vertexStride)
        : type(primitiveType), primitiveCount(primitives),
          cpuVertices(static_cast<const uint8_t*>(vertexZero)), stride(vertexStride) {}

    D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST;
    UINT primitiveCount = 0;
    const uint8_t* cpuVertices = nullptr; // vertex 0 in memory
    size_t cpuVertexBytes = 0;            // bytes available from vertex 0, or 0 when unknown
    // The buffer holding vertex 0, when there is one.
    const BufferStore* store = nullptr;
    size_t vboOffset = 0;
    UINT stride = 0;
    UINT firstVertex = 0;
    bool indexed = false;
    const uint8_t* cpuIndices = nullptr;
    const BufferStore* indexStore = nullptr; // the buffer holding the indices, when there is one
    size_t iboOffset = 0;
    bool index32 = false;
    UINT minIndex = 0;
    UINT numVertices = 0;
    bool fromStreams = false; // vertices come from the bound streams, from baseVertex on
    UINT baseVertex = 0;
};

bool CDevice8::CurrentLayout(VertexLayout& layout) {
    DWORD handle = state_.vertexShader;
    if (handle & D3D8GL_SHADER_HANDLE_BIT)
        return false;
    if (handle != decodedFvf_) {
        decodedLayout_ = VertexLayout{};
        decodedValid_ = DecodeFvf(handle, decodedLayout_);
        decodedFvf_ = handle;
    }
    layout = decodedLayout_;
    return decodedValid_;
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
    UINT least = 0, most = 0;
    if (call.indexStore) {
        const BufferStore::IndexSpan& span =
            call.indexStore->Span(call.iboOffset, count, call.index32);
        least = span.least, most = span.most;
    } else {
        IndexBounds(call.cpuIndices, count, call.index32, least, most);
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

// The vertices a draw moves or fogs on the CPU go to scratch arrays that grow: a draw without
// the memory for them draws nothing.
HRESULT CDevice8::Draw(const DrawCall& call) {
    return CatchOutOfMemory([&] { return DrawOrThrow(call); });
}

HRESULT CDevice8::DrawOrThrow(const DrawCall& call) {
    const ContextUse context = UseContext("Draw");
    if (!context)
        return D3DERR_NOTAVAILABLE;
    if (state_.vertexShader & D3D8GL_SHADER_HANDLE_BIT)
        return DrawProgram(context.In(), call);
    VertexLayout layout;
    if (!CurrentLayout(layout) || call.stride == 0)
        return D3DERR_INVALIDCALL;
    GLenum mode = 0;
    if (!PrimitiveMode(call.type, mode))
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
    UINT blendWeights = BlendWeightsOf(layout);
    if (blendWeights && !BlendAllowed(blendWeights))
        return D3DERR_INVALIDCALL;
    if (loss_ != LossState::Operational)
        return D3D_OK;

    // Blended vertices are moved into world space here; GL sees them with an identity world.
    const uint8_t* cpuVertices = call.cpuVertices;
    const BufferStore* store = call.store;
    D3DMATRIX world{};
    if (blendWeights) {
        cpuVertices = BlendVertices(layout, call.cpuVertices, call.stride, lo, hi, blendWeights);
        store = nullptr;
        world = state_.world[0];
        state_.world[0] = IdentityMatrix();
        dirty_ |= kDirtyTransforms;
    }
    PrepareDraw(context.In(), layout);
    if (lightingOn_ && !rangedLights_.empty())
        LimitLightsToRange(context.In(),
                           {store, store ? call.vboOffset : 0, cpuVertices, call.stride}, lo, hi);
    if (blendWeights) {
        state_.world[0] = world;
        dirty_ |= kDirtyTransforms;
    }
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
    bool useVbo = call.store && !layout.pretransformed && !blendWeights;
    const uint8_t* vertexZero =
        useVbo ? reinterpret_cast<const uint8_t*>(call.vboOffset) : cpuVertices;
    // Draws one after another from the same vertices point the arrays at them once.
    SentState::Arrays arrays{!screen, useVbo ? call.store->GLBuffer(context.In()) : 0, vertexZero,
                             call.stride, state_.vertexShader};
    const SentState::Arrays& last = sent_.arrays;
    if (!arrays.valid || !last.valid || arrays.vbo != last.vbo ||
        arrays.vertexZero != last.vertexZero || arrays.stride != last.stride ||
        arrays.fvf != last.fvf) {
        glBindBuffer(GL_ARRAY_BUFFER, arrays.vbo);
        SetupArrays(context.In(), layout, vertexZero, call.stride, screen);
        sent_.arrays = arrays;
    }
    bool specularFog = SpecularFog(layout);
    if (specularFog)
        SetupSpecularFog(context.In(), layout, call.cpuVertices, call.stride, lo, hi);
    if (!call.indexed) {
        BindElementBuffer(context.In(), 0);
        glDrawArrays(mode, GLint(call.firstVertex), GLsizei(count));
    } else {
        bool useIbo = call.indexStore && !layout.pretransformed;
        BindElementBuffer(context.In(), useIbo ? call.indexStore->GLBuffer(context.In()) : 0);
        const void* indices =
            useIbo ? reinterpret_cast<const void*>(call.iboOffset) : call.cpuIndices;
        glDrawRangeElements(mode, lo, hi - 1, GLsizei(count),
                            call.index32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, indices);
    }
    if (specularFog) {
        glDisableClientState(GL_FOG_COORD_ARRAY);
        sent_.arrays = {};
        ForgetRenderGroups(kFogGroup); // the fog settings of the render states come back
    }
    return D3D_OK;
}

void CDevice8::ForgetGLBuffer(GLuint buffer) {
    if (sent_.arrays.vbo == buffer)
        sent_.arrays = {};
    if (sent_.elementBuffer == buffer)
        sent_.elementBuffer = ~0u;
}

void CDevice8::BindElementBuffer(const InContext&, GLuint buffer) {
    if (sent_.elementBuffer != buffer)
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    sent_.elementBuffer = buffer;
}

// Without a table or (for transformed vertices) a vertex fog mode, Direct3D takes the fog
// factor from the specular colour's alpha: 255 no fog, 0 all fog.
bool CDevice8::SpecularFog(const VertexLayout& layout) const {
    const DWORD* rs = state_.renderStates;
    return rs[D3DRS_FOGENABLE] && layout.hasSpecular && rs[D3DRS_FOGTABLEMODE] == D3DFOG_NONE &&
           (rs[D3DRS_FOGVERTEXMODE] == D3DFOG_NONE || layout.pretransformed);
}

void CDevice8::SetupSpecularFog(const InContext&, const VertexLayout& layout,
                                const uint8_t* vertices, UINT stride, UINT lo, UINT hi) {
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
    DrawCall call(type, primitiveCount, store.Data(), stream.stride);
    call.cpuVertexBytes = store.Length();
    call.store = &store;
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
    DrawCall call(type, primitiveCount, vertices.Data() + base, stream.stride);
    call.cpuVertexBytes = vertices.Length() - base;
    call.vboOffset = base;
    call.store = &vertices;
    call.indexed = true;
    call.cpuIndices = indices.Data() + size_t(startIndex) * indexBytes;
    call.indexStore = &indices;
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
    HRESULT hr = Draw(DrawCall(type, primitiveCount, data, stride));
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
    DrawCall call(type, primitiveCount, vertexData, stride);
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
    // Buffers are never device-owned: plain references, no type check on this hot path.
    auto* impl = static_cast<CVertexBuffer8*>(buffer);
    if (impl)
        impl->AddRef();
    if (streams_[stream].buffer)
        streams_[stream].buffer->Release();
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
        impl->AddRef();
    if (indices_)
        indices_->Release();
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
// Drawing through a vertex shader

HRESULT CDevice8::DrawProgram(const InContext& in, const DrawCall& call) {
    auto shader = vertexShaders_.find(state_.vertexShader);
    GLenum mode = 0;
    if (shader == vertexShaders_.end() || !PrimitiveMode(call.type, mode))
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
    PrepareDraw(in, positionOnly);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_SECONDARY_COLOR_ARRAY);
    for (int stage = 0; stage < glTextureUnits_; ++stage) {
        glClientActiveTexture(GL_TEXTURE0 + stage);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    glClientActiveTexture(GL_TEXTURE0);
    sent_.texCoordArrays = 0;
    sent_.whiteColour = false;
    sent_.arrays = {};

    glEnable(GL_VERTEX_PROGRAM_ARB);
    ArbPrograms(in).bind(GL_VERTEX_PROGRAM_ARB, shader->second.program);
    if (constantsDirty_) {
        for (GLuint i = 0; i < 96; ++i)
            ArbPrograms(in).env4fv(GL_VERTEX_PROGRAM_ARB, i, vertexShaderConstants_[i]);
        constantsDirty_ = false;
    }
    const D3DVIEWPORT8& vp = state_.viewport;
    ArbPrograms(in).local4f(GL_VERTEX_PROGRAM_ARB, 0, 2.0f * kPixelCentreShift / float(vp.Width),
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
            glBindBuffer(GL_ARRAY_BUFFER, stream.buffer->Store().GLBuffer(in));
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
        BindElementBuffer(in, 0);
        glDrawArrays(mode, GLint(call.firstVertex), GLsizei(count));
    } else {
        BindElementBuffer(in, call.indexStore ? call.indexStore->GLBuffer(in) : 0);
        const void* indices =
            call.indexStore ? reinterpret_cast<const void*>(call.iboOffset) : call.cpuIndices;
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
