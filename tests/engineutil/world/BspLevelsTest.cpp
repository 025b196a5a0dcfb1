#include "world/BspLevels.h"

#include "device/DeviceState.h"
#include "device/Viewports.h"
#include "models/Culling.h"
#include "resources/LibraryFixture.h"
#include "resources/Textures.h"
#include "world/PakArchives.h"
#include "world/WadPackages.h"

#include "BspLevelFixture.h"
#include "BspWriter.h"
#include "PackageWriters.h"

#include "Image.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using bsptest::File;

uint32_t le32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | uint8_t(s[at + size_t(i)]);
    return v;
}

// What a level file holds, read straight from its bytes without the library's loader.
struct IndependentCounts {
    int32_t Faces = 0, Leaves = 0, Models = 0, Textures = 0, Entities = 0;
    int32_t Vertices = 0, Indices = 0; // of the faces with three edges or more
};

IndependentCounts countLevel(const std::string& file) {
    auto lump = [&](int i) {
        return file.substr(le32(file, 4 + 8 * size_t(i)), le32(file, 8 + 8 * size_t(i)));
    };
    IndependentCounts c;
    const std::string faces = lump(7);
    c.Faces = int32_t(faces.size() / 20);
    for (int32_t f = 0; f < c.Faces; ++f) {
        const int32_t edges =
            uint8_t(faces[20 * size_t(f) + 8]) | uint8_t(faces[20 * size_t(f) + 9]) << 8;
        if (edges >= 3)
            c.Vertices += edges, c.Indices += 3 * (edges - 2);
    }
    c.Leaves = int32_t(lump(10).size() / 28);
    c.Models = int32_t(lump(14).size() / 64);
    c.Textures = int32_t(le32(lump(2), 0));
    for (char ch : lump(0))
        c.Entities += ch == '{';
    return c;
}

class BspLevels : public BspLevelTest {
protected:
    std::vector<uint32_t> pageTexels(const LightmapPage& page) {
        std::vector<uint32_t> texels(size_t(page.Width) * size_t(page.Height));
        D3DLOCKED_RECT locked{};
        if (!page.Texture || FAILED(page.Texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY)))
            return {};
        for (int y = 0; y < page.Height; ++y)
            std::memcpy(&texels[size_t(y) * size_t(page.Width)],
                        static_cast<const char*>(locked.pBits) + y * locked.Pitch,
                        size_t(page.Width) * 4);
        page.Texture->UnlockRect(0);
        return texels;
    }

    // The face's lightmap coordinates span its block, and the block holds the luxels of
    // luxelFace with a border repeating the nearest one.
    void expectBlock(const BSPLevel& l, const std::vector<uint32_t>& texels, int32_t f,
                     int luxelFace) {
        const BSPFace& face = l.Faces[f];
        const int size = l.LightmapPages[face.Lightmap].Width;
        ASSERT_EQ(texels.size(), size_t(size) * size_t(size));
        const int w = int(face.LightmapWidth), h = int(face.LightmapHeight);
        float minU = 1e9f, minV = 1e9f, maxU = -1e9f, maxV = -1e9f;
        for (int k = 0; k < face.VertexCount; ++k) {
            minU = std::min(minU, face.Vertices[k].LightmapU * float(size));
            maxU = std::max(maxU, face.Vertices[k].LightmapU * float(size));
            minV = std::min(minV, face.Vertices[k].LightmapV * float(size));
            maxV = std::max(maxV, face.Vertices[k].LightmapV * float(size));
        }
        // The corners fall on luxel centres half a texel inside the block.
        const int x0 = int(std::lround(minU - 0.5f)), y0 = int(std::lround(minV - 0.5f));
        EXPECT_GE(maxU, minU + 1) << f;
        EXPECT_LE(maxU, float(x0 + w)) << f;
        EXPECT_LE(maxV, float(y0 + h)) << f;
        ASSERT_TRUE(x0 >= 1 && y0 >= 1 && x0 + w < size && y0 + h < size) << f;
        for (int y = -1; y <= h; ++y)
            for (int x = -1; x <= w; ++x) {
                uint8_t rgb[3];
                bsptest::luxel(luxelFace, std::clamp(x, 0, w - 1), std::clamp(y, 0, h - 1), rgb);
                const uint32_t want = 0xFF000000u | rgb[0] << 16 | rgb[1] << 8 | rgb[2];
                ASSERT_EQ(texels[size_t(y0 + y) * size_t(size) + size_t(x0 + x)], want)
                    << "face " << f << " at " << x << "," << y;
            }
    }
};

