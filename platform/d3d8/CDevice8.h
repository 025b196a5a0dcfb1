// The device: Direct3D 8's state machine over one OpenGL context. State setters only store
// values and mark them changed; a draw call brings the GL state up to date first.
#pragma once

#include "CSurface8.h"
#include "CSwapChain8.h"
#include "CTexture8.h"
#include "D3D8.h"
#include "DeviceState.h"
#include "GLContext.h"
#include "TextureCombiner.h"
#include "VertexLayout.h"
#include "VertexShader.h"

#include <GL/gl.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <vector>

namespace d3d8gl {

class CDirect3D8;
class CVertexBuffer8;
class CIndexBuffer8;
class BufferStore;

// A texture level attached to a framebuffer.
struct AttachedLevel {
    GLuint texture = 0;
    GLenum target = 0;
    GLint level = 0;
};

class CDevice8 final : public IDirect3DDevice8, private GLStateKeeper {
public:
    static HRESULT Create(CDirect3D8* d3d, UINT adapter, D3DDEVTYPE type, HWND focusWindow,
                          DWORD behaviorFlags, D3DPRESENT_PARAMETERS* params,
                          IDirect3DDevice8** device);
    ~CDevice8();
    // The largest back buffer or render target one creation may ask for, far above what the
    // game needs.
    static constexpr UINT kMaxTargetSize = 8192;

