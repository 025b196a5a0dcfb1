// A Direct3D-8-style API of our own, rendered with OpenGL (libd3d8gl.so). The interfaces keep
// Direct3D 8's methods, arguments and results; objects are reference counted: every resource
// holds a reference on its device, so the count that the device's Release returns is the number
// of references still held on it (by the caller and by live resources).
//
// What OpenGL's fixed-function pipeline cannot do the way Direct3D 8 does, and so is not offered
// or only approximated: volume textures, palettes, pixel shaders and ProcessVertices are refused;
// a light's Range switches the light off only for draws wholly beyond it; spot lights map Phi and
// Falloff onto GL's cut-off and exponent; fog distances are taken per pixel; PREMODULATE is taken
// as MODULATE, the bump operations pass the current colour on, the SPECULAR and TEMP arguments read
// the diffuse and the current colour; vertex blending (up to four world matrices, not indexed) is
// done by the layer on the processor.
#pragma once

#include "D3D8Caps.h"
#include "D3D8Types.h"

#if defined(D3D8GL_BUILDING)
// Keeps a symbol exported even when the library is compiled with hidden visibility. Programs that
// include the header without D3D8GL_BUILDING get an empty macro.
#define D3D8GL_API __attribute__((visibility("default")))
#else
#define D3D8GL_API
#endif

// Declared ahead because the interfaces name one another in their arguments; the device, for
// instance, takes pointers to textures and buffers that are defined further down.
struct IDirect3D8;
struct IDirect3DDevice8;
struct IDirect3DResource8;
struct IDirect3DBaseTexture8;
struct IDirect3DTexture8;
struct IDirect3DCubeTexture8;
struct IDirect3DVolumeTexture8;
struct IDirect3DSurface8;
struct IDirect3DVertexBuffer8;
struct IDirect3DIndexBuffer8;
struct IDirect3DSwapChain8;

// Interface ids for QueryInterface.
inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// An inline constant is one object for the whole program, with the linkage that a const IID&
// template parameter needs. QueryInterfaceOf and CBaseTexture8 take ids that way.
inline constexpr IID IID_IDirect3D8 = {
    0x1dd9e8da, 0x1c77, 0x4d40, {0xb0, 0xcf, 0x98, 0xfe, 0xfd, 0xff, 0x95, 0x12}};
inline constexpr IID IID_IDirect3DDevice8 = {
    0x7385e5df, 0x8fe8, 0x41d5, {0x86, 0xb6, 0xd7, 0xb4, 0x85, 0x47, 0xb6, 0xcf}};
inline constexpr IID IID_IDirect3DResource8 = {
    0x1b36bb7b, 0x09b7, 0x410a, {0xb4, 0x45, 0x7d, 0x14, 0x30, 0xd7, 0xb3, 0x3f}};
inline constexpr IID IID_IDirect3DBaseTexture8 = {
    0xb4211cfa, 0x51b9, 0x4a9f, {0xab, 0x78, 0xdb, 0x99, 0xb2, 0xbb, 0x67, 0x8e}};
inline constexpr IID IID_IDirect3DTexture8 = {
    0xe4cdd575, 0x2866, 0x4f01, {0xb1, 0x2e, 0x7e, 0xec, 0xe1, 0xec, 0x93, 0x58}};
inline constexpr IID IID_IDirect3DCubeTexture8 = {
    0x3ee5b968, 0x2aca, 0x4c34, {0x8b, 0xb5, 0x7e, 0x0c, 0x3d, 0x19, 0xb7, 0x50}};
inline constexpr IID IID_IDirect3DSurface8 = {
    0xb96eebca, 0xb326, 0x4ea5, {0x88, 0x2f, 0x2f, 0xf5, 0xba, 0xe0, 0x21, 0xdd}};
inline constexpr IID IID_IDirect3DVertexBuffer8 = {
    0x8aeeeac7, 0xd6fd, 0x4ba3, {0xb4, 0xfa, 0xbf, 0x38, 0x3e, 0x60, 0x7a, 0xd8}};