void expectColour(uint32_t pixel, int r, int g, int b, const char* what) {
    EXPECT_NEAR(int(pixel >> 16 & 0xFF), r, 12) << what << " " << std::hex << pixel;
    EXPECT_NEAR(int(pixel >> 8 & 0xFF), g, 12) << what << " " << std::hex << pixel;
    EXPECT_NEAR(int(pixel & 0xFF), b, 12) << what << " " << std::hex << pixel;
}

TEST_F(BspLevels, TheRoomLoadsAsAnIndependentReaderCountsIt) {
    REQUIRE_DEVICE();
    const File room = bsptest::oneRoom();
    const IndependentCounts expected = countLevel(room.bytes());
    const int32_t index = load(room);
    ASSERT_GE(index, 0);
    const BSPLevel& l = level(index);
    EXPECT_EQ(l.FaceCount, expected.Faces);
    EXPECT_EQ(l.LeafCount, expected.Leaves);
    EXPECT_EQ(l.ModelCount, expected.Models);
    EXPECT_EQ(l.TextureCount, expected.Textures);
    EXPECT_EQ(l.EntityCount, expected.Entities);
    EXPECT_EQ(l.TotalVertices, expected.Vertices);
    EXPECT_EQ(l.TotalIndices, expected.Indices);
    EXPECT_EQ(l.IndexFormat, D3DFMT_INDEX16);
    EXPECT_EQ(l.LightmapPageCount, 1);
    EXPECT_TRUE(Logged("BSP SYSTEM 2 :    Num Faces : 11 "));
    EXPECT_TRUE(Logged("BSP SYSTEM 2 :    Num Entity parsed : 2"));

    // Fans over the file's corners, x negated; the closet's leaf holds its one face.
    const BSPFace& east = l.Faces[bsptest::kEastWall];
    EXPECT_EQ(east.VertexCount, 4);
    EXPECT_EQ(east.Vertices[0].X, -128.0f);
    EXPECT_EQ(east.Vertices[0].Y, 128.0f);
    const std::vector<uint32_t> fan(east.Indices, east.Indices + 6);
    const uint32_t f = uint32_t(east.FirstVertex);
    EXPECT_EQ(fan, (std::vector<uint32_t>{f, f + 1, f + 2, f, f + 2, f + 3}));
    EXPECT_EQ(l.Leaves[bsptest::kClosetLeaf].FaceCount, 1);
    EXPECT_FLOAT_EQ(l.Leaves[bsptest::kClosetLeaf].Centre.x, -232.0f);

    EXPECT_STREQ(l.Entities[1].ClassName, "info_player_start");
    ASSERT_EQ(l.Entities[1].PairCount, 3);
    EXPECT_STREQ(l.Entities[1].Pairs[1].Key, "origin");
    EXPECT_STREQ(l.Entities[1].Pairs[1].Value, "-64 0 48");
}

TEST_F(BspLevels, LightmapsSitInsideTheirBlocksWithRepeatedBorders) {
    REQUIRE_DEVICE();
    File room = bsptest::oneRoom();
    room.Faces[10].LightOffset = -1; // the closet wall stays unlit
    const int32_t index = load(room);
    ASSERT_GE(index, 0);
    const BSPLevel& l = level(index);
    ASSERT_EQ(l.LightmapPageCount, 1);
    EXPECT_EQ(l.Faces[10].Lightmap, -1);
    const std::vector<uint32_t> texels = pageTexels(l.LightmapPages[0]);
    for (int32_t f = 0; f < 10; ++f) {
        ASSERT_EQ(l.Faces[f].Lightmap, 0) << f;
        expectBlock(l, texels, f, f);
    }
    // Texture number 0 is a texture like any other.
    EXPECT_EQ(l.Faces[bsptest::kEastWall].Texture, 0);
    EXPECT_FLOAT_EQ(l.Faces[bsptest::kEastWall].Vertices[0].U, 128.0f / 64);
}

