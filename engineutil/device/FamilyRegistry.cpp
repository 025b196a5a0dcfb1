#include "FamilyRegistry.h"

#include "DeviceState.h"
#include "Maths.h"
#include "QxDevice.h"
#include "Viewports.h"
#include "models/BoundingVolumes.h"
#include "models/Entities.h"
#include "models/MD2Models.h"
#include "models/MDLModels.h"
#include "models/ShadowVolumes.h"
#include "models/XModels.h"
#include "resources/Fonts.h"
#include "resources/FrameRateCounter.h"
#include "resources/GeneratedTextures.h"
#include "resources/Lights.h"
#include "resources/Materials.h"
#include "resources/Textures.h"
#include "world/PathFinding.h"
#include "world/Terrain.h"
#include "world/Atmosphere.h"
#include "world/BspLevels.h"
#include "world/CloudSky.h"
#include "world/MovieCapture.h"
#include "world/PakArchives.h"
#include "world/TextMaps.h"
#include "world/WadPackages.h"

#include <vector>

namespace qx {
namespace {

struct InitialisationStep {
    const char* Family;
    void (*Run)();
    bool OnHandOver; // builds the library's own tables, needed however the device arrived
};

struct ReleaseStep {
    const char* Family;
    void (*Run)();
};

struct DeviceResetStep {
    const char* Family;
    void (*Lost)();
    void (*Reset)();
};

void ResetDepthBias() {
    CurrentDevice()->SetRenderState(D3DRS_ZBIAS, 0);
}

void InitialiseMainViewport() {
    Viewport_Initialize();
}

void InitialiseMaterials() {
    MaterialFactory_Initialize();
}

void InitialiseTextureTable() {
    TextureFactory_Initialize();
    TextureFactory_InitializeTextureMemory();
}

void InitialiseBoundingVolumes() {
    Boundings_Init();
    BoundingBox_Initialize();
}

void BuildFrameRateGlyphs() {
    BuildFrameRateCounter();
}

void BuildDefaultBumpTexture() {
    TextureFactory_CreateBumpMap();
}

void BuildTables() {
    BuildSinCosTables();
}

// Device creation builds the families in this order, later ones resting on earlier ones:
// state caches; materials; the texture table and the texture memory; the frame-rate
// glyphs; the default bump texture (texture id 1); the main viewport; the atmosphere with
// its sky and fog defaults; the bounding volumes; the depth bias; the sine and cosine
// tables. A family joins with one line at its place.
const std::vector<InitialisationStep> kInitialisationChain = {
    {"state caches", ResetStateCaches, true},
    {"materials", InitialiseMaterials, true},
    {"texture table", InitialiseTextureTable, true},
    {"frame-rate glyphs", BuildFrameRateGlyphs, false},
    {"default bump texture", BuildDefaultBumpTexture, false},
    {"main viewport", InitialiseMainViewport, false},
    {"atmosphere", InitialiseAtmosphereForDevice, false},
    {"bounding volumes", InitialiseBoundingVolumes, true},
    {"depth bias", ResetDepthBias, false},
    {"sine and cosine tables", BuildTables, true},
};

// ReleaseAll frees in this order: terrains, atmosphere, materials, textures (and the
// texture table's block), lights, shadow volumes, BSP levels, PAK archives, viewports, WAD
// packages, X-file models, entities, MDL models, MD2 models.
const std::vector<ReleaseStep> kReleaseChain = {
    {"terrains", [] { Terrain_FreeAll(); }},
    {"atmosphere", [] { Atmosphere_UnloadAll(); }},
    {"cloud dome", ReleaseCloudDome},
    {"text maps", ReleaseTextMaps},
    {"materials", [] { MaterialFactory_UnloadAll(); }},
    // Fonts hold device objects too; they go before the textures their glyphs live in.
    {"fonts", [] { TextureFont_Unload(); }},
    {"textures", [] { TextureFactory_UnloadAll(); }}, // frees the texture table's block once
    {"lights", [] { LightFactory_Unload(); }},
    {"shadow volumes", [] { ShadowVolume_FreeAll(); }},
    {"BSP levels", [] { BSPSystem_DestroyAll(); }},
    {"PAK archives", [] { Archive_CloseAll(); }},
    {"viewports", [] { Viewport_UnloadAll(); }},
    {"WAD packages", [] { WAD_CloseAll(); }},
    {"raw frame dump", CloseRawFrameDump},
    {"path finding", ReleasePathFinding},
    {"X-file models", UnloadAllXModels},
    {"entities", UnloadAllEntities},
    {"MDL models", UnloadAllMDLModels},
    {"MD2 models", UnloadAllMD2Models},
    {"actor shaders", [] { MD2System_LostAll(); }},
};

// Viewport_ResetDevice runs the lost steps before and the reset steps after the reset:
// MDL models, then X-file models.
const std::vector<DeviceResetStep> kDeviceResetSteps = {
    {"MDL models", [] { MDL_OnLostAll(); }, [] { MDL_OnResetAll(); }},
    {"X-file models", [] { XModels_OnLost(); }, [] { XModels_OnReset(); }},
};

// ShutDownDevice releases these before the device: the frame-rate glyph texture and its
// vertex buffer.
const std::vector<ReleaseStep> kShutdownSteps = {
    {"frame-rate counter", ReleaseFrameRateCounter},
    {"unit sphere mesh", [] { Boundings_Unload(); }},
    {"shadow buffers", [] { ShadowVolume_LostAll(); }},
    {"actor shaders", [] { MD2System_LostAll(); }},
};

bool tablesBuilt = false;

} // namespace

void RunInitialisationChain(DeviceArrival arrival) {
    for (const InitialisationStep& step : kInitialisationChain)
        if (arrival == DeviceArrival::Created || step.OnHandOver)
            step.Run();
    tablesBuilt = true;
}

bool LibraryTablesBuilt() {
    return tablesBuilt;
}

void RunReleaseChain() {
    for (const ReleaseStep& step : kReleaseChain)
        step.Run();
    tablesBuilt = false;
}

void RunDeviceLostSteps() {
    for (const DeviceResetStep& step : kDeviceResetSteps)
        step.Lost();
}

void RunDeviceResetSteps() {
    for (const DeviceResetStep& step : kDeviceResetSteps)
        step.Reset();
}

void RunShutdownSteps() {
    for (const ReleaseStep& step : kShutdownSteps)
        step.Run();
}

} // namespace qx