inline constexpr IID IID_IDirect3DIndexBuffer8 = {
    0x0e689c9a, 0x053d, 0x44a0, {0x9d, 0x92, 0xdb, 0x0e, 0x3d, 0x75, 0x0f, 0x86}};
inline constexpr IID IID_IDirect3DSwapChain8 = {
    0x928c088b, 0x76b9, 0x4c6b, {0xa5, 0x36, 0xa5, 0x90, 0x85, 0x38, 0x76, 0xcd}};

// Virtual methods are called by their position in the declaration, here and in the interfaces
// derived from this one. Adding, removing or reordering a method breaks programs built against the
// earlier order until they are compiled again.
struct IUnknown {
    // Success adds a reference that the caller must release. QueryInterfaceOf answers an unknown
    // id with E_NOINTERFACE and a null result, and a null object pointer with E_POINTER.
    virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    // Returns the count that remains. A pointer must not be used after the caller has given up its
    // last reference.
    virtual ULONG Release() = 0;

protected:
    // Protected and not virtual, so that a caller cannot delete an object through an interface
    // pointer and has to use Release. The other interfaces repeat the pattern for the same reason.
    ~IUnknown() = default;
};

// Answers questions about the adapter before a device exists and then creates one. The Check
// methods judge combinations of formats, so a program asks them before it picks its presentation
// parameters.
struct IDirect3D8 : IUnknown {
    virtual HRESULT RegisterSoftwareDevice(void* initializeFunction) = 0;
    virtual UINT GetAdapterCount() = 0;
    virtual HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags,
                                         D3DADAPTER_IDENTIFIER8* identifier) = 0;
    // Gives the bound for the mode index of EnumAdapterModes: with a count of 3, the valid indices
    // are 0 to 2.
    virtual UINT GetAdapterModeCount(UINT adapter) = 0;
    virtual HRESULT EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* displayMode) = 0;
    virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) = 0;
    virtual HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE checkType, D3DFORMAT displayFormat,
                                    D3DFORMAT backBufferFormat, BOOL windowed) = 0;
    // The answer holds for the whole combination. A format accepted for a plain texture may still
    // be refused with D3DUSAGE_RENDERTARGET or for another resource type.
    virtual HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                      DWORD usage, D3DRESOURCETYPE resourceType,
                                      D3DFORMAT checkFormat) = 0;
    virtual HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE deviceType,
                                               D3DFORMAT surfaceFormat, BOOL windowed,
                                               D3DMULTISAMPLE_TYPE multiSampleType) = 0;
    // Judges the pair of colour and depth formats. That each one is available by itself is a
    // separate question for CheckDeviceFormat.
    virtual HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE deviceType,
                                           D3DFORMAT adapterFormat, D3DFORMAT renderTargetFormat,
                                           D3DFORMAT depthStencilFormat) = 0;
    virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS8* caps) = 0;
    // The presentation parameters are not const, so the call may write to them. A caller that
    // reuses the structure should read it again afterwards and not assume its old values.
    virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow,
                                 DWORD behaviorFlags, D3DPRESENT_PARAMETERS* presentationParameters,
                                 IDirect3DDevice8** returnedDevice) = 0;

protected:
    ~IDirect3D8() = default;
};