TEST_F(BspLevels, AFullLightmapPageStartsTheNext) {
    REQUIRE_DEVICE();
    File room = bsptest::oneRoom();
    // 1,500 more east walls, each with a copy of its luxels, a block of 19 x 11 texels: more
    // than a page of 512 holds.
    const bsptest::Face wall = room.Faces[bsptest::kEastWall];
    const std::string luxels = room.Lighting.substr(size_t(wall.LightOffset), 17 * 9 * 3);
    for (int i = 0; i < 1500; ++i) {
        room.Faces.push_back(wall);
        room.Faces.back().LightOffset = int32_t(room.Lighting.size());
        room.Lighting += luxels;
    }
    const int32_t index = load(room);
    ASSERT_GE(index, 0);
    const BSPLevel& l = level(index);
    ASSERT_EQ(l.LightmapPageCount, 2);
    int32_t firstOnSecond = 0;
    while (firstOnSecond < l.FaceCount && l.Faces[firstOnSecond].Lightmap != 1)
        ++firstOnSecond;
    ASSERT_LT(firstOnSecond, l.FaceCount);
    EXPECT_EQ(l.Faces[firstOnSecond - 1].Lightmap, 0);
    const std::vector<uint32_t> first = pageTexels(l.LightmapPages[0]);
    const std::vector<uint32_t> second = pageTexels(l.LightmapPages[1]);
    expectBlock(l, first, firstOnSecond - 1, bsptest::kEastWall);
    expectBlock(l, second, firstOnSecond, bsptest::kEastWall);
    expectBlock(l, second, l.FaceCount - 1, bsptest::kEastWall);
}

TEST_F(BspLevels, TexturesAreFoundBesideTheLevelThenInPakThenInWad) {
    REQUIRE_DEVICE();
    using namespace packagetest;
    folder.write("BESIDE.bmp", bmp(0xFFFF0000u));
    folder.write("t.pak", pak({{"BESIDE.bmp", bmp(0xFF00FF00u)}, {"INPAK.bmp", bmp(0xFF00FF00u)}}));
    folder.write("t.wad", wad({{"BESIDE", 0x43, mipTexture("BESIDE", 8, 8, {0x0000FF})},
                               {"INPAK", 0x43, mipTexture("INPAK", 8, 8, {0x0000FF})},
                               {"INWAD", 0x43, mipTexture("INWAD", 8, 8, {0x0000FF})}}));
    ASSERT_EQ(Archive_OpenPak((folder / "t.pak").string().c_str()), 0);
    ASSERT_EQ(WAD_Load((folder / "t.wad").string().c_str()), 0);
    const File room = bsptest::oneRoom({{"BESIDE"}, {"INPAK"}, {"INWAD"}, {"NOWHERE"}, {"../up"}});
    const int32_t index = load(room);
    ASSERT_GE(index, 0);
    auto slot = [&](int32_t i) { return qx::UsedTexture(level(index).Textures[i].Id); };
    ASSERT_TRUE(slot(0) && slot(1) && slot(2));
    EXPECT_EQ(std::string(slot(0)->FileName), (folder / "BESIDE.bmp").string());
    EXPECT_NE(std::string(slot(1)->FileName).find("INPAK.bmp"), std::string::npos);
    EXPECT_NE(std::string(slot(1)->FileName), (folder / "INPAK.bmp").string());
    EXPECT_STREQ(slot(2)->Name, "WAD_INWAD");
    EXPECT_EQ(level(index).Textures[3].Id, 0);
    EXPECT_EQ(level(index).Textures[4].Id, 0); // never a path out of the folder
    EXPECT_TRUE(Logged(
        "| BSP TREE MANAGER : Couldn't load the texture NOWHERE (2 in all: NOWHERE, ../up)\n"))
        << Log();
    // One texture missing gets the line as it stands, for callers that match it.
    ASSERT_GE(load(bsptest::oneRoom({{"BESIDE"}, {"ALONE"}}), nullptr, 0, "alone.bsp"), 0);
    EXPECT_TRUE(Logged("| BSP TREE MANAGER : Couldn't load the texture ALONE\n")) << Log();

    // By number, in a directory of the caller's: the fourth texture is "3.bmp"; the WAD
    // fallback still goes by the header's name.
    folder.write("numbered/3.bmp", bmp(0xFFFFFFFFu));
    const std::string numbered = (folder / "numbered").string() + "/";
    const int32_t second = load(room, numbered.c_str(), 1, "second.bsp");
    ASSERT_GE(second, 0);
    ASSERT_TRUE(qx::UsedTexture(level(second).Textures[3].Id));
    EXPECT_EQ(std::string(qx::UsedTexture(level(second).Textures[3].Id)->FileName),
              numbered + "3.bmp");
    ASSERT_TRUE(qx::UsedTexture(level(second).Textures[2].Id));
    EXPECT_STREQ(qx::UsedTexture(level(second).Textures[2].Id)->Name, "WAD_INWAD");
}