    // IUnknown
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // Device life, reset and swap chains (CDevice8.cpp), presentation and reading targets back
    // (CDevice8Present.cpp), creating resources (CDevice8Resources.cpp), render targets, scene
    // and clear (CDevice8Targets.cpp)
    HRESULT TestCooperativeLevel() override;
    UINT GetAvailableTextureMem() override;
    HRESULT ResourceManagerDiscardBytes(DWORD) override { return D3D_OK; }
    HRESULT GetDirect3D(IDirect3D8** direct3d) override;
    HRESULT GetDeviceCaps(D3DCAPS8* caps) override;
    HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) override;
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) override;
    HRESULT SetCursorProperties(UINT, UINT, IDirect3DSurface8*) override { return D3D_OK; }
    void SetCursorPosition(int, int, DWORD) override {}
    BOOL ShowCursor(BOOL show) override;
    HRESULT CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* params,
                                      IDirect3DSwapChain8** swapChain) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* params) override;
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                    const RGNDATA* dirtyRegion) override;
    HRESULT GetBackBuffer(UINT backBuffer, D3DBACKBUFFER_TYPE type,
                          IDirect3DSurface8** surface) override;
    HRESULT GetRasterStatus(D3DRASTER_STATUS* status) override;
    void SetGammaRamp(DWORD, const D3DGAMMARAMP*) override {}
    void GetGammaRamp(D3DGAMMARAMP* ramp) override;
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                          D3DPOOL pool, IDirect3DTexture8** texture) override;
    HRESULT CreateVolumeTexture(UINT, UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL,
                                IDirect3DVolumeTexture8** volumeTexture) override;
    HRESULT CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format,
                              D3DPOOL pool, IDirect3DCubeTexture8** cubeTexture) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer8** vertexBuffer) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer8** indexBuffer) override;
    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format,
                               D3DMULTISAMPLE_TYPE multiSample, BOOL lockable,
                               IDirect3DSurface8** surface) override;
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                      D3DMULTISAMPLE_TYPE multiSample,
                                      IDirect3DSurface8** surface) override;
    HRESULT CreateImageSurface(UINT width, UINT height, D3DFORMAT format,
                               IDirect3DSurface8** surface) override;
    HRESULT CopyRects(IDirect3DSurface8* source, const RECT* sourceRects, UINT rectCount,
                      IDirect3DSurface8* destination, const POINT* destPoints) override;
    HRESULT UpdateTexture(IDirect3DBaseTexture8* source,
                          IDirect3DBaseTexture8* destination) override;
    HRESULT GetFrontBuffer(IDirect3DSurface8* destSurface) override;
    HRESULT SetRenderTarget(IDirect3DSurface8* renderTarget,
                            IDirect3DSurface8* newZStencil) override;
    HRESULT GetRenderTarget(IDirect3DSurface8** renderTarget) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface8** zStencilSurface) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                  DWORD stencil) override;

    // States (CDevice8States.cpp)
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT SetViewport(const D3DVIEWPORT8* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT8* viewport) override;
    HRESULT SetMaterial(const D3DMATERIAL8* material) override;
    HRESULT GetMaterial(D3DMATERIAL8* material) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT8* light) override;
    HRESULT GetLight(DWORD index, D3DLIGHT8* light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
    HRESULT SetClipPlane(DWORD index, const float* plane) override;
    HRESULT GetClipPlane(DWORD index, float* plane) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT BeginStateBlock() override;
    HRESULT EndStateBlock(DWORD* token) override;
    HRESULT ApplyStateBlock(DWORD token) override;
    HRESULT CaptureStateBlock(DWORD token) override;
    HRESULT DeleteStateBlock(DWORD token) override;
    HRESULT CreateStateBlock(D3DSTATEBLOCKTYPE type, DWORD* token) override;
    HRESULT SetClipStatus(const D3DCLIPSTATUS8* clipStatus) override;
    HRESULT GetClipStatus(D3DCLIPSTATUS8* clipStatus) override;
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT ValidateDevice(DWORD* numPasses) override;
    HRESULT GetInfo(DWORD, void*, DWORD) override { return S_FALSE; }
    HRESULT SetPaletteEntries(UINT, const PALETTEENTRY*) override { return D3DERR_INVALIDCALL; }
    HRESULT GetPaletteEntries(UINT, PALETTEENTRY*) override { return D3DERR_INVALIDCALL; }
    HRESULT SetCurrentTexturePalette(UINT) override { return D3DERR_INVALIDCALL; }
    HRESULT GetCurrentTexturePalette(UINT*) override { return D3DERR_INVALIDCALL; }

    // Drawing (CDevice8Draw.cpp), vertex shaders (CDevice8Shaders.cpp)
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices,
                                 UINT startIndex, UINT primitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* data,
                            UINT stride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex,
                                   UINT numVertexIndices, UINT primitiveCount,
                                   const void* indexData, D3DFORMAT indexFormat,
                                   const void* vertexData, UINT stride) override;
    HRESULT ProcessVertices(UINT, UINT, UINT, IDirect3DVertexBuffer8*, DWORD) override {
        return D3DERR_INVALIDCALL;
    }
    HRESULT CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle,
                               DWORD usage) override;
    HRESULT SetVertexShader(DWORD handle) override;
    HRESULT GetVertexShader(DWORD* handle) override;
    HRESULT DeleteVertexShader(DWORD handle) override;
    HRESULT SetVertexShaderConstant(DWORD registerIndex, const void* data, DWORD count) override;
    HRESULT GetVertexShaderConstant(DWORD registerIndex, void* data, DWORD count) override;
    HRESULT GetVertexShaderDeclaration(DWORD, void*, DWORD*) override;
    HRESULT GetVertexShaderFunction(DWORD, void*, DWORD*) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) override;
    HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer8** buffer, UINT* stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer8* indices, UINT baseVertexIndex) override;
    HRESULT GetIndices(IDirect3DIndexBuffer8** indices, UINT* baseVertexIndex) override;
    HRESULT CreatePixelShader(const DWORD*, DWORD*) override { return D3DERR_INVALIDCALL; }
    HRESULT SetPixelShader(DWORD handle) override;
    HRESULT GetPixelShader(DWORD* handle) override;
    HRESULT DeletePixelShader(DWORD) override { return D3DERR_INVALIDCALL; }
    HRESULT SetPixelShaderConstant(DWORD, const void*, DWORD) override { return D3D_OK; }
    HRESULT GetPixelShaderConstant(DWORD, void*, DWORD) override { return D3DERR_INVALIDCALL; }
    HRESULT GetPixelShaderFunction(DWORD, void*, DWORD*) override { return D3DERR_INVALIDCALL; }

    // Held by every entry point of the device and its resources while it touches GL; false
    // when the call must be refused. The call's name goes into the refusal's line.
    [[nodiscard]] ContextUse UseContext(const char* call) const {
        return ContextUse(*gl_, call, inScene_);
    }
    void TexturesChanged() { dirty_ |= kDirtyTextures; }
    // Video memory the device's textures and surfaces take, for GetAvailableTextureMem.
    void TrackVideoMemory(int64_t bytes) { videoMemoryUsed_ += bytes; }
    // Reads or writes a colour target's pixels as A8R8G8B8, top row first.
    // False when refused.
    bool ReadColorTarget(CSurface8* surface, uint32_t* pixels);
    bool WriteColorTarget(CSurface8* surface, const uint32_t* pixels);
    HRESULT PresentChain(CSwapChain8* chain, HWND destWindowOverride);
    // A GL texture is about to be deleted: the read framebuffer must not think it attached.
    void ForgetGLTexture(GLuint texture);
    // A GL buffer is about to be deleted: GL unbinds it from the arrays, so they must be set
    // up again, and its name may come back for another buffer.
    void ForgetGLBuffer(GLuint buffer);
    void LoseDevice();
    // Test hook: a device that blends fewer matrices without software vertex processing.
    void LimitBlendMatrices(DWORD matrices);
    // Direct3D 8 keeps its internal references to the device's own surfaces out of the count.
    static void BindingAddRef(IUnknown* object);
    static void BindingRelease(IUnknown* object);