// Works as a state machine: the draw methods name little more than a primitive type and a range,
// while transforms, textures, streams, shaders and render states come from the latest Set calls. A
// state left over from one draw therefore affects the next.
struct IDirect3DDevice8 : IUnknown {
    // Following Direct3D 8, D3DERR_DEVICELOST means wait and ask again, while
    // D3DERR_DEVICENOTRESET means that Reset may now be called.
    virtual HRESULT TestCooperativeLevel() = 0;
    virtual UINT GetAvailableTextureMem() = 0;
    virtual HRESULT ResourceManagerDiscardBytes(DWORD bytes) = 0;
    // Methods that return an interface through a double pointer add a reference for the caller, by
    // COM's rule. A missing Release then shows up in the count that the device's own Release
    // returns.
    virtual HRESULT GetDirect3D(IDirect3D8** direct3d) = 0;
    virtual HRESULT GetDeviceCaps(D3DCAPS8* caps) = 0;
    virtual HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) = 0;
    virtual HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) = 0;
    virtual HRESULT SetCursorProperties(UINT xHotSpot, UINT yHotSpot,
                                        IDirect3DSurface8* cursorBitmap) = 0;
    virtual void SetCursorPosition(int x, int y, DWORD flags) = 0;
    virtual BOOL ShowCursor(BOOL show) = 0;
    // The new chain is a CSwapChain8 with its own back buffer but the same device, so textures and
    // buffers can be used for both windows.
    virtual HRESULT CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* presentationParameters,
                                              IDirect3DSwapChain8** swapChain) = 0;
    // Direct3D 8 expects the caller to release its D3DPOOL_DEFAULT resources first and to set its
    // device state again afterwards.
    virtual HRESULT Reset(D3DPRESENT_PARAMETERS* presentationParameters) = 0;
    virtual HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                            const RGNDATA* dirtyRegion) = 0;
    virtual HRESULT GetBackBuffer(UINT backBuffer, D3DBACKBUFFER_TYPE type,
                                  IDirect3DSurface8** surface) = 0;
    virtual HRESULT GetRasterStatus(D3DRASTER_STATUS* rasterStatus) = 0;
    // Returns nothing, so a caller cannot learn here whether the ramp took effect.
    virtual void SetGammaRamp(DWORD flags, const D3DGAMMARAMP* ramp) = 0;
    virtual void GetGammaRamp(D3DGAMMARAMP* ramp) = 0;
    // In Direct3D 8, 0 levels asks for the full chain. For 256 x 64 that is 9 levels, as
    // FullChainLength counts them.
    virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage,
                                  D3DFORMAT format, D3DPOOL pool, IDirect3DTexture8** texture) = 0;
    virtual HRESULT CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels,
                                        DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DVolumeTexture8** volumeTexture) = 0;
    // One edge length serves both sides of all six faces, so a cube with 4 levels holds 24
    // surfaces.
    virtual HRESULT CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format,
                                      D3DPOOL pool, IDirect3DCubeTexture8** cubeTexture) = 0;
    // The length is in bytes, not vertices: 100 vertices of 32 bytes need 3200. An fvf of 0
    // describes a buffer whose layout comes from a shader declaration.
    virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer8** vertexBuffer) = 0;
    // The length is in bytes here too: 36 indices take 72 bytes as D3DFMT_INDEX16 and 144 as
    // D3DFMT_INDEX32.
    virtual HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DIndexBuffer8** indexBuffer) = 0;
    virtual HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format,
                                       D3DMULTISAMPLE_TYPE multiSample, BOOL lockable,
                                       IDirect3DSurface8** surface) = 0;
    virtual HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                              D3DMULTISAMPLE_TYPE multiSample,
                                              IDirect3DSurface8** surface) = 0;
    virtual HRESULT CreateImageSurface(UINT width, UINT height, D3DFORMAT format,
                                       IDirect3DSurface8** surface) = 0;
    // Copies without stretching or converting formats. Null rectangles mean the whole source, and
    // null points keep each rectangle's position. A rectangle from (0, 0) to (16, 16) with the
    // point (32, 8) fills (32, 8) to (48, 24).
    virtual HRESULT CopyRects(IDirect3DSurface8* sourceSurface, const RECT* sourceRects,
                              UINT rectCount, IDirect3DSurface8* destinationSurface,
                              const POINT* destPoints) = 0;
    // In Direct3D 8 the source lives in D3DPOOL_SYSTEMMEM and the destination in D3DPOOL_DEFAULT.
    virtual HRESULT UpdateTexture(IDirect3DBaseTexture8* sourceTexture,
                                  IDirect3DBaseTexture8* destinationTexture) = 0;
    virtual HRESULT GetFrontBuffer(IDirect3DSurface8* destSurface) = 0;
    // The two nulls differ in Direct3D 8: a null renderTarget keeps the current colour target, but
    // a null newZStencil leaves the device without a depth buffer. The viewport also goes back to
    // the full target, so set a custom one after this call.
    virtual HRESULT SetRenderTarget(IDirect3DSurface8* renderTarget,
                                    IDirect3DSurface8* newZStencil) = 0;
    virtual HRESULT GetRenderTarget(IDirect3DSurface8** renderTarget) = 0;
    virtual HRESULT GetDepthStencilSurface(IDirect3DSurface8** zStencilSurface) = 0;
    // Scenes do not nest; each BeginScene needs its EndScene before the next one starts.
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    // With a count of 0 and null rectangles the whole viewport is cleared. The flags choose among
    // colour, depth and stencil, and the value for a buffer that is not named is ignored.
    virtual HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                          DWORD stencil) = 0;
    // Direct3D matrices act on row vectors, so a combined matrix is written in the order world,
    // view, projection.
    virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
    virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) = 0;
    // Changes the stored matrix in place, so repeating the call accumulates, unlike SetTransform.
    virtual HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
    virtual HRESULT SetViewport(const D3DVIEWPORT8* viewport) = 0;
    virtual HRESULT GetViewport(D3DVIEWPORT8* viewport) = 0;
    virtual HRESULT SetMaterial(const D3DMATERIAL8* material) = 0;
    virtual HRESULT GetMaterial(D3DMATERIAL8* material) = 0;
    // Describes the light but does not switch it on; that takes LightEnable with the same index.
    virtual HRESULT SetLight(DWORD index, const D3DLIGHT8* light) = 0;
    virtual HRESULT GetLight(DWORD index, D3DLIGHT8* light) = 0;
    virtual HRESULT LightEnable(DWORD index, BOOL enable) = 0;
    virtual HRESULT GetLightEnable(DWORD index, BOOL* enable) = 0;
    // The plane is four floats a, b, c, d, and points with ax + by + cz + d >= 0 are kept. It
    // takes effect once its bit is set in D3DRS_CLIPPLANEENABLE: plane 2 needs the value 4.
    virtual HRESULT SetClipPlane(DWORD index, const float* plane) = 0;
    virtual HRESULT GetClipPlane(DWORD index, float* plane) = 0;
    // States that hold a float, such as D3DRS_FOGSTART, take its bit pattern and not a converted
    // number: 1.0f is passed as 0x3F800000, not as 1.
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
    // Until EndStateBlock, Set calls are recorded into the block instead of changing the device.
    // The token that EndStateBlock returns stays valid until DeleteStateBlock.
    virtual HRESULT BeginStateBlock() = 0;
    virtual HRESULT EndStateBlock(DWORD* token) = 0;
    virtual HRESULT ApplyStateBlock(DWORD token) = 0;
    // Refreshes the values of the states that the block already holds; it does not add further
    // states to it.
    virtual HRESULT CaptureStateBlock(DWORD token) = 0;
    virtual HRESULT DeleteStateBlock(DWORD token) = 0;
    // Makes a block from the current state in one step, with the type choosing which group of
    // states it covers.
    virtual HRESULT CreateStateBlock(D3DSTATEBLOCKTYPE type, DWORD* token) = 0;
    virtual HRESULT SetClipStatus(const D3DCLIPSTATUS8* clipStatus) = 0;
    virtual HRESULT GetClipStatus(D3DCLIPSTATUS8* clipStatus) = 0;
    virtual HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) = 0;
    // Null unbinds the stage. BindingOf turns that into texture 0 on GL_TEXTURE_2D.
    virtual HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) = 0;
    virtual HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                         DWORD* value) = 0;
    // As with render states, a float such as D3DTSS_MIPMAPLODBIAS travels as its bit pattern in
    // the DWORD.
    virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                         DWORD value) = 0;
    virtual HRESULT ValidateDevice(DWORD* numPasses) = 0;
    virtual HRESULT GetInfo(DWORD devInfoId, void* devInfoStruct, DWORD devInfoStructSize) = 0;
    virtual HRESULT SetPaletteEntries(UINT paletteNumber, const PALETTEENTRY* entries) = 0;
    virtual HRESULT GetPaletteEntries(UINT paletteNumber, PALETTEENTRY* entries) = 0;
    virtual HRESULT SetCurrentTexturePalette(UINT paletteNumber) = 0;
    virtual HRESULT GetCurrentTexturePalette(UINT* paletteNumber) = 0;
    // Counts primitives, not vertices: 10 triangles read 30 vertices as a list but 12 as a strip
    // or fan.
    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex,
                                  UINT primitiveCount) = 0;
    // The minIndex and numVertices pair states which vertices the indices reach, before the base
    // from SetIndices is added. With a base of 100, a minIndex of 5 and 20 vertices, the range is
    // 105 to 124.
    virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE primitiveType, UINT minIndex,
                                         UINT numVertices, UINT startIndex,
                                         UINT primitiveCount) = 0;
    // Reads vertices from the caller's memory instead of a buffer. Direct3D 8 leaves stream 0
    // unset afterwards, so bind it again before the next DrawPrimitive.
    virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT primitiveCount,
                                    const void* vertexStreamZeroData,
                                    UINT vertexStreamZeroStride) = 0;
    // Besides stream 0, Direct3D 8 also clears the index buffer binding here, so both need setting
    // again.
    virtual HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT minVertexIndex,
                                           UINT numVertexIndices, UINT primitiveCount,
                                           const void* indexData, D3DFORMAT indexDataFormat,
                                           const void* vertexStreamZeroData,
                                           UINT vertexStreamZeroStride) = 0;
    virtual HRESULT ProcessVertices(UINT srcStartIndex, UINT destIndex, UINT vertexCount,
                                    IDirect3DVertexBuffer8* destBuffer, DWORD flags) = 0;
    // A handle below 0x10000 with bit 0 clear is an FVF code; created shaders have bit 0 set.
    virtual HRESULT CreateVertexShader(const DWORD* declaration, const DWORD* function,
                                       DWORD* handle, DWORD usage) = 0;
    // Takes an FVF code or a created handle through the same argument. D3DFVF_XYZ | D3DFVF_NORMAL
    // is 0x012, whose bit 0 is clear, so it selects a fixed-function layout.
    virtual HRESULT SetVertexShader(DWORD handle) = 0;
    virtual HRESULT GetVertexShader(DWORD* handle) = 0;
    virtual HRESULT DeleteVertexShader(DWORD handle) = 0;
    // Counts registers of four floats, not bytes or floats: a 4 x 4 matrix takes 4 registers,
    // which is 64 bytes.
    virtual HRESULT SetVertexShaderConstant(DWORD registerIndex, const void* constantData,
                                            DWORD constantCount) = 0;
    virtual HRESULT GetVertexShaderConstant(DWORD registerIndex, void* constantData,
                                            DWORD constantCount) = 0;
    // The size is in bytes and goes both ways. Null data asks for the size needed, so a caller
    // usually calls twice.
    virtual HRESULT GetVertexShaderDeclaration(DWORD handle, void* data, DWORD* sizeOfData) = 0;
    virtual HRESULT GetVertexShaderFunction(DWORD handle, void* data, DWORD* sizeOfData) = 0;
    // The stride is the distance in bytes between vertices and should match the layout that the
    // current vertex shader or FVF code describes.
    virtual HRESULT SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer8* streamData,
                                    UINT stride) = 0;
    virtual HRESULT GetStreamSource(UINT streamNumber, IDirect3DVertexBuffer8** streamData,
                                    UINT* stride) = 0;
    // The base belongs to this binding and not to the draw call: with a base of 100, an index of 5
    // reads vertex 105.
    virtual HRESULT SetIndices(IDirect3DIndexBuffer8* indexData, UINT baseVertexIndex) = 0;
    virtual HRESULT GetIndices(IDirect3DIndexBuffer8** indexData, UINT* baseVertexIndex) = 0;
    virtual HRESULT CreatePixelShader(const DWORD* function, DWORD* handle) = 0;
    virtual HRESULT SetPixelShader(DWORD handle) = 0;
    virtual HRESULT GetPixelShader(DWORD* handle) = 0;
    virtual HRESULT DeletePixelShader(DWORD handle) = 0;
    virtual HRESULT SetPixelShaderConstant(DWORD registerIndex, const void* constantData,
                                           DWORD constantCount) = 0;
    virtual HRESULT GetPixelShaderConstant(DWORD registerIndex, void* constantData,
                                           DWORD constantCount) = 0;
    virtual HRESULT GetPixelShaderFunction(DWORD handle, void* data, DWORD* sizeOfData) = 0;