TEST_F(BspLevels, VisibilityDrawsNoMoreThanTheFrustumAlone) {
    REQUIRE_DEVICE();
    const int32_t index = load(bsptest::oneRoom());
    ASSERT_GE(index, 0);
    lookFrom(-64, 0, 48); // towards the east wall and the closet behind it
    drawFrame();
    EXPECT_EQ(level(index).FacesDrawn, 10) << "the closet is not in the room's visible set";
    ASSERT_EQ(BSPSystem_SetParameters(index, 0, 1, 0), 1);
    drawFrame();
    const int32_t frustumOnly = level(index).FacesDrawn;
    EXPECT_EQ(frustumOnly, 11);
    lookFrom(232, 0, 48); // inside the closet: it sees only itself
    BSPSystem_SetParameters(index, 1, 1, 0);
    drawFrame();
    EXPECT_EQ(level(index).FacesDrawn, 1);

    // Disabled levels are not drawn; enabled again they are.
    lookFrom(-64, 0, 48);
    ASSERT_EQ(BSPSystem_Enable(index, 0), 1);
    level(index).FacesDrawn = -1;
    drawFrame();
    EXPECT_EQ(level(index).FacesDrawn, -1);
    BSPSystem_Enable(index, 1);
    drawFrame();
    EXPECT_EQ(level(index).FacesDrawn, 10);

    // A record marked in use by SetMatrix alone holds nothing and draws nothing.
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    const int32_t spare = index + 1;
    qx::BSPLevels().Grow(1);
    ASSERT_EQ(BSPSystem_SetMatrix(spare, &identity._11), 1);
    EXPECT_EQ(level(spare).Used, 1);
    EXPECT_EQ(BSPSystem_RenderBSP(spare), 1);
    EXPECT_EQ(level(spare).FacesDrawn, 0);
}

TEST_F(BspLevels, AHeadlessFrameFromThePlayerStartShowsTheLitWall) {
    REQUIRE_DEVICE();
    struct Case {
        const char* what;
        bool litWall;
        DWORD stages;
        int r, g, b;
    };
    // The wall's texture is 100 grey, brightened by 32; its centre luxel is (136, 80, 50).
    const Case cases[] = {{"one pass, lightmap doubled", true, 8, 141, 83, 52},
                          {"two passes, lightmap multiplied", true, 1, 70, 41, 26},
                          {"no lightmap: mid-grey leaves the texture", false, 8, 132, 132, 132}};
    folder.write("BRICK.bmp", bmp(0xFF646464u));
    folder.write("FLOOR.bmp", bmp(0xFF646464u));
    for (const Case& c : cases) {
        File room = bsptest::oneRoom();
        if (!c.litWall)
            room.Faces[bsptest::kEastWall].LightOffset = -1;
        const int32_t index = load(room);
        ASSERT_GE(index, 0) << c.what;
        const BSPEntity& start = level(index).Entities[1];
        ASSERT_STREQ(start.ClassName, "info_player_start");
        float x = 0, y = 0, z = 0;
        ASSERT_EQ(std::sscanf(start.Pairs[1].Value, "%f %f %f", &x, &y, &z), 3);
        lookFrom(x, y, z);
        qx::TheDevice.DeviceCaps.MaxSimultaneousTextures = c.stages;
        expectColour(drawFrame(), c.r, c.g, c.b, c.what);
        EXPECT_EQ(level(index).FacesDrawn, 10) << c.what;
        BSPSystem_Destroy(index);
    }
}

