#include "world/BumpMapTool.h"

#include "resources/LibraryFixture.h"

#include "D3DXTexture.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

struct QuadVertex {
    float X, Y, Z, NX, NY, NZ, U, V;
};

class BumpMapTool : public LibraryTest {
protected:
    // A square in the z = 0 plane, u along x and v along y, its normals left for the tool.
    ID3DXMesh* square(DWORD options) {
        ID3DXMesh* mesh = nullptr;
        if (FAILED(D3DXCreateMeshFVF(2, 4, options, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1,
                                     qx::CurrentDevice(), &mesh)))
            return nullptr;
        const QuadVertex corners[4] = {{0, 0, 0, 0, 0, 0, 0, 0},
                                       {1, 0, 0, 0, 0, 0, 1, 0},
                                       {1, 1, 0, 0, 0, 0, 1, 1},
                                       {0, 1, 0, 0, 0, 0, 0, 1}};
        BYTE* data = nullptr;
        mesh->LockVertexBuffer(0, &data);
        std::memcpy(data, corners, sizeof corners);
        mesh->UnlockVertexBuffer();
        mesh->LockIndexBuffer(0, &data);
        const uint32_t indices[6] = {0, 2, 1, 0, 3, 2};
        for (size_t i = 0; i < 6; ++i) {
            if (options & D3DXMESH_32BIT)
                std::memcpy(data + 4 * i, &indices[i], 4);
            else
                reinterpret_cast<uint16_t*>(data)[i] = uint16_t(indices[i]);
        }
        mesh->UnlockIndexBuffer();
        return mesh;
    }

    IDirect3DTexture8* texture(D3DFORMAT format, const std::vector<uint32_t>& texels, UINT side) {
        IDirect3DTexture8* t = nullptr;
        if (FAILED(D3DXCreateTexture(qx::CurrentDevice(), side, side, 1, 0, format,
                                     D3DPOOL_MANAGED, &t)))
            return nullptr;
        D3DLOCKED_RECT locked{};
        if (!texels.empty() && SUCCEEDED(t->LockRect(0, &locked, nullptr, 0))) {
            for (UINT y = 0; y < side; ++y)
                std::memcpy(static_cast<BYTE*>(locked.pBits) + y * UINT(locked.Pitch),
                            &texels[y * side], side * 4);
            t->UnlockRect(0);
        }
        return t;
    }

    uint32_t texel(IDirect3DTexture8* t, UINT x, UINT y) {
        D3DLOCKED_RECT locked{};
        uint32_t value = 0xDEADBEEF;
        if (SUCCEEDED(t->LockRect(0, &locked, nullptr, D3DLOCK_READONLY))) {
            std::memcpy(&value, static_cast<BYTE*>(locked.pBits) + y * UINT(locked.Pitch) + x * 4,
                        4);
            t->UnlockRect(0);
        }
        return value;
    }
};

