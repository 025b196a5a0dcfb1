#include "DeviceFixture.h"

#include "device/FamilyRegistry.h"
#include "device/Viewports.h"
#include "resources/Textures.h"

#include <EGL/egl.h>

#include <future>
#include <thread>

namespace {

using qxtest::DeviceFixture;

// A mesh object of the engine core's: only its references matter here.
class FakeMesh : public IUnknown {
public:
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return ++references; }
    ULONG Release() override { return --references; }
    ULONG references = 1;
};

FakeMesh* meshToSend = nullptr;
int callbackMessages = 0;

void SendingCallback(int32_t message, int32_t, float, void*) {
    ++callbackMessages;
    if (message == 800 && meshToSend) {
        IUnknown* mesh = meshToSend;
        Internal_SendMesh(&mesh);
    }
}

using DeviceLifeTest = DeviceFixture;

TEST_F(DeviceLifeTest, CreationBuildsTheMainViewportAndHandsTheDeviceOut) {
    ASSERT_EQ(CreateDevice(), D3D_OK);
    ASSERT_NE(engineDevice, nullptr);
    IDirect3DDevice8* libraryDevice = nullptr;
    EXPECT_EQ(Internal_GetDevice(&libraryDevice), 1);
    EXPECT_EQ(libraryDevice, engineDevice);
    EXPECT_TRUE(qx::LibraryTablesBuilt());
    EXPECT_EQ(Viewport_GetWidth(0), qxtest::kMainWidth);
    EXPECT_EQ(Viewport_GetHeight(0), qxtest::kMainHeight);
    EXPECT_EQ(Viewport_GetHwnd(0), mainWindow);
    EXPECT_TRUE(Logged("VIEWPORT MANAGER : Main viewport initialized (802x585)"));
    DWORD zBias = 99;
    engineDevice->GetRenderState(D3DRS_ZBIAS, &zBias);
    EXPECT_EQ(zBias, 0u);
}

TEST_F(DeviceLifeTest, CreationTakesTheFloatingPointRequestAndTheCaps) {
    EXPECT_EQ(Internal_SetFPUPreserve(1), 1);
    ASSERT_EQ(CreateDevice(), D3D_OK);
    D3DDEVICE_CREATION_PARAMETERS creation{};
    engineDevice->GetCreationParameters(&creation);
    EXPECT_TRUE(creation.BehaviorFlags & D3DCREATE_FPU_PRESERVE);
    EXPECT_TRUE(creation.BehaviorFlags & D3DCREATE_SOFTWARE_VERTEXPROCESSING);
    D3DCAPS8 caps{};
    engineDevice->GetDeviceCaps(&caps);
    EXPECT_EQ(qx::TheDevice.DeviceCaps.MaxTextureWidth, caps.MaxTextureWidth);
    EXPECT_GT(qx::TheDevice.DeviceCaps.MaxTextureWidth, 0u);
    EXPECT_EQ(qx::TheDevice.PresentParams.hDeviceWindow, mainWindow);
}

TEST_F(DeviceLifeTest, ASecondCreationLetsGoOfTheFirstDevice) {
    ASSERT_EQ(CreateDevice(), D3D_OK);
    HWND other = d3d8gl::RegisterWindow(64, 48);
    ASSERT_EQ(Viewport_Create(other, 0, nullptr), 1);
    IDirect3DDevice8* first = engineDevice;
    engineDevice = nullptr; // the test keeps the first device's engine reference

    ASSERT_EQ(CreateDevice(), D3D_OK);
    EXPECT_NE(engineDevice, first);
    EXPECT_TRUE(Logged("DEVICE INIT : Unloading previous device leak !!! WARNING !! Can be "
                       "really instable !"));
    EXPECT_TRUE(Logged("DEVICE INIT : Device cleaned"));
    EXPECT_EQ(Log().find("The first viewport created should have the index 0"), std::string::npos);
    // Nothing of the library's is left on the first device: its viewports went with it.
    EXPECT_EQ(first->Release(), 0u);
    EXPECT_EQ(Viewport_GetHwnd(1), 0u);
    IDirect3DSurface8* backBuffer = nullptr;
    ASSERT_EQ(Internal_GetBackbuffer(&backBuffer), 1);
    IDirect3DDevice8* owner = nullptr;
    backBuffer->GetDevice(&owner);
    EXPECT_EQ(owner, engineDevice);
    owner->Release();
    backBuffer->Release();
}

