#include "device/Colour.h"
#include "device/Paths.h"
#include "device/QxDevice.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(FastNormalizeTest, IsWithinAFifthOfAPercent) {
    D3DXVECTOR3 vector(3.0f, 0.0f, 4.0f);
    EXPECT_EQ(FastNormalize(&vector), 0);
    EXPECT_NEAR(vector.x, 0.6f, 0.6f * 0.002f);
    EXPECT_EQ(vector.y, 0.0f);
    EXPECT_NEAR(vector.z, 0.8f, 0.8f * 0.002f);
}

TEST(UnpackColorTest, SplitsRedGreenBlueAndIgnoresAlpha) {
    float red, green, blue, alpha;
    EXPECT_EQ(qx::UnpackColor(0x80FF8000u, red, green, blue, alpha), 1);
    EXPECT_FLOAT_EQ(red, 1.0f);
    EXPECT_FLOAT_EQ(green, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(blue, 0.0f);
    EXPECT_FLOAT_EQ(alpha, 1.0f);
}

TEST(FrameExportsTest, VersionPathAndRegistration) {
    int32_t version = 0, revision = 0;
    EXPECT_EQ(GetDllVersion(&version, &revision), 0);
    EXPECT_EQ(version, 6);
    EXPECT_EQ(revision, 100);

    char path[256];
    EXPECT_EQ(GetPathDLL(path), 1);
    EXPECT_EQ(path, qx::LibraryFilePath().substr(0, 255));
    EXPECT_EQ(path[0], '/');

    EXPECT_EQ(CheckEngineRegistration("/usr/lib/x86_64-linux-gnu/libc.so.6"), 0);
    EXPECT_EQ(DeRegistration("quenyx3d.dll"), 0);
    EXPECT_EQ(SetDebugValue(1, 2), 1);
    EXPECT_EQ(RenderAllDebug(), 1);
}

} // namespace
