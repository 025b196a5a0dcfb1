/*
 * Stands between the code under test and a Direct3D 8 device. A call that is recorded first goes
 * through Record, which appends its name and its arguments, turned into plain numbers by Word, to
 * Calls, and is then forwarded to device_. The other device calls are forwarded without a trace,
 * and the device's results come back unchanged, so drawing goes on as it would without the
 * recorder. A test hands this object out in place of the device, runs the drawing code and then
 * reads Calls from front to back.
 */
#pragma once

// A device that passes every call on to a real one and writes down the calls that shape a draw
// (states, textures, material, streams, transforms, draws), so a test can check their order.
#include "D3D8.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

namespace torvane::test {

// Every pure virtual method of the interface has to be overridden for this class to be usable,
// which is why the plain forwards are here too. To record one more call, add a Record line with
// its arguments in parameter order before the forward.
class RecordingDevice final : public IDirect3DDevice8 {
public:
    // One recorded call. The arguments keep the order of the method's parameters, so
    // SetRenderState(D3DRS_LIGHTING, 0) becomes the name "SetRenderState" with {137, 0}.
    struct Call {
        std::string Name;
        std::vector<uintptr_t> Arguments;
        // Two calls are equal when the name and all arguments are. Pointers count by address, so
        // equal calls may still have passed different contents if the memory changed in between.
        bool operator==(const Call&) const = default;
    };

    // Takes no reference on the device: the caller must keep it alive for as long as the recorder
    // is used. It must not be null, as the forwards use it unchecked.
    explicit RecordingDevice(IDirect3DDevice8* device) : device_(device) {}

    // In the order the calls were made, oldest first. Nothing here empties it, so a test that is
    // interested in one stretch of drawing clears it before that stretch.
    std::vector<Call> Calls;

    // The object that comes back is the real device's, not the recorder. Calls made through it
    // don't reach Calls.
    HRESULT QueryInterface(REFIID riid, void** object) override {
        return device_->QueryInterface(riid, object);
    }
    // The recorder lives on the test's stack; references are the real device's business.
    ULONG AddRef() override { return 1; }
    // The answer is 1 however often this is called, so code that releases until the count reaches
    // zero would not end with this object.
    ULONG Release() override { return 1; }