TEST_F(BspLevels, DamagedFilesAreRefusedWholeAndNeverDrawn) {
    REQUIRE_DEVICE();
    const std::string good = bsptest::oneRoom().bytes();
    std::string version29 = good;
    version29[0] = 29;
    std::string lumpOutside = good;
    lumpOutside[4 + 8 * 7 + 7] = 0x10; // faces' offset far past the end
    struct Case {
        const char* what;
        std::string bytes;
        const char* line;
    };
    const Case cases[] = {
        {"version 29", version29, "The format of the file isn't recognized."},
        {"cut in half", good.substr(0, good.size() / 2),
         "is damaged (a lump lies outside the file)"},
        {"lump table cut short", good.substr(0, 40), "is damaged (lump table cut short)"},
        {"a lump past the end", lumpOutside, "is damaged (a lump lies outside the file)"},
        {"texture count past the lump",
         [] {
             File f = bsptest::oneRoom();
             std::string b = f.bytes();
             const uint32_t at = le32(b, 4 + 8 * 2);
             b[at + 3] = 0x7F;
             return b;
         }(),
         "is damaged (texture lump)"},
        {"texture header outside its lump",
         [] {
             File f = bsptest::oneRoom();
             std::string b = f.bytes();
             const uint32_t at = le32(b, 4 + 8 * 2);
             b[at + 4 + 2] = 0x40;
             return b;
         }(),
         "is damaged (texture lump)"},
        {"texture header at offset -2",
         [] {
             File f = bsptest::oneRoom();
             std::string b = f.bytes();
             const uint32_t at = le32(b, 4 + 8 * 2);
             File::put32(b, at + 4, uint32_t(-2));
             return b;
         }(),
         "is damaged (texture lump)"},
    };
    const int32_t index = load(bsptest::oneRoom());
    ASSERT_GE(index, 0);
    lookFrom(-64, 0, 48);
    for (const Case& c : cases) {
        folder.write("bad.bsp", c.bytes);
        EXPECT_EQ(BSPSystem_Load(index, (folder / "bad.bsp").string().c_str(), 0, 0, nullptr, 0), 0)
            << c.what;
        EXPECT_TRUE(Logged(c.line)) << c.what;
        level(index).FacesDrawn = -1;
        drawFrame();
        // Version 29 is refused before anything is read: the old level stays whole.
        EXPECT_EQ(level(index).FacesDrawn, std::string(c.what) == "version 29" ? 10 : 0) << c.what;
    }
    EXPECT_EQ(BSPSystem_Load(index, (folder / "missing.bsp").string().c_str(), 0, 0, nullptr, 0),
              0);
    EXPECT_TRUE(Logged("File not found !! Can't load the bsp map ("));
    // The record takes a good level again after a failed one.
    EXPECT_EQ(BSPSystem_Load(index, (folder / "room.bsp").string().c_str(), 0, 0, nullptr, 0), 1);
    drawFrame();
    EXPECT_EQ(level(index).FacesDrawn, 10);
    EXPECT_EQ(level(index).LightmapPageCount, 1) << "a reload starts from nothing";
}

