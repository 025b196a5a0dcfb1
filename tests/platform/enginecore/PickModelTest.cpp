// The triangles a pick meets: read from a model's .x text with its frames' transforms,
// met by a ray through the entity's placement; a mesh that does not fit its data is refused.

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

} // namespace
} // namespace torvane::engine::qx
