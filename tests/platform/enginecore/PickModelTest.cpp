// The triangles a pick meets: read from a model's .x text with its frames' transforms,
// met by a ray through the entity's placement; a mesh that does not fit its data is refused.

#include "CompressedXFile.h"
#include "EngineCore.h"
#include "QxPickModel.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace torvane::engine::qx {
namespace {

// A 2 x 2 quad at y 0, lifted by 2 by its frame; faces is the Mesh's face list.
std::string FramedQuad(const std::string& faces = "1;\n4;0,3,2,1;;") {
    return "xof 0303txt 0032\n"
           "Frame Lifted {\n"
           " FrameTransformMatrix { "
           "1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,2.0,0.0,1.0;; }\n"
           " Mesh {\n"
           "  4;\n  -1.0;0.0;-1.0;,\n  1.0;0.0;-1.0;,\n  1.0;0.0;1.0;,\n  -1.0;0.0;1.0;;\n  " +
           faces + "\n }\n}\n";
}

std::shared_ptr<const PickModel> Read(const std::string& text) {
    return ReadPickModel({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, "quad");
}

TEST(PickModel, AQuadFansIntoTwoTrianglesInItsFrame) {
    auto model = Read(FramedQuad());
    ASSERT_EQ(model->corners.size(), 6u);
    for (const D3DXVECTOR3& corner : model->corners)
        EXPECT_FLOAT_EQ(corner.y, 2.0f);
}

TEST(PickModel, TheRayMeetsThePlacedModelAtWorldDistance) {
    auto model = Read(FramedQuad());
    // Scaled by 2, then raised by 5: the quad lies at y 9 over -2..2.
    D3DXMATRIX world;
    D3DXMatrixScaling(&world, 2, 2, 2);
    world._42 = 5;
    const D3DXVECTOR3 down(0, -1, 0);
    float distance = 0;
    EXPECT_TRUE(RayMeetsModel(*model, world, D3DXVECTOR3(1.5f, 100, -1.5f), down, distance));
    EXPECT_NEAR(distance, 91, 1e-3);
    EXPECT_FALSE(RayMeetsModel(*model, world, D3DXVECTOR3(2.5f, 100, 0), down, distance))
        << "beside the quad";
    EXPECT_FALSE(
        RayMeetsModel(*model, world, D3DXVECTOR3(0, 100, 0), D3DXVECTOR3(0, 1, 0), distance))
        << "the quad is behind the ray";
}

// Rays are first held against a sphere around the model; one that comes close to its corners,
// or starts inside the sphere, still meets the triangles, and one that passes it meets nothing.
TEST(PickModel, RaysPastTheBoundingSphereMissAndRaysAtTheCornersMeet) {
    auto model = Read(FramedQuad());
    D3DXMATRIX world;
    D3DXMatrixScaling(&world, 2, 2, 2);
    world._42 = 5; // the quad lies at y 9 over -2..2
    struct Case {
        D3DXVECTOR3 origin, direction;
        bool meets;
    };
    const float slant = std::sqrt(0.5f);
    const Case cases[] = {
        {{1.999f, 100, 1.999f}, {0, -1, 0}, true},   // just inside a corner
        {{-1.999f, 100, -1.999f}, {0, -1, 0}, true}, // the opposite corner
        {{1.999f, 9.5f, 1.999f}, {0, -1, 0}, true},  // starting inside the sphere
        {{2.001f, 100, 2.001f}, {0, -1, 0}, false},  // just outside a corner
        {{0, 100, 50}, {0, -1, 0}, false},           // far beside the model
        {{0, 0, 0}, {0, -1, 0}, false},              // heading away below it
        {{-20, 29, 0}, {slant, -slant, 0}, true},    // slanting in through the middle
        {{-20, 29, 30}, {slant, -slant, 0}, false},  // slanting past it
    };
    for (const Case& c : cases) {
        float distance = 0;
        EXPECT_EQ(RayMeetsModel(*model, world, c.origin, c.direction, distance), c.meets)
            << c.origin.x << ", " << c.origin.y << ", " << c.origin.z;
    }
}

TEST(PickModel, MeshesThatDoNotFitTheirDataAreRefused) {
    for (const std::string& faces :
         {std::string("1;\n4;0,3,2,7;;"), std::string("2;\n4;0,3,2,1;;")}) {
        SCOPED_TRACE(faces);
        EXPECT_THROW(Read(FramedQuad(faces)), EngineError);
    }
    EXPECT_THROW(Read("not a model"), EngineError);
}

// A mesh of one polygon around `triangles` + 2 corners on three positions: a fan whose corners
// take two bytes a triangle to write.
std::string Fan(size_t triangles) {
    std::string corners = "0";
    for (size_t i = 1; i < triangles + 2; ++i)
        corners += i % 2 ? ",1" : ",2";
    return "xof 0303txt 0032\nMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; " +
           std::to_string(triangles + 2) + ";" + corners + ";; }\n";
}

// Triangles are drawn on what the file may build before they are made: three million of a fan,
// compressed into some 10 KB, are refused in little memory, as a file of its size may not
// build them; a hundred thousand plain are read.
TEST(PickModel, TrianglesBeyondWhatAFileOfItsSizeMayBuildAreRefused) {
    EXPECT_EQ(Read(Fan(100000))->corners.size(), 300000u);
    const std::string stored = torvane::test::CompressedXFile(Fan(3000000));
    EXPECT_LT(stored.size(), size_t(16) << 10);
    try {
        Read(stored);
        ADD_FAILURE() << "the fan was read";
    } catch (const EngineError& e) {
        EXPECT_STREQ(e.what(),
                     "cannot read the triangles of quad: more than a file of its size may build");
    }
}

} // namespace
} // namespace torvane::engine::qx
