#include "resources/Lights.h"

#include "LibraryFixture.h"

namespace {

class Lights : public LibraryTest {
protected:
    void TearDown() override {
        LightFactory_Unload();
        LibraryTest::TearDown();
    }
    static D3DLIGHT8 pointLight() {
        D3DLIGHT8 light{};
        light.Type = D3DLIGHT_POINT;
        light.Diffuse = {1, 1, 1, 1};
        light.Range = 50;
        light.Attenuation0 = 1;
        return light;
    }
};

} // namespace

TEST_F(Lights, IdsStartAtOneAndNamesDefault) {
    D3DLIGHT8 light = pointLight();
    EXPECT_EQ(LightFactory_CreateLight(&light, nullptr, 0), 1);
    EXPECT_EQ(LightFactory_CreateLight(&light, "lamp", 0), 2);
    char name[256];
    LightFactory_GetLightName(1, name);
    EXPECT_STREQ(name, "Light1");
    EXPECT_EQ(LightFactory_GetLightIDByName("LAMP"), 2);
    EXPECT_EQ(LightFactory_GetLightIDByName("none"), 0);
    EXPECT_TRUE(Logged("LIGHT ENGINE : LightFactory_GetLightIDByName : Couldn't find the light "
                       "'none' in the lights array"));
    EXPECT_EQ(LightFactory_GetLightName(3, name), 0);
    EXPECT_TRUE(
        Logged("LIGHT ENGINE : LightFactory_GetLightName : LightID Index out of range => 3"));
}