protected:
    ~IDirect3DDevice8() = default;
};

struct IDirect3DSwapChain8 : IUnknown {
    // CSwapChain8 passes destWindowOverride on to the device and ignores the rectangles and the
    // dirty region.
    virtual HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                            const RGNDATA* dirtyRegion) = 0;
    // CSwapChain8 has one buffer, so an index other than 0 or a type other than
    // D3DBACKBUFFER_TYPE_MONO gives D3DERR_INVALIDCALL.
    virtual HRESULT GetBackBuffer(UINT backBuffer, D3DBACKBUFFER_TYPE type,
                                  IDirect3DSurface8** surface) = 0;

protected:
    ~IDirect3DSwapChain8() = default;
};

struct IDirect3DResource8 : IUnknown {
    virtual HRESULT GetDevice(IDirect3DDevice8** device) = 0;
    // With D3DSPD_IUNKNOWN in the flags, the data is an interface pointer that the resource holds
    // a reference on. Otherwise the bytes are copied.
    virtual HRESULT SetPrivateData(REFGUID guid, const void* data, DWORD sizeOfData,
                                   DWORD flags) = 0;
    virtual HRESULT GetPrivateData(REFGUID guid, void* data, DWORD* sizeOfData) = 0;
    virtual HRESULT FreePrivateData(REFGUID guid) = 0;
    // Returns the previous priority and not an HRESULT, so D3D_OK is not a meaningful comparison.
    virtual DWORD SetPriority(DWORD priorityNew) = 0;
    virtual DWORD GetPriority() = 0;
    virtual void PreLoad() = 0;
    // BindingOf picks its static_cast by this value, so a class must return the type that matches
    // its real interface.
    virtual D3DRESOURCETYPE GetType() = 0;

protected:
    ~IDirect3DResource8() = default;
};

