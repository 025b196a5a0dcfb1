// vs.1.1 shaders as the actor models build them, drawn through ARB vertex programs.
#include "DeviceFixture.h"
#include "VertexShader.h"

#include <cstring>
#include <initializer_list>

namespace {

// The high word 0xFFFE marks a vertex shader and the low word is version 1.1; a pixel shader
// starts with 0xFFFF instead, which the translation test uses for a stream that must be refused.
constexpr DWORD kVersion = 0xFFFE0101;
constexpr DWORD kEnd = 0x0000FFFF;
enum : DWORD { kMov = 1, kMad = 4, kMul = 5, kM4x4 = 20, kM4x3 = 21 };
enum : DWORD {
    kTemp = 0,
    kInput = 1,
    kConst = 2,
    kAddr = 3,
    kRastOut = 4,
    kAttrOut = 5,
    kTexOut = 6
};

// Packs a destination token: bit 31 set, the register type from bit 28, the write mask from bit 16
// and the number at the bottom. Dst(kTexOut, 0, 0x3) gives 0xE0030000, which writes x and y only.
DWORD Dst(DWORD type, DWORD number, DWORD mask = 0xF) {
    return 0x80000000u | (type << 28) | (mask << 16) | number;
}
// The swizzle holds two bits per component with x lowest, so 0xE4 reads xyzw, 0xAA repeats z and
// 0xFF repeats w. Bit 13 adds a0.x to the register number: Src(kConst, 7, 0xE4, true) is
// 0xA0E42007.
DWORD Src(DWORD type, DWORD number, DWORD swizzle = 0xE4, bool relative = false) {
    return 0x80000000u | (type << 28) | (swizzle << 16) | number | (relative ? 1u << 13 : 0u);
}

// One instruction per line: opcode, destination, sources.
// clang-format off
std::vector<DWORD> Md2Function() {
    // Computes r1 = v0 * c8 + v3 * c7, a weighted sum of two positions, then transforms it by c0
    // to c3. The weights apply to w as well, so their w components must add up to 1 for the
    // position to keep w = 1.
    return {kVersion,
            kMul, Dst(kTemp, 0), Src(kInput, 0), Src(kConst, 8),
            kMad, Dst(kTemp, 1), Src(kInput, 3), Src(kConst, 7), Src(kTemp, 0),
            kMov, Dst(kTexOut, 0, 0x3), Src(kInput, 2),
            kMov, Dst(kAttrOut, 0), Src(kConst, 4),
            kM4x4, Dst(kRastOut, 0), Src(kTemp, 1), Src(kConst, 0),
            kEnd};
}

// Loads a0.x from v2.z before the relative read that depends on it, then transforms v0 by the
// three constants from c[7 + a0.x]. M4x3 writes only xyz, so r0.w has to come from c6.w before
// M4x4 uses all four components.
std::vector<DWORD> MdlFunction() {
    return {kVersion,
            kMov, Dst(kAddr, 0, 0x1), Src(kInput, 2, 0xAA),
            kMov, Dst(kTemp, 0, 0x8), Src(kConst, 6, 0xFF),
            kM4x3, Dst(kTemp, 0, 0x7), Src(kInput, 0), Src(kConst, 7, 0xE4, true),
            kM4x4, Dst(kRastOut, 0), Src(kTemp, 0), Src(kConst, 0),
            kMov, Dst(kTexOut, 0, 0x3), Src(kInput, 2),
            kMov, Dst(kAttrOut, 0), Src(kConst, 5),
            kEnd};
}
// clang-format on

void SetIdentity(IDirect3DDevice8* device, DWORD first) {
    // The count passed below is in registers of four floats, so 16 floats fill four of them. An
    // identity equals its transpose, so it doesn't matter whether the shader expects rows or
    // columns.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    device->SetVertexShaderConstant(first, identity, 4);
}

} // namespace