TEST_F(BspLevels, DamagedPartsBecomeEmptyAndTheRestLoads) {
    REQUIRE_DEVICE();
    struct Case {
        const char* what;
        std::function<void(File&)> damage;
        std::function<void(BSPLevel&)> check;
    };
    const Case cases[] = {
        {"a face of two edges", [](File& f) { f.Faces[3].EdgeCount = 2; },
         [](BSPLevel& l) {
             EXPECT_EQ(l.Faces[3].VertexCount, 0);
             EXPECT_EQ(l.Faces[3].IndexCount, 0);
         }},
        {"surface edges past their lump", [](File& f) { f.Faces[3].FirstEdge = 40000; },
         [](BSPLevel& l) { EXPECT_EQ(l.Faces[3].VertexCount, 0); }},
        {"an edge number past the edges",
         [](File& f) { f.SurfaceEdges[f.Faces[3].FirstEdge] = 0x7FFFFFFF; },
         [](BSPLevel& l) { EXPECT_EQ(l.Faces[3].VertexCount, 0); }},
        {"the lowest edge number",
         [](File& f) { f.SurfaceEdges[f.Faces[3].FirstEdge + 2] = INT32_MIN; },
         [](BSPLevel& l) { EXPECT_EQ(l.Faces[3].VertexCount, 0); }},
        {"a vertex past the vertices", [](File& f) { f.Edges[f.Faces[3].FirstEdge].first = 9999; },
         [](BSPLevel& l) { EXPECT_EQ(l.Faces[3].VertexCount, 0); }},
        {"a texture info past its lump", [](File& f) { f.Faces[3].TextureInfo = 500; },
         [](BSPLevel& l) { EXPECT_EQ(l.Faces[3].VertexCount, 0); }},
        {"a texture number past the textures", [](File& f) { f.TextureInfos[3].Texture = 7; },
         [](BSPLevel& l) { EXPECT_EQ(l.Faces[3].VertexCount, 0); }},
        {"a plane past the planes", [](File& f) { f.Faces[3].Plane = 300; },
         [](BSPLevel& l) { EXPECT_EQ(l.Faces[3].VertexCount, 0); }},
        {"a light offset past the lighting", [](File& f) { f.Faces[3].LightOffset = 1 << 30; },
         [](BSPLevel& l) {
             EXPECT_EQ(l.Faces[3].Lightmap, -1);
             EXPECT_EQ(l.Faces[3].VertexCount, 4);
         }},
        {"a lightmap larger than any page",
         [](File& f) {
             for (float& s : f.TextureInfos[3].S)
                 s *= 80;
             f.Lighting.resize(f.Lighting.size() + 3 * 700 * 9);
         },
         [](BSPLevel& l) {
             EXPECT_EQ(l.Faces[3].Lightmap, -1);
             EXPECT_EQ(l.LightmapPageCount, 1);
         }},
        {"texture sides of 0",
         [](File& f) {
             f.Textures[0].Width = 0;
             f.Textures[0].Height = 0;
         },
         [](BSPLevel& l) { EXPECT_FLOAT_EQ(l.Faces[bsptest::kEastWall].Vertices[0].U, 128.0f); }},
        {"mark surfaces past their lump", [](File& f) { f.Leaves[1].MarkCount = 900; },
         [](BSPLevel& l) { EXPECT_EQ(l.Leaves[1].FaceCount, 11); }},
        {"a mark surface naming no face", [](File& f) { f.MarkSurfaces[0] = 5000; },
         [](BSPLevel& l) { EXPECT_EQ(l.Leaves[1].FaceCount, 4); }},
        {"a texture name filling its field",
         [](File& f) { f.Textures[1].Name = std::string(16, 'N'); },
         [](BSPLevel& l) { EXPECT_EQ(l.TextureCount, 2); }},
        {"a texture the compiler did not find (offset -1)",
         [](File& f) { f.Textures[0].Absent = true; },
         [](BSPLevel& l) {
             ASSERT_EQ(l.TextureCount, 2);
             EXPECT_EQ(l.Textures[0].Id, 0);
             EXPECT_EQ(l.Faces[bsptest::kEastWall].VertexCount, 4);
             EXPECT_EQ(l.Faces[bsptest::kEastWall].Texture, 0);
         }},
    };
    for (const Case& c : cases) {
        File room = bsptest::oneRoom();
        c.damage(room);
        const int32_t index = load(room);
        ASSERT_GE(index, 0) << c.what;
        c.check(level(index));
        lookFrom(-64, 0, 48);
        drawFrame();
        EXPECT_LE(level(index).FacesDrawn, level(index).FaceCount) << c.what;
        BSPSystem_Destroy(index);
    }
    EXPECT_TRUE(Logged("is larger than a lightmap page; the face is drawn without one"));
    EXPECT_TRUE(Logged("room.bsp : faces referring outside their tables, left empty : 1"));
    // Told by its number, as it has no name.
    EXPECT_TRUE(Logged("| BSP TREE MANAGER : Couldn't load the texture 0 (2 in all: 0, FLOOR)\n"))
        << Log();
}