struct IDirect3DBaseTexture8 : IDirect3DResource8 {
    // Returns the previous LOD. TextureLevels clamps a value beyond the chain to the last level,
    // so GetLOD may report less than was asked for.
    virtual DWORD SetLOD(DWORD lodNew) = 0;
    virtual DWORD GetLOD() = 0;
    virtual DWORD GetLevelCount() = 0;

protected:
    ~IDirect3DBaseTexture8() = default;
};

struct IDirect3DTexture8 : IDirect3DBaseTexture8 {
    virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
    // The surface shares the texture's reference count, so holding a level keeps the whole texture
    // alive.
    virtual HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** surfaceLevel) = 0;
    // A null rectangle locks the whole level. Each level is locked by itself and needs its own
    // UnlockRect, which sends the changes to GL.
    virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect,
                             DWORD flags) = 0;
    virtual HRESULT UnlockRect(UINT level) = 0;
    // CTexture8 accepts the call and does nothing with the rectangle.
    virtual HRESULT AddDirtyRect(const RECT* dirtyRect) = 0;

protected:
    ~IDirect3DTexture8() = default;
};

struct IDirect3DCubeTexture8 : IDirect3DBaseTexture8 {
    virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
    // The face value serves directly as an index from 0 to 5, in the order +X, -X, +Y, -Y, +Z, -Z
    // that GL's cube targets share.
    virtual HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES faceType, UINT level,
                                      IDirect3DSurface8** cubeMapSurface) = 0;
    virtual HRESULT LockRect(D3DCUBEMAP_FACES faceType, UINT level, D3DLOCKED_RECT* lockedRect,
                             const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect(D3DCUBEMAP_FACES faceType, UINT level) = 0;
    virtual HRESULT AddDirtyRect(D3DCUBEMAP_FACES faceType, const RECT* dirtyRect) = 0;

protected:
    ~IDirect3DCubeTexture8() = default;
};