    HRESULT TestCooperativeLevel() override { return device_->TestCooperativeLevel(); }
    UINT GetAvailableTextureMem() override { return device_->GetAvailableTextureMem(); }
    HRESULT ResourceManagerDiscardBytes(DWORD bytes) override {
        return device_->ResourceManagerDiscardBytes(bytes);
    }
    // Objects reached this way belong to the real device and know nothing of the recorder.
    HRESULT GetDirect3D(IDirect3D8** direct3d) override { return device_->GetDirect3D(direct3d); }
    HRESULT GetDeviceCaps(D3DCAPS8* caps) override { return device_->GetDeviceCaps(caps); }
    HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) override { return device_->GetDisplayMode(mode); }
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) override {
        return device_->GetCreationParameters(parameters);
    }
    HRESULT SetCursorProperties(UINT xHotSpot, UINT yHotSpot,
                                IDirect3DSurface8* cursorBitmap) override {
        return device_->SetCursorProperties(xHotSpot, yHotSpot, cursorBitmap);
    }
    void SetCursorPosition(int x, int y, DWORD flags) override {
        device_->SetCursorPosition(x, y, flags);
    }
    BOOL ShowCursor(BOOL show) override { return device_->ShowCursor(show); }
    HRESULT CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* presentationParameters,
                                      IDirect3DSwapChain8** swapChain) override {
        return device_->CreateAdditionalSwapChain(presentationParameters, swapChain);
    }
    // A reset puts the real device's states back to their defaults, but the calls recorded before
    // it stay in Calls. States set earlier in the list may then no longer hold.
    HRESULT Reset(D3DPRESENT_PARAMETERS* presentationParameters) override {
        return device_->Reset(presentationParameters);
    }
    // Leaves no mark in Calls, so the list doesn't show where one frame ends and the next begins.
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                    const RGNDATA* dirtyRegion) override {
        return device_->Present(sourceRect, destRect, destWindowOverride, dirtyRegion);
    }
    HRESULT GetBackBuffer(UINT backBuffer, D3DBACKBUFFER_TYPE type,
                          IDirect3DSurface8** surface) override {
        return device_->GetBackBuffer(backBuffer, type, surface);
    }
    HRESULT GetRasterStatus(D3DRASTER_STATUS* rasterStatus) override {
        return device_->GetRasterStatus(rasterStatus);
    }
    void SetGammaRamp(DWORD flags, const D3DGAMMARAMP* ramp) override {
        device_->SetGammaRamp(flags, ramp);
    }
    void GetGammaRamp(D3DGAMMARAMP* ramp) override { device_->GetGammaRamp(ramp); }
    // The texture comes from the real device and can be handed to SetTexture as it is. The same
    // holds for the buffers and surfaces made below: none of them is wrapped, so the addresses in
    // Calls are those the caller holds.
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                          D3DPOOL pool, IDirect3DTexture8** texture) override {
        return device_->CreateTexture(width, height, levels, usage, format, pool, texture);
    }
    HRESULT CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage,
                                D3DFORMAT format, D3DPOOL pool,
                                IDirect3DVolumeTexture8** volumeTexture) override {
        return device_->CreateVolumeTexture(width, height, depth, levels, usage, format, pool,
                                            volumeTexture);
    }
    HRESULT CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format,
                              D3DPOOL pool, IDirect3DCubeTexture8** cubeTexture) override {
        return device_->CreateCubeTexture(edgeLength, levels, usage, format, pool, cubeTexture);
    }
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer8** vertexBuffer) override {
        return device_->CreateVertexBuffer(length, usage, fvf, pool, vertexBuffer);
    }
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer8** indexBuffer) override {
        return device_->CreateIndexBuffer(length, usage, format, pool, indexBuffer);
    }
    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format,
                               D3DMULTISAMPLE_TYPE multiSample, BOOL lockable,
                               IDirect3DSurface8** surface) override {
        return device_->CreateRenderTarget(width, height, format, multiSample, lockable, surface);
    }
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                      D3DMULTISAMPLE_TYPE multiSample,
                                      IDirect3DSurface8** surface) override {
        return device_->CreateDepthStencilSurface(width, height, format, multiSample, surface);
    }
    HRESULT CreateImageSurface(UINT width, UINT height, D3DFORMAT format,
                               IDirect3DSurface8** surface) override {
        return device_->CreateImageSurface(width, height, format, surface);
    }
    HRESULT CopyRects(IDirect3DSurface8* sourceSurface, const RECT* sourceRects, UINT rectCount,
                      IDirect3DSurface8* destinationSurface, const POINT* destPoints) override {
        return device_->CopyRects(sourceSurface, sourceRects, rectCount, destinationSurface,
                                  destPoints);
    }
    HRESULT UpdateTexture(IDirect3DBaseTexture8* sourceTexture,
                          IDirect3DBaseTexture8* destinationTexture) override {
        return device_->UpdateTexture(sourceTexture, destinationTexture);
    }
    HRESULT GetFrontBuffer(IDirect3DSurface8* destSurface) override {
        return device_->GetFrontBuffer(destSurface);
    }
    // Not recorded: a test can't tell from Calls which target a draw went to.
    HRESULT SetRenderTarget(IDirect3DSurface8* renderTarget,
                            IDirect3DSurface8* newZStencil) override {
        return device_->SetRenderTarget(renderTarget, newZStencil);
    }
    HRESULT GetRenderTarget(IDirect3DSurface8** renderTarget) override {
        return device_->GetRenderTarget(renderTarget);
    }
    HRESULT GetDepthStencilSurface(IDirect3DSurface8** zStencilSurface) override {
        return device_->GetDepthStencilSurface(zStencilSurface);
    }
    // Scene boundaries leave no entry either, so only the calls between them can be checked.
    HRESULT BeginScene() override { return device_->BeginScene(); }
    HRESULT EndScene() override { return device_->EndScene(); }
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                  DWORD stencil) override {
        return device_->Clear(count, rects, flags, color, z, stencil);
    }
    // The matrix is recorded by its address, not its sixteen values. A caller that refills one
    // matrix and sets it again gives two equal entries, though the real device got different
    // transforms.
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override {
        Record("SetTransform", {Word(state), Word(matrix)});
        return device_->SetTransform(state, matrix);
    }
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override {
        return device_->GetTransform(state, matrix);
    }
    // Changes a transform without an entry in Calls, unlike SetTransform.
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override {
        return device_->MultiplyTransform(state, matrix);
    }
    HRESULT SetViewport(const D3DVIEWPORT8* viewport) override {
        return device_->SetViewport(viewport);
    }
    HRESULT GetViewport(D3DVIEWPORT8* viewport) override { return device_->GetViewport(viewport); }
    // With materials kept in a table, the address tells which material was set. Its colours at
    // that moment are not in the record.
    HRESULT SetMaterial(const D3DMATERIAL8* material) override {
        Record("SetMaterial", {Word(material)});
        return device_->SetMaterial(material);
    }
    HRESULT GetMaterial(D3DMATERIAL8* material) override { return device_->GetMaterial(material); }
    // The index says which light is set, the address where its description lay. Setting a light
    // doesn't turn it on; that is LightEnable's entry.
    HRESULT SetLight(DWORD index, const D3DLIGHT8* light) override {
        Record("SetLight", {Word(index), Word(light)});
        return device_->SetLight(index, light);
    }
    HRESULT GetLight(DWORD index, D3DLIGHT8* light) override {
        return device_->GetLight(index, light);
    }
    // The flag is recorded as passed, so TRUE gives 1. A caller that uses another nonzero value
    // for true gives an entry that doesn't equal one with 1.
    HRESULT LightEnable(DWORD index, BOOL enable) override {
        Record("LightEnable", {Word(index), Word(enable)});
        return device_->LightEnable(index, enable);
    }
    HRESULT GetLightEnable(DWORD index, BOOL* enable) override {
        return device_->GetLightEnable(index, enable);
    }
    HRESULT SetClipPlane(DWORD index, const float* plane) override {
        return device_->SetClipPlane(index, plane);
    }
    HRESULT GetClipPlane(DWORD index, float* plane) override {
        return device_->GetClipPlane(index, plane);
    }
    // Recorded even when the state already has this value, so repeated settings show up as
    // repeated entries. States that take a float, such as the fog start, carry its bits in the
    // DWORD and are recorded as those bits.
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
        Record("SetRenderState", {Word(state), Word(value)});
        return device_->SetRenderState(state, value);
    }
    // Reads ask the real device, not Calls, so they also see changes made by calls that aren't
    // recorded. They change nothing in a draw and get no entry.
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override {
        return device_->GetRenderState(state, value);
    }
    // Until EndStateBlock the real device collects state changes in the block instead of applying
    // them. They still pass through the setters here, so they appear in Calls like ordinary ones.
    HRESULT BeginStateBlock() override { return device_->BeginStateBlock(); }
    HRESULT EndStateBlock(DWORD* token) override { return device_->EndStateBlock(token); }
    // One call can change many states at once, and Calls shows none of them. A test of drawing
    // code that uses state blocks can't work out the current states from the list alone.
    HRESULT ApplyStateBlock(DWORD token) override { return device_->ApplyStateBlock(token); }
    HRESULT CaptureStateBlock(DWORD token) override { return device_->CaptureStateBlock(token); }
    HRESULT DeleteStateBlock(DWORD token) override { return device_->DeleteStateBlock(token); }
    HRESULT CreateStateBlock(D3DSTATEBLOCKTYPE type, DWORD* token) override {
        return device_->CreateStateBlock(type, token);
    }
    HRESULT SetClipStatus(const D3DCLIPSTATUS8* clipStatus) override {
        return device_->SetClipStatus(clipStatus);
    }
    HRESULT GetClipStatus(D3DCLIPSTATUS8* clipStatus) override {
        return device_->GetClipStatus(clipStatus);
    }
    // The real device adds a reference to the texture it hands back, and the caller has to release
    // it; the recorder takes no part in that. GetStreamSource and GetIndices work the same way.
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) override {
        return device_->GetTexture(stage, texture);
    }
    // Taking a texture off a stage passes null, which is recorded as 0. A test can look for
    // {stage, 0} to see that a stage was cleared.
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) override {
        Record("SetTexture", {Word(stage), Word(texture)});
        return device_->SetTexture(stage, texture);
    }
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                 DWORD* value) override {
        return device_->GetTextureStageState(stage, type, value);
    }
    // The type comes between stage and value: setting D3DTSS_COLOROP to D3DTOP_MODULATE on stage 0
    // gives {0, 1, 4}.
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override {
        Record("SetTextureStageState", {Word(stage), Word(type), Word(value)});
        return device_->SetTextureStageState(stage, type, value);
    }
    HRESULT ValidateDevice(DWORD* numPasses) override { return device_->ValidateDevice(numPasses); }
    HRESULT GetInfo(DWORD devInfoId, void* devInfoStruct, DWORD devInfoStructSize) override {
        return device_->GetInfo(devInfoId, devInfoStruct, devInfoStructSize);
    }
    HRESULT SetPaletteEntries(UINT paletteNumber, const PALETTEENTRY* entries) override {
        return device_->SetPaletteEntries(paletteNumber, entries);
    }
    HRESULT GetPaletteEntries(UINT paletteNumber, PALETTEENTRY* entries) override {
        return device_->GetPaletteEntries(paletteNumber, entries);
    }
    HRESULT SetCurrentTexturePalette(UINT paletteNumber) override {
        return device_->SetCurrentTexturePalette(paletteNumber);
    }
    HRESULT GetCurrentTexturePalette(UINT* paletteNumber) override {
        return device_->GetCurrentTexturePalette(paletteNumber);
    }
    // The count is in primitives, not vertices: two triangles of a list from vertex 0 give {4, 0,
    // 2} and use six vertices. The states in force are those set by the entries before this one.
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex,
                          UINT primitiveCount) override {
        Record("DrawPrimitive", {Word(primitiveType), Word(startVertex), Word(primitiveCount)});
        return device_->DrawPrimitive(primitiveType, startVertex, primitiveCount);
    }
    // The smallest index and the vertex count describe the range of vertices used, counted from
    // the base vertex given to SetIndices. An entry can therefore only be read together with the
    // last SetIndices before it.
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE primitiveType, UINT minIndex, UINT numVertices,
                                 UINT startIndex, UINT primitiveCount) override {
        Record("DrawIndexedPrimitive", {Word(primitiveType), Word(minIndex), Word(numVertices),
                                        Word(startIndex), Word(primitiveCount)});
        return device_->DrawIndexedPrimitive(primitiveType, minIndex, numVertices, startIndex,
                                             primitiveCount);
    }
    // Forwarded without an entry, as is the indexed form below: draws from the caller's own memory
    // don't appear in Calls. In Direct3D 8 they also leave stream 0 unset afterwards, which no
    // SetStreamSource entry shows.
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT primitiveCount,
                            const void* vertexStreamZeroData,
                            UINT vertexStreamZeroStride) override {
        return device_->DrawPrimitiveUP(primitiveType, primitiveCount, vertexStreamZeroData,
                                        vertexStreamZeroStride);
    }
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT minVertexIndex,
                                   UINT numVertexIndices, UINT primitiveCount,
                                   const void* indexData, D3DFORMAT indexDataFormat,
                                   const void* vertexStreamZeroData,
                                   UINT vertexStreamZeroStride) override {
        return device_->DrawIndexedPrimitiveUP(primitiveType, minVertexIndex, numVertexIndices,
                                               primitiveCount, indexData, indexDataFormat,
                                               vertexStreamZeroData, vertexStreamZeroStride);
    }
    HRESULT ProcessVertices(UINT srcStartIndex, UINT destIndex, UINT vertexCount,
                            IDirect3DVertexBuffer8* destBuffer, DWORD flags) override {
        return device_->ProcessVertices(srcStartIndex, destIndex, vertexCount, destBuffer, flags);
    }
    HRESULT CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle,
                               DWORD usage) override {
        return device_->CreateVertexShader(declaration, function, handle, usage);
    }
    // In Direct3D 8 this takes either a shader handle or a vertex format code. D3DFVF_XYZ |
    // D3DFVF_DIFFUSE is recorded as 0x42, so a test can compare the entry with the format flags
    // directly.
    HRESULT SetVertexShader(DWORD handle) override {
        Record("SetVertexShader", {Word(handle)});
        return device_->SetVertexShader(handle);
    }
    HRESULT GetVertexShader(DWORD* handle) override { return device_->GetVertexShader(handle); }
    HRESULT DeleteVertexShader(DWORD handle) override {
        return device_->DeleteVertexShader(handle);
    }
    // Constants aren't recorded, here or for pixel shaders, so a test sees that a shader was set
    // but not the values it was given.
    HRESULT SetVertexShaderConstant(DWORD registerIndex, const void* constantData,
                                    DWORD constantCount) override {
        return device_->SetVertexShaderConstant(registerIndex, constantData, constantCount);
    }
    HRESULT GetVertexShaderConstant(DWORD registerIndex, void* constantData,
                                    DWORD constantCount) override {
        return device_->GetVertexShaderConstant(registerIndex, constantData, constantCount);
    }
    HRESULT GetVertexShaderDeclaration(DWORD handle, void* data, DWORD* sizeOfData) override {
        return device_->GetVertexShaderDeclaration(handle, data, sizeOfData);
    }
    HRESULT GetVertexShaderFunction(DWORD handle, void* data, DWORD* sizeOfData) override {
        return device_->GetVertexShaderFunction(handle, data, sizeOfData);
    }
    // The stride is part of the entry, so the same buffer set with another vertex size counts as a
    // different call.
    HRESULT SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer8* streamData,
                            UINT stride) override {
        Record("SetStreamSource", {Word(streamNumber), Word(streamData), Word(stride)});
        return device_->SetStreamSource(streamNumber, streamData, stride);
    }
    HRESULT GetStreamSource(UINT streamNumber, IDirect3DVertexBuffer8** streamData,
                            UINT* stride) override {
        return device_->GetStreamSource(streamNumber, streamData, stride);
    }
    // The base vertex index is set here and not with the draw, as Direct3D 8 has it. Drawing
    // another part of a shared vertex buffer can thus give a new SetIndices entry with the same
    // buffer address.
    HRESULT SetIndices(IDirect3DIndexBuffer8* indexData, UINT baseVertexIndex) override {
        Record("SetIndices", {Word(indexData), Word(baseVertexIndex)});
        return device_->SetIndices(indexData, baseVertexIndex);
    }
    HRESULT GetIndices(IDirect3DIndexBuffer8** indexData, UINT* baseVertexIndex) override {
        return device_->GetIndices(indexData, baseVertexIndex);
    }
    HRESULT CreatePixelShader(const DWORD* function, DWORD* handle) override {
        return device_->CreatePixelShader(function, handle);
    }
    // Pixel shader changes pass without an entry, unlike those of the vertex shader.
    HRESULT SetPixelShader(DWORD handle) override { return device_->SetPixelShader(handle); }
    HRESULT GetPixelShader(DWORD* handle) override { return device_->GetPixelShader(handle); }
    HRESULT DeletePixelShader(DWORD handle) override { return device_->DeletePixelShader(handle); }
    HRESULT SetPixelShaderConstant(DWORD registerIndex, const void* constantData,
                                   DWORD constantCount) override {
        return device_->SetPixelShaderConstant(registerIndex, constantData, constantCount);
    }
    HRESULT GetPixelShaderConstant(DWORD registerIndex, void* constantData,
                                   DWORD constantCount) override {
        return device_->GetPixelShaderConstant(registerIndex, constantData, constantCount);
    }
    HRESULT GetPixelShaderFunction(DWORD handle, void* data, DWORD* sizeOfData) override {
        return device_->GetPixelShaderFunction(handle, data, sizeOfData);
    }

private:
    // Brings enums, numbers and pointers to one type, so that all arguments fit in one vector. The
    // choice is made at compile time because reinterpret_cast to an integer is not allowed for an
    // enum or a number of another type; the branch not taken isn't compiled for that type.
    template <typename T> static uintptr_t Word(T value) {
        if constexpr (std::is_pointer_v<T>)
            return reinterpret_cast<uintptr_t>(value);
        else
            return uintptr_t(value);
    }
    // Runs before the forward, so a call that the real device refuses is in the list as well,
    // without its result. The argument list lives only until the caller's statement ends, so the
    // values are copied into the new entry's vector, and the name into its string.
    void Record(const char* name, std::initializer_list<uintptr_t> arguments) {
        Calls.push_back({name, arguments});
    }

    // Borrowed, not owned. It is set once in the constructor and used by each forward.
    IDirect3DDevice8* device_;
};

} // namespace torvane::test
