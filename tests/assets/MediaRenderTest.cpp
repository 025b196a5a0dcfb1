// Every building kind and level drawn headless under the game's two lights: no face
// the camera sees may come out black. Set TORVANE_MEDIA_SHEET to a .bmp path to keep
// the sheet of all of them.

#include "D3D8.h"
#include "D3DXMath.h"
#include "GeneratedMedia.h"
#include "Image.h"
#include "WindowRegistry.h"
#include "WindowedParameters.h"
#include "resources/PcxReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {

namespace fs = std::filesystem;
using torvane::test::XModel;

constexpr int Cell = 160;
constexpr uint32_t Backdrop = 0xff00ff; // nothing of ours is magenta

struct Vertex {
    float x, y, z, nx, ny, nz, u, v;
};
constexpr DWORD VertexFormat = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

struct Subject {
    std::string file;
    D3DXVECTOR3 scale;
};

std::vector<Subject> subjects() {
    const D3DXVECTOR3 small{0.21f, 0.115f, 0.21f};
    std::vector<Subject> list;
    for (int v = 1; v <= 4; ++v)
        for (int n = 1; n <= 3; ++n)
            list.push_back({"haus" + std::to_string(v) + "_stufe" + std::to_string(n) + ".x",
                            v == 1 && n > 1 ? D3DXVECTOR3{0.44f, 0.21f, 0.44f} : small});
    const std::pair<const char*, D3DXVECTOR3> kinds[] = {{"bank", {0.44f, 0.17f, 0.44f}},
                                                         {"boerse", {0.44f, 0.22f, 0.44f}},
                                                         {"solarzellen", {0.44f, 0.22f, 0.44f}},
                                                         {"saegewerk", small},
                                                         {"bauernhof", small},
                                                         {"autohaus", small},
                                                         {"oelplattform", small},
                                                         {"hotel", small},
                                                         {"docks", small},
                                                         {"helipad", small},
                                                         {"kraftwerk", {0.45f, 0.3f, 0.45f}}};
    for (const auto& [name, scale] : kinds)
        for (int n = 1; n <= 3; ++n)
            list.push_back({std::string(name) + "_stufe" + std::to_string(n) + ".x", scale});
    list.push_back({"importfirma.x", small});
    for (int stage = 0; stage <= 4; ++stage)
        list.push_back({"firmensitz_stufe" + std::to_string(stage) + ".x", small});
    return list;
}

// The loader's normals: each face's normal summed at its vertices.
std::vector<Vertex> vertices(const XModel& m, const D3DXVECTOR3& scale) {
    std::vector<Vertex> out(m.positions.size());
    std::vector<D3DXVECTOR3> normals(m.positions.size());
    auto world = [&](int i) {
        const D3DXVECTOR3& p = m.positions[i];
        return D3DXVECTOR3(p.x * scale.x, p.y * scale.y, p.z * scale.z);
    };
    for (const auto& f : m.faces) {
        D3DXVECTOR3 n;
        const D3DXVECTOR3 e1 = world(f[1]) - world(f[0]), e2 = world(f[2]) - world(f[0]);
        D3DXVec3Cross(&n, &e1, &e2);
        D3DXVec3Normalize(&n, &n);
        for (int i : f)
            normals[i] += n;
    }
    for (size_t i = 0; i < out.size(); ++i) {
        D3DXVECTOR3 n = normals[i];
        D3DXVec3Normalize(&n, &n);
        const D3DXVECTOR3 p = world(int(i));
        out[i] = {p.x, p.y, p.z, n.x, n.y, n.z, m.uvs[i].x, m.uvs[i].y};
    }
    return out;
}