// Volume textures are not offered; CreateVolumeTexture answers D3DERR_NOTAVAILABLE.
struct IDirect3DVolumeTexture8 : IDirect3DBaseTexture8 {
protected:
    ~IDirect3DVolumeTexture8() = default;
};

// A surface's references are its container's when it has one (a texture level, a swap chain's
// back buffer, the device's own depth buffer); GetContainer names that container.
struct IDirect3DSurface8 : IUnknown {
    // Surfaces do not derive from IDirect3DResource8 in Direct3D 8, so these four methods are
    // declared again, and a surface cannot be passed where a resource is expected.
    virtual HRESULT GetDevice(IDirect3DDevice8** device) = 0;
    virtual HRESULT SetPrivateData(REFGUID guid, const void* data, DWORD sizeOfData,
                                   DWORD flags) = 0;
    virtual HRESULT GetPrivateData(REFGUID guid, void* data, DWORD* sizeOfData) = 0;
    virtual HRESULT FreePrivateData(REFGUID guid) = 0;
    virtual HRESULT GetContainer(REFIID riid, void** container) = 0;
    virtual HRESULT GetDesc(D3DSURFACE_DESC* desc) = 0;
    // Step from row to row by the returned Pitch, which need not equal the width times the pixel
    // size. For block-compressed formats it spans a row of blocks.
    virtual HRESULT LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect() = 0;

protected:
    ~IDirect3DSurface8() = default;
};