TEST_F(DeviceLifeTest, AFailedCreationIsLoggedAndReturned) {
    D3DPRESENT_PARAMETERS bad = parameters;
    bad.BackBufferCount = 9;
    bad.BackBufferFormat = static_cast<D3DFORMAT>(12345);
    HRESULT result = QXSystem_CreateDevice(0, D3DDEVTYPE_HAL, mainWindow, 0, &bad, &engineDevice,
                                           &direct3d);
    EXPECT_LT(result, 0);
    EXPECT_EQ(engineDevice, nullptr);
    EXPECT_NE(Log().find("| DEVICE INIT : Failed : Error " + std::to_string(result) + ", "),
              std::string::npos);
    EXPECT_EQ(QXSystem_CreateDevice(0, D3DDEVTYPE_HAL, mainWindow, 0, &parameters, nullptr,
                                    nullptr),
              D3DERR_INVALIDCALL);
}

// A layer call refused because the device's context cannot be made current on this thread (here it
// is current on another) fails, and says so in the library's log.
TEST_F(DeviceLifeTest, ALayerCallRefusedIsLogged) {
    ASSERT_EQ(CreateDevice(), D3D_OK);
    ASSERT_EQ(engineDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
    EGLDisplay display = eglGetCurrentDisplay();
    EGLContext devices = eglGetCurrentContext();
    ASSERT_NE(devices, EGL_NO_CONTEXT);
    eglReleaseThread();
    std::promise<void> held, done;
    std::thread holder([&] {
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, devices);
        held.set_value();
        done.get_future().wait();
        eglReleaseThread();
    });
    held.get_future().wait();
    EXPECT_EQ(engineDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_NOTAVAILABLE);
    done.set_value();
    holder.join();
    EXPECT_NE(Log().find("| D3D8 LAYER : Clear : refused, the device's OpenGL context can't be "
                         "made current on this thread"),
              std::string::npos);
    EXPECT_EQ(engineDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
}

TEST_F(DeviceLifeTest, AHandedOverDeviceGetsTheLibraryTables) {
    IDirect3DDevice8* own = nullptr;
    ASSERT_EQ(direct3d->CreateDevice(0, D3DDEVTYPE_HAL, mainWindow, 0, &parameters, &own), D3D_OK);
    IUnknown* handed = own;
    EXPECT_EQ(SetDevice(&handed), 0);
    IDirect3DDevice8* libraryDevice = nullptr;
    Internal_GetDevice(&libraryDevice);
    EXPECT_EQ(libraryDevice, own);
    EXPECT_TRUE(qx::LibraryTablesBuilt());
    EXPECT_GE(TextureFactory_GetCount(), 1); // the reserved record "no texture"
    // The hand-over made no viewport: that is the engine core's device and window.
    EXPECT_EQ(Viewport_GetWidth(0), 0);

    // Handing the device over again keeps what the tables hold.
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(own->CreateTexture(4, 4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    int32_t id = TextureFactory_GetNewTextureId();
    TextureFactory_SetTextureData(id, &texture);
    texture->Release();
    own->AddRef();
    handed = own;
    EXPECT_EQ(SetDevice(&handed), 0);
    IDirect3DTexture8* kept = nullptr;
    EXPECT_EQ(Internal_GetTexture(id, &kept), 1);
    EXPECT_EQ(kept, texture);
    kept->Release();
    ReleaseAll();
    EXPECT_EQ(ShutDownDevice(), 0); // the handed-over reference was the only one
}

TEST_F(DeviceLifeTest, SetDeviceRefusesWhatIsNoDevice) {
    IUnknown* notADevice = direct3d;
    EXPECT_EQ(SetDevice(&notADevice), 1);
    EXPECT_EQ(SetDevice(nullptr), 1);
    IDirect3DDevice8* libraryDevice = nullptr;
    Internal_GetDevice(&libraryDevice);
    EXPECT_EQ(libraryDevice, nullptr);
}

class ShutDownTest : public DeviceFixture, public ::testing::WithParamInterface<BOOL> {};

// In a window or in full screen, the library lets go of its own reference only and counts
// the others truly.
TEST_P(ShutDownTest, CountsWhatOthersStillHoldAndLeavesIt) {
    parameters.Windowed = GetParam();
    ASSERT_EQ(CreateDevice(), D3D_OK);
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(engineDevice->CreateTexture(8, 8, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture),
              D3D_OK);
    ReleaseAll();
    engineDevice->Release();
    engineDevice = nullptr;
    EXPECT_EQ(ShutDownDevice(), 1); // the texture's reference
    EXPECT_TRUE(Logged("RELEASING : PROBLEM. Not all ressources have been freed. Check if you "
                       "unloaded all of your 3d objects ! Memory leak "));
    EXPECT_TRUE(Logged("RELEASING : Number of non-released objects : 1"));
    EXPECT_TRUE(Logged("QUENYX 3D : Successfully unloaded !"));

    IDirect3DDevice8* stillAlive = nullptr;
    ASSERT_EQ(texture->GetDevice(&stillAlive), D3D_OK);
    EXPECT_EQ(stillAlive->Release(), 1u);
    EXPECT_EQ(texture->Release(), 0u);
}

INSTANTIATE_TEST_SUITE_P(WindowedAndFullScreen, ShutDownTest, ::testing::Values(TRUE, FALSE));

TEST_F(DeviceLifeTest, ShutDownOfACleanLibraryCountsNothingAndClosesTheLog) {
    ASSERT_EQ(CreateDevice(), D3D_OK);
    ReleaseAll();
    engineDevice->Release();
    engineDevice = nullptr;
    EXPECT_EQ(ShutDownDevice(), 0);
    std::string log = Log();
    EXPECT_EQ(log.find("RELEASING"), std::string::npos);
    EXPECT_TRUE(Logged("# QXUTIL62 Released     #"));
    AddLog("after the end");
    EXPECT_EQ(Log().find("after the end"), std::string::npos);
    EXPECT_EQ(ShutDownDevice(), 0); // again, without a device
}

TEST_F(DeviceLifeTest, RenderModesReachTheDeviceOnlyWithOne) {
    EXPECT_EQ(Device_SetShadeMode(D3DSHADE_FLAT), 1);
    EXPECT_EQ(qx::TheEngineSettings.ShadeMode, D3DSHADE_GOURAUD);
    ASSERT_EQ(CreateDevice(), D3D_OK);
    EXPECT_EQ(Device_SetShadeMode(D3DSHADE_FLAT), 1);
    EXPECT_EQ(Device_SetRenderMode(D3DFILL_WIREFRAME), 1);
    DWORD shade = 0, fill = 0;
    engineDevice->GetRenderState(D3DRS_SHADEMODE, &shade);
    engineDevice->GetRenderState(D3DRS_FILLMODE, &fill);
    EXPECT_EQ(shade, DWORD(D3DSHADE_FLAT));
    EXPECT_EQ(fill, DWORD(D3DFILL_WIREFRAME));
}

TEST_F(DeviceLifeTest, TexturesAreHandedOutByIdWithAReference) {
    ASSERT_EQ(CreateDevice(), D3D_OK);
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(engineDevice->CreateTexture(8, 8, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture),
              D3D_OK);
    int32_t id = TextureFactory_GetNewTextureId();
    ASSERT_EQ(TextureFactory_SetTextureData(id, &texture), 1);
    IDirect3DTexture8* out = nullptr;
    EXPECT_EQ(Internal_GetTexture(id, &out), 1);
    EXPECT_EQ(out, texture);
    out->Release();
    for (int32_t bad : {0, -1, id + 1, 100000}) {
        EXPECT_EQ(Internal_GetTexture(bad, &out), 0) << bad;
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(Internal_GetTexture(id, nullptr), 0);
    EXPECT_EQ(texture->Release(), 1u); // the table's own
}

TEST(EngineSettingsTest, ShaderModeEchoesItsArgument) {
    EXPECT_EQ(Engine_SetShaderMode(5), 5);
    EXPECT_EQ(qx::TheEngineSettings.ShaderMode, 1);
    EXPECT_EQ(Engine_SetShaderMode(0), 0);
    EXPECT_EQ(qx::TheEngineSettings.ShaderMode, 0);
    EXPECT_EQ(SetShaderIndex(77), 0);
    EXPECT_EQ(GetShaderIndex(), 77);
}

TEST(EngineSettingsTest, PolygonsAreCountedWithOrWithoutTheEngineCounter) {
    qx::TheEngineSettings = qx::EngineSettings{};
    qx::CountPolygons(12);
    int32_t engineCounter = 0;
    EXPECT_EQ(System_SetVariables(0, &engineCounter, 0), 1);
    qx::CountPolygons(30);
    EXPECT_EQ(engineCounter, 30);
    EXPECT_EQ(qx::TheEngineSettings.PolygonCounter, 42);
    qx::TheEngineSettings = qx::EngineSettings{};
}

TEST(InternalMeshTest, AMeshComesOnlyFromTheAnswerToItsRequest) {
    qx::TheEngineSettings = qx::EngineSettings{};
    FakeMesh mesh;
    IUnknown* out = &mesh;
    EXPECT_EQ(Internal_GetMesh(3, &out), 0); // no callback yet
    EXPECT_EQ(out, nullptr);

    Engine_SetCallback(SendingCallback);
    meshToSend = &mesh;
    EXPECT_EQ(Internal_GetMesh(3, &out), 1);
    EXPECT_EQ(out, &mesh);
    EXPECT_EQ(mesh.references, 2u);

    meshToSend = nullptr; // the engine core does not answer this time
    EXPECT_EQ(Internal_GetMesh(4, &out), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(mesh.references, 2u);
    EXPECT_EQ(callbackMessages, 2);
    qx::TheEngineSettings = qx::EngineSettings{};
}

} // namespace