TEST_F(BspLevels, VisibilityAndTreeWalksStayInsideTheirData) {
    REQUIRE_DEVICE();
    struct Case {
        const char* what;
        std::function<void(File&)> damage;
        int32_t leaf; // the camera's, -1 for none
        int32_t visible;
    };
    const Case cases[] = {
        {"the room as written", [](File&) {}, 1, 2},
        {"a run past the end of the data",
         [](File& f) { f.Visibility = std::string("\x03\x00", 2); }, 1, 2},
        {"an offset past the data", [](File& f) { f.Leaves[1].VisibilityOffset = 1 << 20; }, 1, 0},
        {"no visibility data: every leaf", [](File& f) { f.Leaves[1].VisibilityOffset = -1; }, 1,
         19},
        {"bits past the last leaf",
         [](File& f) {
             f.Leaves.resize(3);
             f.Visibility = std::string("\xFF\xFF", 2);
             f.Nodes[0].Front = -2;
         },
         1, 2},
        {"a node graph in a cycle",
         [](File& f) {
             f.Nodes[1].Back = 0;
             f.Nodes[0].Back = 1;
         },
         -1, 0},
        {"a child past the nodes", [](File& f) { f.Nodes[1].Back = 77; }, -1, 0},
        {"a leaf past the leaves", [](File& f) { f.Nodes[1].Back = -100; }, -1, 0},
        {"a plane past the planes", [](File& f) { f.Nodes[0].Plane = 99; }, -1, 0},
    };
    for (const Case& c : cases) {
        File room = bsptest::oneRoom();
        c.damage(room);
        const int32_t index = load(room);
        ASSERT_GE(index, 0) << c.what;
        BSPLevel& l = level(index);
        D3DXVECTOR3 camera;
        const D3DXVECTOR3 file(64, 0, 48); // x negated, then Z-up turned Y-up
        D3DXVec3TransformCoord(&camera, &file, &l.World);
        const int32_t leaf = qx::FindLeaf(l, 0, camera);
        EXPECT_EQ(leaf, c.leaf) << c.what;
        qx::DecompressVisibility(l, leaf, 0);
        EXPECT_EQ(l.VisibleLeafCount, c.visible) << c.what;
        for (int32_t k = 0; k < l.VisibleLeafCount; ++k)
            EXPECT_LT(l.VisibleLeaves[k], l.LeafCount) << c.what;
        // The brush model's leaf has no visibility data: from it, nothing.
        qx::DecompressVisibility(l, 0, 1);
        EXPECT_EQ(l.VisibleLeafCount, 0) << c.what;
        BSPSystem_Destroy(index);
    }
}

TEST_F(BspLevels, EntityTextIsReadInsideItsLumpAndCutToTheFields) {
    REQUIRE_DEVICE();
    File room = bsptest::oneRoom();
    const std::string longKey(100, 'k'), longValue(400, 'v');
    room.Entities = "{ \"classname\" \"light\" \"" + longKey + "\" \"" + longValue +
                    "\" }\n{ \"classname\" \"info_null\" \"target\" \"unterminat";
    const int32_t index = load(room);
    ASSERT_GE(index, 0);
    const BSPLevel& l = level(index);
    ASSERT_EQ(l.EntityCount, 2);
    EXPECT_STREQ(l.Entities[0].ClassName, "light");
    ASSERT_EQ(l.Entities[0].PairCount, 2);
    EXPECT_EQ(std::string(l.Entities[0].Pairs[1].Key), longKey.substr(0, 63));
    EXPECT_EQ(std::string(l.Entities[0].Pairs[1].Value), longValue.substr(0, 259));
    EXPECT_STREQ(l.Entities[1].ClassName, "info_null");
    EXPECT_EQ(l.Entities[1].PairCount, 1);
}

// A thousand entities, the last of three thousand keys, keep every key in order.
TEST_F(BspLevels, ManyEntitiesAndKeysKeepTheirOrder) {
    REQUIRE_DEVICE();
    File room = bsptest::oneRoom();
    room.Entities.clear();
    for (int e = 0; e < 999; ++e)
        room.Entities += "{ \"classname\" \"e" + std::to_string(e) + "\" }\n";
    room.Entities += "{ \"classname\" \"last\"";
    for (int k = 0; k < 3000; ++k)
        room.Entities += " \"k" + std::to_string(k) + "\" \"v" + std::to_string(k) + "\"";
    room.Entities += " }\n";
    const int32_t index = load(room);
    ASSERT_GE(index, 0);
    const BSPLevel& l = level(index);
    ASSERT_EQ(l.EntityCount, 1000);
    for (int e = 0; e < 999; ++e)
        ASSERT_EQ(std::string(l.Entities[e].ClassName), "e" + std::to_string(e));
    const BSPEntity& last = l.Entities[999];
    EXPECT_STREQ(last.ClassName, "last");
    ASSERT_EQ(last.PairCount, 3001);
    for (int k = 0; k < 3000; ++k) {
        ASSERT_EQ(std::string(last.Pairs[k + 1].Key), "k" + std::to_string(k));
        ASSERT_EQ(std::string(last.Pairs[k + 1].Value), "v" + std::to_string(k));
    }
}