struct IDirect3DVertexBuffer8 : IDirect3DResource8 {
    // Offset and size are in bytes, and 0 for both locks the whole buffer. The pointer is valid
    // until Unlock.
    virtual HRESULT Lock(UINT offsetToLock, UINT sizeToLock, BYTE** data, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) = 0;

protected:
    ~IDirect3DVertexBuffer8() = default;
};

struct IDirect3DIndexBuffer8 : IDirect3DResource8 {
    virtual HRESULT Lock(UINT offsetToLock, UINT sizeToLock, BYTE** data, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) = 0;

protected:
    ~IDirect3DIndexBuffer8() = default;
};

// These are plain pointer aliases and do no reference counting. Writing const before one makes the
// pointer constant, not the object it points to.
typedef IDirect3D8* LPDIRECT3D8;
typedef IDirect3DDevice8* LPDIRECT3DDEVICE8;
typedef IDirect3DTexture8* LPDIRECT3DTEXTURE8;
typedef IDirect3DCubeTexture8* LPDIRECT3DCUBETEXTURE8;
typedef IDirect3DSurface8* LPDIRECT3DSURFACE8;
typedef IDirect3DVertexBuffer8* LPDIRECT3DVERTEXBUFFER8;
typedef IDirect3DIndexBuffer8* LPDIRECT3DINDEXBUFFER8;
typedef IDirect3DSwapChain8* LPDIRECT3DSWAPCHAIN8;
typedef IDirect3DBaseTexture8* LPDIRECT3DBASETEXTURE8;

extern "C" {
// The entry point: a Direct3D object with one adapter, or NULL for another SDK version or when no
// OpenGL context can be made.
D3D8GL_API IDirect3D8* Direct3DCreate8(UINT sdkVersion);
}