TEST_F(Lights, DefaultsReplaceTheGivenRecord) {
    D3DLIGHT8 light = pointLight(), out{};
    int32_t id = LightFactory_CreateLight(&light, nullptr, 1);
    ASSERT_EQ(LightFactory_GetLightInfo(id, &out), 1);
    EXPECT_EQ(out.Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_EQ(out.Direction.y, -1.0f);
    EXPECT_EQ(out.Ambient.a, 0.8f);
    EXPECT_EQ(out.Attenuation0, 0.5f);
    EXPECT_EQ(LightFactory_CreateLight(nullptr, nullptr, 1), 2);
    EXPECT_EQ(LightFactory_CreateLight(nullptr, nullptr, 0), 0);
}

TEST_F(Lights, QuickLights) {
    D3DVECTOR at{1, 2, 3}, none{0, 0, 0}, down{0, -2, 0};
    int32_t point = LightFactory_CreateQuickPointLight(&at, 1, 1, 1, 1, 100, "p", 0.5f);
    D3DLIGHT8 out{};
    LightFactory_GetLightInfo(point, &out);
    EXPECT_EQ(out.Specular.r, 0.5f);
    EXPECT_EQ(out.Specular.a, 1.0f);
    EXPECT_FLOAT_EQ(out.Attenuation0, 0.1f);
    EXPECT_EQ(out.Position.z, 3.0f);
    EXPECT_EQ(LightFactory_CreateQuickDirectionalLight(&none, 1, 1, 1, 1, "d", 1), 0);
    EXPECT_TRUE(Logged("You can't create a directional light with no direction"));
    int32_t directional = LightFactory_CreateQuickDirectionalLight(&down, 1, 0, 0, 1, "d", 1);
    LightFactory_GetLightInfo(directional, &out);
    EXPECT_EQ(out.Direction.y, -2.0f); // not normalised
}

TEST_F(Lights, SettersRespectTheLightType) {
    D3DVECTOR down{0, -1, 0}, there{0, 0, 2}, zero{0, 0, 0};
    int32_t directional = LightFactory_CreateQuickDirectionalLight(&down, 1, 1, 1, 1, nullptr, 1);
    EXPECT_EQ(LightFactory_SetLightRange(directional, 10), 0);
    EXPECT_TRUE(Logged("LIGHT ENGINE : LightFactory_SetLightRange : you can't set the range of a "
                       "directional light => 0"));
    EXPECT_EQ(LightFactory_SetLightDirection(directional, &there), 1);
    D3DLIGHT8 out{};
    LightFactory_GetLightInfo(directional, &out);
    EXPECT_EQ(out.Direction.z, 1.0f);
    EXPECT_EQ(LightFactory_SetLightDirection(directional, &zero), 0);
    EXPECT_TRUE(Logged("you can't set a null vector as a direction for a light => 1"));
    D3DLIGHT8 light = pointLight();
    int32_t point = LightFactory_CreateLight(&light, nullptr, 0);
    EXPECT_EQ(LightFactory_SetLightDirection(point, &there), 0);
    EXPECT_TRUE(Logged("you can't set the direction of a point light => 1"));
    EXPECT_EQ(LightFactory_SetLightRange(point, 7), 1);
    EXPECT_EQ(LightFactory_SetLightRange(9, 7), 0);
    EXPECT_TRUE(
        Logged("LIGHT ENGINE : LightFactory_SetLightRange : LightId Index out of range. => 9"));
}

TEST_F(Lights, UpdateGivesALightWithoutAttenuationSomeInTheCallersRecordToo) {
    D3DLIGHT8 light = pointLight();
    int32_t id = LightFactory_CreateLight(&light, nullptr, 0);
    light.Attenuation0 = 0;
    EXPECT_EQ(LightFactory_UpdateLight(id, &light), 1);
    EXPECT_FLOAT_EQ(light.Attenuation0, 0.1f);
    D3DLIGHT8 out{};
    LightFactory_GetLightInfo(id, &out);
    EXPECT_FLOAT_EQ(out.Attenuation0, 0.1f);
    EXPECT_EQ(out.Attenuation1, 0.0f);
    EXPECT_EQ(LightFactory_UpdateLight(0, &light), 0);
    EXPECT_TRUE(
        Logged("LIGHT ENGINE : LightFactory_UpdateLight : LightID Index out of range. => 0 "));
}

TEST_F(Lights, CountsOfLightsAndEnabledLights) {
    D3DLIGHT8 light = pointLight();
    for (int i = 0; i < 3; ++i)
        LightFactory_CreateLight(&light, nullptr, 0);
    EXPECT_EQ(LightFactory_EnableLight(2, 0), 1);
    EXPECT_EQ(LightFactory_GetEnabledLightCount(), 2);
    EXPECT_EQ(LightFactory_GetLightCount(), 3);
    EXPECT_EQ(LightFactory_IsLightEnabled(2), 0);
    EXPECT_EQ(LightFactory_IsLightEnabled(3), 1);
    EXPECT_EQ(LightFactory_IsLightEnabled(4), 0);
}

TEST_F(Lights, DeletingNeedsADevice) {
    D3DLIGHT8 light = pointLight();
    LightFactory_CreateLight(&light, nullptr, 0);
    EXPECT_EQ(LightFactory_DeleteLight(1), 0);
    EXPECT_TRUE(Logged("LIGHT ENGINE : LightFactory_DeleteLight : You try to delete a light while "
                       "the engine isn't initialized or have been unloaded."));
    EXPECT_EQ(LightFactory_DeleteLight(5), 0);
    EXPECT_TRUE(
        Logged("LIGHT ENGINE : LightFactory_DeleteLight : Wrong index, out of range => 5 "));
}

TEST_F(Lights, OnTheDeviceDeleteReturnsTheDeviceIndexAndRecordsComeBack) {
    REQUIRE_DEVICE();
    IDirect3DDevice8* device = qx::CurrentDevice();
    D3DLIGHT8 light = pointLight();
    EXPECT_EQ(LightFactory_CreateLight(&light, nullptr, 0), 1);
    EXPECT_EQ(LightFactory_CreateLight(&light, nullptr, 0), 2);
    DWORD lighting = 0, normalize = 0, ambient = 0;
    device->GetRenderState(D3DRS_LIGHTING, &lighting);
    device->GetRenderState(D3DRS_NORMALIZENORMALS, &normalize);
    device->GetRenderState(D3DRS_AMBIENT, &ambient);
    EXPECT_EQ(lighting, 1u);
    EXPECT_EQ(normalize, 1u);
    EXPECT_EQ(ambient, 0xFF000000u);
    BOOL enabled = FALSE;
    device->GetLightEnable(1, &enabled);
    EXPECT_TRUE(enabled);

    EXPECT_EQ(LightFactory_DeleteLight(2), 1);
    device->GetLightEnable(1, &enabled);
    EXPECT_FALSE(enabled);
    EXPECT_EQ(LightFactory_DeleteLight(1), 0);
    EXPECT_EQ(LightFactory_DeleteLight(1), 0); // no longer in use: silently 0
    EXPECT_EQ(LightFactory_CreateLight(&light, nullptr, 0), 1);

    LightFactory_SetLightRange(1, 12);
    D3DLIGHT8 onDevice{};
    device->GetLight(0, &onDevice);
    EXPECT_EQ(onDevice.Range, 12.0f);
    LightFactory_EnableSpecularLighting(1);
    DWORD specular = 0;
    device->GetRenderState(D3DRS_SPECULARENABLE, &specular);
    EXPECT_EQ(specular, 1u);
}