TEST(VertexShaderTranslation, RefusesWhatItCannotRun) {
    std::string program, error;
    EXPECT_TRUE(d3d8gl::TranslateVertexShader(Md2Function().data(), program, error)) << error;
    EXPECT_NE(program.find("DP4"), std::string::npos);
    // The three refused streams each carry one fault: a pixel shader version, an opcode outside
    // the set, and a temporary register number far beyond the twelve that vs.1.1 has.
    std::vector<DWORD> pixelShader = {0xFFFF0101, kEnd};
    EXPECT_FALSE(d3d8gl::TranslateVertexShader(pixelShader.data(), program, error));
    std::vector<DWORD> unknownOpcode = {kVersion, 0x0042, Dst(kTemp, 0), Src(kTemp, 1), kEnd};
    EXPECT_FALSE(d3d8gl::TranslateVertexShader(unknownOpcode.data(), program, error));
    std::vector<DWORD> badTemp = {kVersion, kMov, Dst(kTemp, 40), Src(kInput, 0), kEnd};
    EXPECT_FALSE(d3d8gl::TranslateVertexShader(badTemp.data(), program, error));

    d3d8gl::ShaderDeclaration declaration;
    // A FLOAT3 takes 12 bytes and the skip one DWORD, so register 2 starts at 12 + 4 = 16. The
    // skip adds no input of its own, and choosing stream 1 starts the offset again at 0.
    std::vector<DWORD> tokens = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3),
                                 D3DVSD_SKIP(1),   D3DVSD_REG(2, D3DVSDT_D3DCOLOR),
                                 D3DVSD_STREAM(1), D3DVSD_REG(3, D3DVSDT_FLOAT2),
                                 D3DVSD_END()};
    ASSERT_TRUE(d3d8gl::ParseDeclaration(tokens.data(), declaration));
    // Has to stop the test on failure, because the checks below index the inputs up to element 2.
    ASSERT_EQ(declaration.inputs.size(), 3u);
    EXPECT_EQ(declaration.inputs[1].offset, 16u);
    EXPECT_EQ(declaration.inputs[2].stream, 1u);
    EXPECT_EQ(declaration.inputs[2].offset, 0u);
}