// Five hundred textures found nowhere, and every lit face's lightmap larger than a page: each
// kind told in one line with its count.
TEST_F(BspLevels, TexturesAndLightmapsOfManyAreToldOnce) {
    REQUIRE_DEVICE();
    File room = bsptest::oneRoom(std::vector<bsptest::Texture>(500, {"NOWHERE"}));
    int lit = 0;
    for (const bsptest::Face& face : room.Faces)
        lit += face.LightOffset >= 0;
    for (bsptest::TextureInfo& info : room.TextureInfos)
        for (float& s : info.S)
            s *= 80;
    room.Lighting.resize(room.Lighting.size() + 3 * 700 * 64);
    const int32_t index = load(room);
    ASSERT_GE(index, 0);
    ASSERT_GT(lit, 1);
    EXPECT_EQ(
        logged("Couldn't load the texture NOWHERE (500 in all: NOWHERE, NOWHERE, NOWHERE, ...)\n"),
        1u)
        << Log();
    EXPECT_EQ(logged("larger than a lightmap page"), 1u);
    EXPECT_TRUE(Logged("the face is drawn without one (" + std::to_string(lit) + " face(s))"));
}

TEST_F(BspLevels, LevelsOfMoreThan65535VerticesUse32BitIndices) {
    REQUIRE_DEVICE();
    File big = bsptest::oneRoom();
    // 16,400 more faces over the east wall's corners: 65,644 vertices in the buffer.
    for (int i = 0; i < 16400; ++i) {
        bsptest::Face copy = big.Faces[bsptest::kEastWall];
        copy.LightOffset = -1;
        big.Faces.push_back(copy);
    }
    const int32_t index = load(big);
    ASSERT_GE(index, 0);
    BSPLevel& l = level(index);
    ASSERT_EQ(l.TotalVertices, 11 * 4 + 16400 * 4);
    EXPECT_EQ(l.IndexFormat, D3DFMT_INDEX32);
    BYTE* data = nullptr;
    ASSERT_EQ(l.IndexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    uint32_t last = 0;
    std::memcpy(&last, data + 4 * size_t(l.TotalIndices - 1), 4);
    l.IndexBuffer->Unlock();
    EXPECT_EQ(last, uint32_t(l.TotalVertices - 1));
}

TEST_F(BspLevels, TheTableReusesFreedRecordsAndLumpReadersNeedALoad) {
    REQUIRE_DEVICE();
    const int32_t first = load(bsptest::oneRoom());
    const int32_t second = BSPSystem_Create();
    ASSERT_EQ(first, 0);
    ASSERT_EQ(second, 1);
    EXPECT_EQ(BSPSystem_Destroy(first), 1);
    EXPECT_EQ(level(first).Used, 0);
    EXPECT_EQ(BSPSystem_Create(), first);
    EXPECT_EQ(level(first).UseVisibility, 1);
    EXPECT_EQ(level(first).TwoPass, 1);
    EXPECT_EQ(level(first).FaceCount, 0);
    const uint8_t lump[64] = {};
    EXPECT_EQ(BSPSystem_LoadTextures(first, lump, 0), 0);
    EXPECT_EQ(BSPSystem_CombineLightmaps(first, lump), 0);
    EXPECT_EQ(BSPSystem_Enable(9, 1), 0);
    EXPECT_TRUE(Logged("BSP SYSTEM : BSP index out of bound ! (9)"));
    EXPECT_EQ(BSPSystem_DestroyAll(), 0);
    EXPECT_EQ(qx::BSPLevels().Count, 0);

    // A version-0 file is an empty level: in use, loaded, nothing to draw.
    File empty;
    empty.Version = 0;
    const int32_t index = load(empty, nullptr, 0, "empty.bsp");
    ASSERT_GE(index, 0);
    EXPECT_EQ(level(index).Kind, 1);
    EXPECT_EQ(BSPSystem_RenderBSP(index), 1);

    // Releasing all resources releases the levels too.
    ASSERT_GE(load(bsptest::oneRoom()), 0);
    ReleaseAll();
    EXPECT_EQ(qx::BSPLevels().Count, 0);
}

} // namespace