TEST_F(BumpMapTool, BuffersCarryATangentFramePerVertexFor16And32BitMeshes) {
    REQUIRE_DEVICE();
    for (DWORD options : {DWORD(D3DXMESH_MANAGED), DWORD(D3DXMESH_MANAGED | D3DXMESH_32BIT)}) {
        ID3DXMesh* mesh = square(options);
        ASSERT_NE(mesh, nullptr);
        IDirect3DVertexBuffer8* vertices = nullptr;
        IDirect3DIndexBuffer8* indices = nullptr;
        ASSERT_EQ(BumpMapTool_GenerateBufferFromMesh(&mesh, &vertices, &indices), 1) << options;
        ASSERT_NE(vertices, nullptr);
        ASSERT_NE(indices, nullptr);
        D3DVERTEXBUFFER_DESC vd{};
        D3DINDEXBUFFER_DESC id{};
        vertices->GetDesc(&vd);
        indices->GetDesc(&id);
        EXPECT_EQ(vd.Size, 4 * 88u);
        EXPECT_EQ(id.Size, 2 * 6u);
        EXPECT_EQ(id.Format, D3DFMT_INDEX16);

        BYTE* data = nullptr;
        ASSERT_EQ(vertices->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
        std::vector<BumpMeshVertex> out(4);
        std::memcpy(out.data(), data, 4 * sizeof(BumpMeshVertex));
        vertices->Unlock();
        for (const BumpMeshVertex& v : out) {
            EXPECT_EQ(v.U2, v.U);
            EXPECT_EQ(v.Zero[1], 0.0f);
            EXPECT_NEAR(v.TX, 1, 1e-5f);
            EXPECT_NEAR(v.BY, 1, 1e-5f);
            EXPECT_NEAR(std::fabs(v.NZ), 1, 1e-5f); // computed and normalised
            EXPECT_NEAR(v.CZ * v.NZ, 1, 1e-5f);     // the third vector on the normal's side
        }
        ASSERT_EQ(indices->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
        EXPECT_EQ(reinterpret_cast<const uint16_t*>(data)[4], 3);
        indices->Unlock();
        vertices->Release();
        indices->Release();
        mesh->Release();
    }
    EXPECT_TRUE(Logged("BUMPMAP TOOL : Generating the bumpmapping-complient vertex buffers..."));
    IDirect3DVertexBuffer8* vertices = nullptr;
    IDirect3DIndexBuffer8* indices = nullptr;
    ID3DXMesh* none = nullptr;
    EXPECT_EQ(BumpMapTool_GenerateBufferFromMesh(&none, &vertices, &indices), D3DERR_INVALIDCALL);
}

TEST_F(BumpMapTool, Dot3ColoursAreTheLightInTangentSpace) {
    BumpMeshVertex source{};
    source.X = 1;
    source.Y = 2;
    source.Z = 3;
    source.U = source.U2 = 0.25f;
    source.TX = source.BY = source.CZ = 1;
    D3DXMATRIX frame, position;
    D3DXMatrixIdentity(&frame);
    D3DXMatrixTranslation(&position, 10, 0, 0);
    struct Case {
        D3DXVECTOR3 Light;
        float R, G, B;
    };
    for (Case c : {Case{{5, 0, 0}, 1, 0.5f, 0.5f}, Case{{0, -2, 0}, 0.5f, 0, 0.5f},
                   Case{{0, 0, 1}, 0.5f, 0.5f, 1}}) {
        Dot3Vertex out{};
        ASSERT_EQ(BumpMapTool_PseudoVSDOT3(&source, &out, &frame, &position, &c.Light, 1), 1);
        EXPECT_FLOAT_EQ(D3DXVec3Length(&c.Light), 1); // normalised in place
        EXPECT_FLOAT_EQ(out.R, c.R);
        EXPECT_FLOAT_EQ(out.G, c.G);
        EXPECT_FLOAT_EQ(out.B, c.B);
        EXPECT_FLOAT_EQ(out.A, 1);
        EXPECT_FLOAT_EQ(out.X, 11);
        EXPECT_FLOAT_EQ(out.W, 1);
        EXPECT_FLOAT_EQ(out.V2, 0);
        EXPECT_FLOAT_EQ(out.U2, 0.25f);
    }
}

TEST_F(BumpMapTool, NormalMapsFromHeights) {
    REQUIRE_DEVICE();
    // Heights rise by 10 per column: the normals lean against x; the last column and row stay.
    std::vector<uint32_t> heights(16);
    for (UINT y = 0; y < 4; ++y)
        for (UINT x = 0; x < 4; ++x)
            heights[y * 4 + x] = 0xFF000000u | (10 * x);
    IDirect3DTexture8* height = texture(D3DFMT_A8R8G8B8, heights, 4);
    ASSERT_NE(height, nullptr);
    ASSERT_EQ(BumpMapTool_GenerateNormalMap(&height, nullptr), 1);
    const float length = std::sqrt(101.0f);
    const uint32_t expected = 10u << 24 | uint32_t(-10 / length * 127 + 128) << 16 |
                              uint32_t(128) << 8 | uint32_t(1 / length * 127 + 128);
    EXPECT_EQ(texel(height, 1, 1), expected);
    EXPECT_EQ(texel(height, 3, 1), heights[7]);
    EXPECT_EQ(texel(height, 1, 3), heights[13]);
    EXPECT_TRUE(Logged("TEXTURE FACTORY 2 : Starting Generate Normal map"));
    height->Release();

    IDirect3DTexture8* narrow = texture(D3DFMT_R5G6B5, {}, 4);
    ASSERT_NE(narrow, nullptr);
    EXPECT_EQ(BumpMapTool_GenerateNormalMap(&narrow, nullptr), D3DERR_INVALIDCALL);
    EXPECT_TRUE(Logged("the height texture must hold 32-bit texels"));
    narrow->Release();

    IDirect3DTexture8* source = texture(D3DFMT_A8R8G8B8, heights, 4);
    IDirect3DTexture8* target = texture(D3DFMT_A8R8G8B8, {}, 4);
    EXPECT_EQ(BumpMapTool_GenerateNormalMap2(&source, &target), 0); // 0 is success here
    EXPECT_NE(texel(target, 1, 1), 0u);
    IDirect3DTexture8* missing = nullptr;
    EXPECT_EQ(BumpMapTool_GenerateNormalMap2(&source, &missing), D3DERR_INVALIDCALL);
    EXPECT_TRUE(Logged("BUMPMAP TOOL : BumpMapTool_GenerateNormapMap2 : Error occured"));
    source->Release();
    target->Release();
}

} // namespace