TEST_F(DeviceTest, KeyFrameShaderBlendsTwoStreams) {
    // Its 32 bytes must match what the declaration below describes for each stream: 12 for the
    // position, 12 for the normal and 8 for the texture coordinates.
    struct ActorVertex {
        float x, y, z, nx, ny, nz, u, v;
    };
    // Frame A covers the left half of clip space, frame B the right half; halfway between them
    // the quad covers the middle.
    ActorVertex frameA[4] = {{-1, -1, 0.5f, 1, 0, 0, 0, 0},
                             {-1, 1, 0.5f, 1, 0, 0, 0, 0},
                             {0, -1, 0.5f, 1, 0, 0, 0, 0},
                             {0, 1, 0.5f, 1, 0, 0, 0, 0}};
    ActorVertex frameB[4] = {{0, -1, 0.5f, 1, 0, 0, 0, 0},
                             {0, 1, 0.5f, 1, 0, 0, 0, 0},
                             {1, -1, 0.5f, 1, 0, 0, 0, 0},
                             {1, 1, 0.5f, 1, 0, 0, 0, 0}};
    IDirect3DVertexBuffer8* buffers[2] = {};
    for (int i = 0; i < 2; ++i) {
        // The FVF is 0 because the shader's declaration describes the layout, not the buffer. Both
        // frames have four vertices of 32 bytes, so sizeof frameA, 128, serves for either copy.
        ASSERT_EQ(device->CreateVertexBuffer(sizeof frameA, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED,
                                             &buffers[i]),
                  D3D_OK);
        BYTE* data = nullptr;
        buffers[i]->Lock(0, 0, &data, 0);
        std::memcpy(data, i == 0 ? frameA : frameB, sizeof frameA);
        buffers[i]->Unlock();
    }
    // The function reads only v0, v2 and v3, but the normals must still be declared: register 1 is
    // what moves register 2 to offset 24.
    std::vector<DWORD> declaration = {D3DVSD_STREAM(0),
                                      D3DVSD_REG(0, D3DVSDT_FLOAT3),
                                      D3DVSD_REG(1, D3DVSDT_FLOAT3),
                                      D3DVSD_REG(2, D3DVSDT_FLOAT2),
                                      D3DVSD_STREAM(1),
                                      D3DVSD_REG(3, D3DVSDT_FLOAT3),
                                      D3DVSD_REG(4, D3DVSDT_FLOAT3),
                                      D3DVSD_REG(5, D3DVSDT_FLOAT2),
                                      D3DVSD_END()};
    std::vector<DWORD> function = Md2Function();
    DWORD shader = 0;
    ASSERT_EQ(device->CreateVertexShader(declaration.data(), function.data(), &shader,
                                         D3DUSAGE_SOFTWAREPROCESSING),
              D3D_OK);
    // Bit 0 is reserved in FVF codes, so a set bit lets SetVertexShader tell a shader handle from
    // an FVF such as the one passed at the end of this test.
    EXPECT_EQ(shader & 1u, 1u);
    DWORD size = 0;
    // A null buffer asks only for the size, which is in bytes and counts the version and end
    // tokens: 21 tokens make 84 bytes.
    ASSERT_EQ(device->GetVertexShaderFunction(shader, nullptr, &size), D3D_OK);
    EXPECT_EQ(size, function.size() * sizeof(DWORD));
    std::vector<DWORD> copy(declaration.size());
    // On input the size states the capacity of the copy in bytes.
    size = DWORD(copy.size() * sizeof(DWORD));
    ASSERT_EQ(device->GetVertexShaderDeclaration(shader, copy.data(), &size), D3D_OK);
    EXPECT_EQ(copy, declaration);
    SetIdentity(device, 0);
    // With both weights at a half, the left edge lands at -1 * 0.5 + 0 * 0.5 = -0.5 and the right
    // edge at 0 * 0.5 + 1 * 0.5 = 0.5, while w stays 0.5 + 0.5 = 1.
    const float green[4] = {0, 1, 0, 1}, half[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    device->SetVertexShaderConstant(4, green, 1);
    device->SetVertexShaderConstant(7, half, 1);
    device->SetVertexShaderConstant(8, half, 1);

    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device->BeginScene();
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    ASSERT_EQ(device->SetVertexShader(shader), D3D_OK);
    device->SetStreamSource(0, buffers[0], sizeof(ActorVertex));
    device->SetStreamSource(1, buffers[1], sizeof(ActorVertex));
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    device->EndScene();
    std::vector<uint32_t> frame = PresentFrame();
    EXPECT_TRUE(ColorNear(At(frame, kWidth / 2, kHeight / 2), 0x00FF00));
    // The blended quad spans the middle half of the width, so both borders must stay black. Frame
    // A drawn unblended would colour the left one, and frame B the right one.
    EXPECT_TRUE(ColorNear(At(frame, 3, kHeight / 2), 0x000000));
    EXPECT_TRUE(ColorNear(At(frame, kWidth - 3, kHeight / 2), 0x000000));

    // Table fog reads the distance from the position's w (1 here, past the fog's end).
    const float fogStart = 0.1f, fogEnd = 0.2f;
    // SetRenderState takes a DWORD, so the float's bits are copied unchanged; a plain conversion
    // would turn 0.1 into 0.
    DWORD startBits, endBits;
    std::memcpy(&startBits, &fogStart, 4);
    std::memcpy(&endBits, &fogEnd, 4);
    device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    device->SetRenderState(D3DRS_FOGCOLOR, 0xFF0000FF);
    device->SetRenderState(D3DRS_FOGSTART, startBits);
    device->SetRenderState(D3DRS_FOGEND, endBits);
    // Wipes the green quad, so the next check sees only the fogged draw. Shader, constants and
    // streams are still set from the first draw. The linear factor is (0.2 - 1) / (0.2 - 0.1) =
    // -8, clamped to 0, which leaves pure fog colour.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    frame = PresentFrame();
    EXPECT_TRUE(ColorNear(At(frame, kWidth / 2, kHeight / 2), 0x0000FF, 8));

    // Selects a plain FVF and unbinds both streams first, so neither the shader nor the buffers
    // are in use when they are deleted and released.
    device->SetVertexShader(D3DFVF_XYZ);
    device->SetStreamSource(0, nullptr, 0);
    device->SetStreamSource(1, nullptr, 0);
    EXPECT_EQ(device->DeleteVertexShader(shader), D3D_OK);
    for (auto* buffer : buffers)
        buffer->Release();
}

TEST_F(DeviceTest, BonePaletteShaderAddressesConstantsPerVertex) {
    // The last three floats are declared as one FLOAT3 in register 2, which puts bone in v2.z. It
    // holds a constant offset, not a bone number: three constants per bone make bone 1 a 3.
    struct BoneVertex {
        float x, y, z, nx, ny, nz, u, v, bone;
    };
    // Both quads lie at x in [-1, -0.5]; the second uses bone 1, which moves it by +1.
    BoneVertex vertices[8] = {
        {-1, -1, 0.5f, 0, 0, 1, 0, 0, 0},    {-1, 1, 0.5f, 0, 0, 1, 0, 0, 0},
        {-0.5f, -1, 0.5f, 0, 0, 1, 0, 0, 0}, {-0.5f, 1, 0.5f, 0, 0, 1, 0, 0, 0},
        {-1, -1, 0.5f, 0, 0, 1, 0, 0, 3},    {-1, 1, 0.5f, 0, 0, 1, 0, 0, 3},
        {-0.5f, -1, 0.5f, 0, 0, 1, 0, 0, 3}, {-0.5f, 1, 0.5f, 0, 0, 1, 0, 0, 3}};
    std::vector<DWORD> declaration = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3),
                                      D3DVSD_REG(1, D3DVSDT_FLOAT3), D3DVSD_REG(2, D3DVSDT_FLOAT3),
                                      D3DVSD_END()};
    std::vector<DWORD> function = MdlFunction();
    DWORD shader = 0;
    ASSERT_EQ(device->CreateVertexShader(declaration.data(), function.data(), &shader, 0), D3D_OK);
    SetIdentity(device, 0);
    const float white[4] = {1, 1, 1, 1};
    device->SetVertexShaderConstant(5, white, 1);
    // Only the w of this constant is read; it supplies the 1 that the projection step needs in
    // r0.w.
    device->SetVertexShaderConstant(6, white, 1);
    // Each bone is three rows with the translation in the fourth component. For offset 3 the
    // shader reads c10 to c12, and the first row gives x * 1 + w * 1 = x + 1.
    const float bones[6][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0},
                               {1, 0, 0, 1}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    device->SetVertexShaderConstant(7, bones, 6);

    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device->BeginScene();
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetVertexShader(shader);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, vertices, sizeof(BoneVertex)),
              D3D_OK);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, vertices + 4, sizeof(BoneVertex)),
              D3D_OK);
    device->EndScene();
    std::vector<uint32_t> frame = PresentFrame();
    // The first quad covers the first quarter of the width and the moved one the third quarter.
    // The probes sit at their centres and in the gap between them, which would be filled if the
    // quads had moved differently.
    EXPECT_TRUE(ColorNear(At(frame, kWidth / 8, kHeight / 2), 0xFFFFFF));
    EXPECT_TRUE(ColorNear(At(frame, 3 * kWidth / 8, kHeight / 2), 0x000000));
    EXPECT_TRUE(ColorNear(At(frame, 5 * kWidth / 8, kHeight / 2), 0xFFFFFF));
    device->SetVertexShader(D3DFVF_XYZ);
    device->DeleteVertexShader(shader);
}