class MediaRender : public torvane::test::GeneratedMedia {
protected:
    void SetUp() override {
        GeneratedMedia::SetUp();
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        if (!d3d)
            GTEST_SKIP() << "no OpenGL context on this machine";
        window = d3d8gl::RegisterWindow(Cell, Cell);
        D3DPRESENT_PARAMETERS params = torvane::test::WindowedParameters(window, Cell, Cell);
        ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                    D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &device),
                  D3D_OK);
        lights();
    }

    void TearDown() override {
        for (auto& [name, texture] : textures)
            if (texture)
                texture->Release();
        if (device)
            device->Release();
        if (d3d)
            d3d->Release();
        if (window)
            d3d8gl::UnregisterWindow(window);
    }

    // The view's two point lights at ten times their colour: "ambiente" and the sun.
    void lights() {
        auto point = [&](DWORD index, D3DXVECTOR3 at, float r, float g, float b) {
            D3DLIGHT8 light{};
            light.Type = D3DLIGHT_POINT;
            light.Diffuse = {r * 10, g * 10, b * 10, 1};
            light.Position = at;
            light.Range = 1500;
            light.Attenuation0 = 1;
            device->SetLight(index, &light);
            device->LightEnable(index, TRUE);
        };
        point(0, {0, 800, -800}, 0.1f, 0.1f, 0.1f);
        point(1, {0, 150, -800}, 0.075f, 0.04f, 0);
        device->SetRenderState(D3DRS_LIGHTING, TRUE);
        device->SetRenderState(D3DRS_AMBIENT, 0);
        device->SetRenderState(D3DRS_ZENABLE, TRUE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    }

    IDirect3DTexture8* texture(const fs::path& file) {
        auto found = textures.find(file.string());
        if (found != textures.end())
            return found->second;
        d3dx::Bytes bytes;
        d3dx::Image image;
        IDirect3DTexture8* texture = nullptr;
        if (d3dx::readFileBytes(file.string(), bytes) &&
            (file.extension() == ".pcx" ? qx::DecodePcx(bytes, image)
                                        : d3dx::decodeBmp(bytes, image)) &&
            device->CreateTexture(image.width, image.height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                  &texture) == D3D_OK) {
            D3DLOCKED_RECT locked{};
            texture->LockRect(0, &locked, nullptr, 0);
            for (uint32_t y = 0; y < image.height; ++y)
                std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch,
                            &image.pixels[y * image.width], image.width * 4);
            texture->UnlockRect(0);
        }
        return textures[file.string()] = texture;
    }

    // Draws one model on its own, seen from the front and above as the game's camera does.
    std::vector<uint32_t> draw(const XModel& m, const D3DXVECTOR3& scale, const fs::path& folder) {
        const std::vector<Vertex> all = vertices(m, scale);
        float reach = 1;
        for (const Vertex& v : all)
            reach = std::max({reach, std::fabs(v.x), std::fabs(v.z), v.y * 0.7f});
        D3DXMATRIX identity, view, projection;
        D3DXMatrixIdentity(&identity);
        const D3DXVECTOR3 eye{0, reach * 1.5f, -reach * 1.9f}, at{0, reach * 0.15f, 0}, up{0, 1, 0};
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        D3DXMatrixPerspectiveFovLH(&projection, 0.9f, 1, 1, reach * 10);
        device->SetTransform(D3DTS_WORLD, &identity);
        device->SetTransform(D3DTS_VIEW, &view);
        device->SetTransform(D3DTS_PROJECTION, &projection);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000 | Backdrop, 1, 0);
        device->BeginScene();
        device->SetVertexShader(VertexFormat);
        for (size_t group = 0; group < m.materials.size(); ++group) {
            const auto& x = m.materials[group];
            D3DMATERIAL8 material{};
            material.Diffuse = {x.diffuse[0], x.diffuse[1], x.diffuse[2], x.diffuse[3]};
            material.Emissive = {x.emissive[0], x.emissive[1], x.emissive[2], 1};
            device->SetMaterial(&material);
            device->SetTexture(0, x.texture.empty() ? nullptr : texture(folder / x.texture));
            std::vector<Vertex> triangles;
            for (size_t f = 0; f < m.faces.size(); ++f)
                if (m.faceMaterials[f] == int(group))
                    for (int i : m.faces[f])
                        triangles.push_back(all[i]);
            if (!triangles.empty())
                device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(triangles.size() / 3),
                                        triangles.data(), sizeof(Vertex));
        }
        device->SetTexture(0, nullptr);
        device->EndScene();
        device->Present(nullptr, nullptr, 0, nullptr);
        std::vector<uint32_t> frame;
        int w = 0, h = 0;
        d3d8gl::GetLastFrame(window, frame, w, h);
        return frame;
    }

    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* device = nullptr;
    HWND window = 0;
    std::map<std::string, IDirect3DTexture8*> textures;
};

TEST_F(MediaRender, EveryBuildingIsLitWithoutBlackFaces) {
    const auto list = subjects();
    const int columns = 8, rows = int(list.size() + columns - 1) / columns;
    d3dx::Image sheet(uint32_t(columns * Cell), uint32_t(rows * Cell));
    for (size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(list[i].file);
        const XModel m = model(fs::path("gebaeude") / list[i].file);
        const std::vector<uint32_t> frame = draw(m, list[i].scale, objekte() / "gebaeude");
        ASSERT_EQ(frame.size(), size_t(Cell * Cell));
        int drawn = 0, black = 0;
        for (uint32_t pixel : frame) {
            if ((pixel & 0xffffff) == Backdrop)
                continue;
            ++drawn;
            const int brightest = std::max({(pixel >> 16) & 255, (pixel >> 8) & 255, pixel & 255});
            black += brightest < 12;
        }
        EXPECT_GT(drawn, Cell * Cell / 20) << "the model shows in its frame";
        EXPECT_LE(black, drawn / 500) << black << " black pixels of " << drawn;
        for (int y = 0; y < Cell; ++y)
            for (int x = 0; x < Cell; ++x)
                sheet.at(uint32_t(int(i) % columns * Cell + x),
                         uint32_t(int(i) / columns * Cell + y)) =
                    frame[size_t(y) * Cell + x] | 0xff000000;
    }
    if (const char* keep = std::getenv("TORVANE_MEDIA_SHEET"))
        d3dx::writeFileBytes(keep, d3dx::encodeBmp(sheet, false));
}

} // namespace