private:
    enum Dirty : unsigned {
        kDirtyRenderStates = 1u << 0,
        kDirtyStages = 1u << 1,
        kDirtyTextures = 1u << 2,
        kDirtyTransforms = 1u << 3,
        kDirtyLights = 1u << 4,
        kDirtyMaterial = 1u << 5,
        kDirtyViewport = 1u << 6,
        kDirtyClipPlanes = 1u << 7,
        kDirtyTarget = 1u << 8,
        kDirtyProjection = 1u << 9,
        kDirtyAll = 0xFFFFFFFFu,
    };
    // Render states that GL takes together, sent together.
    enum RenderGroup : unsigned {
        kDepthGroup = 1u << 0,
        kCullGroup = 1u << 1,
        kRasterGroup = 1u << 2,
        kAlphaTestGroup = 1u << 3,
        kBlendGroup = 1u << 4,
        kFogGroup = 1u << 5,
        kStencilGroup = 1u << 6,
        kColorWriteGroup = 1u << 7,
        kBiasGroup = 1u << 8,
        kLightModelGroup = 1u << 9,
        kPointGroup = 1u << 10,
    };
    enum class LossState { Operational, Lost, NotReset };

    struct StreamBinding {
        CVertexBuffer8* buffer = nullptr;
        UINT stride = 0;
    };

    struct StateBlock {
        DeviceState values;
        bool renderStates[D3D8GL_RENDERSTATE_COUNT] = {};
        bool stageStates[kMaxStages][D3D8GL_STAGESTATE_COUNT] = {};
        bool transforms = false;
        bool material = false;
        bool lights = false;
        bool clipPlanes = false;
        bool viewport = false;
        bool vertexShader = false;
    };

    struct VertexShaderRecord {
        ShaderDeclaration declaration;
        std::vector<DWORD> function;
        GLuint program = 0;
    };

    CDevice8(CDirect3D8* d3d, GLContext* gl, UINT adapter, D3DDEVTYPE type, HWND focusWindow,
             DWORD behaviorFlags);
    HRESULT Initialize(const D3DPRESENT_PARAMETERS& params);
    void ResetStates();
    void CreateGLObjects(const InContext& in);
    // The state every context of the device starts from, and its framebuffers.
    void SetUpContext(const InContext& in);
    // The device's work moved to its other context: what the last draws sent is unknown there.
    void ContextChanged(const InContext& in) override;
    void ForgetSentState();
    // Points a slot at a surface under the device's internal reference.
    static void SetBinding(CSurface8*& slot, CSurface8* surface);
    void SetTargets(CSurface8* color, CSurface8* depth);
    // Around the creation of GL storage: whether GL ran out of memory making it.
    void ClearGLErrors(const InContext& in);
    bool OutOfVideoMemory(const InContext& in);
    // Makes an object with GL storage (make takes the call's InContext) under
    // ClearGLErrors/OutOfVideoMemory and hands it out, or releases it again and answers
    // D3DERR_OUTOFVIDEOMEMORY.
    template <class Interface, class Make>
    HRESULT HandOutCreated(const char* call, Interface** out, Make make);
    // A stand-alone render target or depth buffer with its own GL storage.
    HRESULT CreateOwnSurface(UINT width, UINT height, D3DFORMAT format,
                             D3DMULTISAMPLE_TYPE multiSample, DWORD usage, bool formatFits,
                             IDirect3DSurface8** surface);
    void BindDrawTarget(const InContext& in);
    HWND ChainWindow(CSwapChain8* chain, HWND destWindowOverride) const;
    StateBlock* FindStateBlock(DWORD token);
    // The parts of CreateStateBlock and CreateVertexShader that may run out of memory.
    HRESULT MakeStateBlock(D3DSTATEBLOCKTYPE type, DWORD& token);
    HRESULT MakeVertexShader(const DWORD* declaration, const DWORD* function, DWORD& handle);
    void CaptureInto(StateBlock& block);
    void ApplyBlock(const StateBlock& block);

    // Draw calls (CDevice8Draw.cpp)
    struct DrawCall;
    HRESULT Draw(const DrawCall& call);
    HRESULT DrawOrThrow(const DrawCall& call);
    HRESULT DrawProgram(const InContext& in, const DrawCall& call);
    bool CurrentLayout(VertexLayout& layout);
    bool IndexedRange(const DrawCall& call, UINT count, UINT& lo, UINT& hi) const;
    bool SpecularFog(const VertexLayout& layout) const;
    void SetupSpecularFog(const InContext& in, const VertexLayout& layout, const uint8_t* vertices,
                          UINT stride, UINT lo, UINT hi);

    // Vertex blending (CDevice8Blend.cpp)
    UINT BlendWeightsOf(const VertexLayout& layout) const; // 0: world matrix 0 alone
    bool BlendAllowed(UINT weights) const;
    // Vertices lo to hi moved into world space; the rest of each vertex as given.
    const uint8_t* BlendVertices(const VertexLayout& layout, const uint8_t* vertices, UINT stride,
                                 UINT lo, UINT hi, UINT weights);

    // Bringing GL's state up to date before a draw (CDevice8Pipeline.cpp)
    void PrepareDraw(const InContext& in, const VertexLayout& layout);
    void ApplyRenderStates(const InContext& in);
    bool RenderGroupChanged(unsigned group, std::initializer_list<D3DRENDERSTATETYPE> states);
    // GL's part of these groups was changed outside ApplyRenderStates: sent again at the next draw.
    void ForgetRenderGroups(unsigned groups) {
        sent_.renderGroups &= ~groups;
        dirty_ |= kDirtyRenderStates;
    }
    void ApplyFog(const InContext& in);
    bool ApplyLighting(const InContext& in, const VertexLayout& layout);
    void ApplyMaterial(const InContext& in, GLenum colorMaterialMode);
    void ApplyLights(const InContext& in);
    // Vertex 0 of a draw: in a buffer at base, or in the caller's memory.
    struct VertexSource {
        const BufferStore* store;
        size_t base;
        const uint8_t* vertices;
        UINT stride;
    };
    void LimitLightsToRange(const InContext& in, const VertexSource& source, UINT lo, UINT hi);
    void BindElementBuffer(const InContext& in, GLuint buffer);
    void ApplyClipPlanes(const InContext& in, bool pretransformed);
    void ApplyStage(const InContext& in, int stage);
    void ApplyTexGen(const InContext& in, DWORD generation);
    void ApplyTextureMatrices(const InContext& in, const VertexLayout& layout);
    void ApplySampler(const InContext& in, int stage);
    void ApplyProjection(const InContext& in, bool pretransformed);
    void ApplyModelView(const InContext& in, bool pretransformed);
    void ApplyViewport(const InContext& in, bool pretransformed);
    void SetupArrays(const InContext& in, const VertexLayout& layout, const uint8_t* vertexZero,
                     UINT stride, const float* screenPositions);
    bool StageActive(int stage) const;

    CDirect3D8* d3d_;
    std::unique_ptr<GLContext> gl_;
    ULONG refs_ = 1;
    D3DDEVICE_CREATION_PARAMETERS creation_{};
    D3DCAPS8 caps_{};
    CSwapChain8* implicitChain_ = nullptr;
    CSurface8* autoDepth_ = nullptr;
    CSurface8* renderTarget_ = nullptr;
    CSurface8* depthStencil_ = nullptr;
    LossState loss_ = LossState::Operational;
    bool inScene_ = false;
    bool targetAlpha_ = false; // the render target's format has alpha
    bool cursorShown_ = false;
    int64_t videoMemoryUsed_ = 0;

    DeviceState state_;
    unsigned dirty_ = kDirtyAll;
    bool stageDirty_[kMaxStages] = {};
    bool samplerDirty_[kMaxStages] = {};
    IDirect3DBaseTexture8* textures_[kMaxStages] = {};
    StreamBinding streams_[16];
    CIndexBuffer8* indices_ = nullptr;
    UINT baseVertexIndex_ = 0;
    float vertexShaderConstants_[96][4] = {};
    bool constantsDirty_ = true;
    std::map<DWORD, VertexShaderRecord> vertexShaders_;
    DWORD nextShaderHandle_ = 0x10001;
    std::map<DWORD, std::unique_ptr<StateBlock>> stateBlocks_;
    DWORD nextStateBlock_ = 1;
    std::unique_ptr<StateBlock> recording_;

    // The framebuffers of the context the device draws in, and of its other one (0 until it
    // has drawn there): framebuffers belong to one context.
    GLuint drawFbo_ = 0;
    AttachedLevel readAttached_;
    GLuint readFbo_ = 0;
    GLuint otherDrawFbo_ = 0, otherReadFbo_ = 0;
    GLuint whiteTexture_ = 0;
    GLuint samplers_[kMaxStages] = {};
    int glTextureUnits_ = 1;
    bool hasModulateAdd_ = false; // GL_ATI_texture_env_combine3
    bool hasFogDistance_ = false; // GL_NV_fog_distance
    bool hasAnisotropy_ = false;  // GL_EXT_texture_filter_anisotropic
    GLenum colorMaterialMode_ = 0;
    int lastPretransformed_ = -1;
    std::vector<float> clipPositions_;
    std::vector<float> fogCoordinates_;
    std::vector<uint8_t> blended_;
    struct RangedLight {
        int glIndex;
        D3DVECTOR position;
        float range;
    };
    std::vector<RangedLight> rangedLights_;
    unsigned enabledLights_ = 0; // GL lights set up for the enabled lights
    unsigned litLights_ = 0;     // of those, the ones switched on for the current draw
    bool lightingOn_ = false;
    // What a texture unit holds, as the last ApplyStage sent it.
    struct SentStage {
        bool known = false; // false: nothing below can be relied on
        bool active = false;
        TextureBinding binding{~0u, 0};
        Combiner color, alpha;
        DWORD factor = 0;
        DWORD generation = 0;
    };
    // What the last draws left in GL that no device state marks dirty; sent again only when it
    // differs. Forgotten (all unknown) when the states are reset.
    struct SentState {
        // The render states of the groups GL holds (renderGroups) as they were sent.
        unsigned renderGroups = 0;
        DWORD renderStates[D3D8GL_RENDERSTATE_COUNT] = {};
        SentStage stages[kMaxStages];
        int colorSum = -1;
        unsigned identityTextureMatrices = 0; // stages whose GL texture matrix is the identity
        unsigned texCoordArrays = ~0u;        // units whose coordinate array may be enabled
        bool whiteColour = false;             // the current colour is opaque white
        int lighting = -1;
        GLuint elementBuffer = ~0u;
        // The vertex arrays as last pointed at, from a buffer or the caller's memory.
        struct Arrays {
            bool valid = false;
            GLuint vbo = 0;
            const uint8_t* vertexZero = nullptr;
            UINT stride = 0;
            DWORD fvf = 0;
        } arrays;
    };
    SentState sent_;
    // The last vertex format decoded: draws in a row nearly always share it.
    DWORD decodedFvf_ = ~0u;
    bool decodedValid_ = false;
    VertexLayout decodedLayout_;
};

} // namespace d3d8gl
