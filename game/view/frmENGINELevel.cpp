// A map's scenery: ground, roads, water, environment map, trees, landscapes, sun.

#include "frmENGINE.h"

#include "MediaPaths.h"
#include "ProgramFolder.h"
#include "Random.h"
#include "Shared.h"

#include <array>
#include <numbers>

namespace torvane {

namespace {

constexpr float HalfPi = std::numbers::pi_v<float> / 2;
// Apart from the three around the centre, the lines come in pairs 8 apart, such as 51 and 59.
// PlantTrees uses the same list for x and z.
constexpr std::array<float, 19> kTreeLines{-209, -201, -159, -151, -109, -101, -59, -51, -9, 0,
                                           9,    51,   59,   101,  109,  151,  159,  201,  209};
constexpr uint32_t OpaqueBlack = 0xFF000000;

struct WaterSetUp {
    float x, z, scale;
};

struct LandscapeSetUp {
    int32_t chunksX, chunksZ;
    float x, z;
};
// The order counts: LoadLandscapes plants trees on entries 0 to 2 with ranges written for each,
// and entry 3 gets none.
constexpr std::array<LandscapeSetUp, 4> kLandscapes{{{10, 3, -1280, 300}, {2, 4, 400, -400}, {2, 4, -912, -400},
                                                     {5, 1, -640, -550}}};

// Rnd must stay below 1 to keep the index within 0 to 18. A draw of 0.5 gives 9.5, cut to index 9,
// which is the line at 0.
float TreeLine() { return kTreeLines[static_cast<size_t>(19 * Rnd())]; }
// Gives whole numbers from 0 to range - 1, so Whole(800) ends at 799.
float Whole(float range) { return static_cast<float>(static_cast<int>(range * Rnd())); }

} // namespace

// LoadGround has to come first, as it creates the road and ground meshes, the water mesh and the
// cube surface that the later steps use. Glass City adds its decoration before the loop below, so
// those meshes become pickable too.
void frmENGINE::LoadLevel(const std::string& LevelName) {
    selectedMap_ = GameSettings().SelectedMap;
    scene_->SetBackgroundColor(0, 0.6f, 1);
    LoadGround(LevelName);
    if (LevelName == "Glass City") LoadGlassCity();
    // The pointer finds the board on the ground and the roads, wherever they rise or fall.
    for (auto& mesh : level_) mesh->SetPickable(true);
    // LoadWater looks this texture up by its name, so it must be loaded before.
    LoadTexture(media::WaterTexture(LevelName), "Wasser");
    LoadWater(LevelName);
    // RenderSurface is null when the cube map could not be made; the water then goes without a
    // mirror image.
    if (GameSettings().EnvMapping == 1 && RenderSurface && LevelName != "Snowy Hills" && LevelName != "Glass City")
        Optional("the water's mirror image", [&] {
            LoadEnvironmentMap();
            return true;
        });
    if (GameSettings().Trees == 1) PlantTrees(LevelName);
    // Optional returns false when the loading throws. Some landscapes may exist by then, so all
    // four are dropped together, and RenderFrame skips the empty entries.
    if (selectedMap_ == 2 || selectedMap_ == 3)
        if (!Optional("the landscapes", [&] {
                LoadLandscapes(LevelName);
                return true;
            }))
            landscapes_.fill(nullptr);
    LoadSun(LevelName);
}

// level_: ground, road 1, road 2, asphalt 1, asphalt 2, under-road 1, under-road 2,
// then on Glass City its two decoration meshes.
void frmENGINE::LoadGround(const std::string& level) {
    level_.clear();
    // Exactly seven meshes are needed here, because LoadGlassCity addresses them by index and
    // expects its own two at 7 and 8.
    for (int i = 0; i < 7; ++i) level_.push_back(scene_->CreateMesh(""));
    // The mesh is created on every map, and those for which LoadWater has no entry simply leave it
    // empty.
    water_ = scene_->CreateMesh("");
    RenderSurface = Optional("the water's cube map", [&] { return scene_->CreateCubeSurface(128); });

    engine::Mesh& ground = *level_[0];
    LoadModel(ground, media::GroundModel(level));
    // The ground lies 0.2 below the roads at height 5, so the two do not share a plane and flicker
    // against each other.
    ground.SetPosition(0, 4.8f, 0);
    ground.SetScale(0.5f, 0.5f, 0.5f);
    ground.SetRotation(0, HalfPi, 0);
    ground.SetMaterial(0, -1);

    for (int i = 1; i <= 4; ++i) {
        engine::Mesh& road = *level_[i];
        // Meshes 1 and 2 share the road model, 3 and 4 the asphalt model.
        LoadModel(road, i <= 2 ? media::RoadModel(level) : media::AsphaltModel(level));
        road.SetPosition(0, 5, 0);
        road.SetScale(0.5f, 0.5f, 0.5f);
        road.SetMaterial(0, -1);
        // The two meshes of a pair are half a turn apart: 1 and 3 turn by 90 degrees, 2 and 4 by
        // -90, so one model serves both sides.
        road.SetRotation(0, i % 2 == 1 ? HalfPi : -HalfPi, 0);
    }
    for (int i = 5; i <= 6; ++i) {
        engine::Mesh& under = *level_[i];
        LoadModel(under, media::UnderRoadModel(level));
        // The two under-road meshes are moved 35 to either side and lie at -3, the height
        // PickCrossroads and PickLots give the marker for their highest numbers.
        under.SetPosition(i == 5 ? 35.0f : -35.0f, -3, 0);
        under.SetRotation(0, i == 5 ? HalfPi : -HalfPi, 0);
        under.SetScale(0.5f, 0.5f, 0.5f);
    }
}

// Runs after LoadGround, since it restyles the meshes made there as well as adding two of its own.
void frmENGINE::LoadGlassCity() {
    for (int number = 1; number <= 2; ++number) {
        auto decoration = scene_->CreateMesh("");
        LoadModel(*decoration, media::DecorationModel(number));
        decoration->SetPosition(0, 4.8f, 0);
        decoration->SetScale(0.5f, 0.5f, 0.5f);
        decoration->SetRotation(0, number == 1 ? HalfPi : -HalfPi, 0);
        decoration->SetMaterial(0, -1);
        level_.push_back(decoration);
    }
    // Both materials must exist before they are assigned by name below. The ground's is the denser
    // of the two, 0.35 against 0.25.
    materials_->CreateAlphaMaterial(1, 1, 1, 0.35f, "glass");
    materials_->CreateAlphaMaterial(1, 1, 1, 0.25f, "glass2");
    for (int i = 1; i <= 4; ++i) {
        SetMaterialByName(*level_[i], "glass2");
        // This moves the roads and asphalt from 5 to 4, beneath the ground at 4.8, where they show
        // through its transparent material.
        level_[i]->SetPosition(0, 4, 0);
    }
    SetMaterialByName(*level_[0], "glass");
    for (size_t i : {7u, 8u, 5u, 6u}) SetMaterialByName(*level_[i], "glass2");
}

// A map without an entry returns early and keeps the empty water mesh.
void frmENGINE::LoadWater(const std::string& level) {
    WaterSetUp water{};
    if (level == "Rocky Mountain") water = {-472, -270, 15};
    else if (level == "Tropical Island" || level == "Snowy Hills") water = {-945, -400, 30};
    else return;
    water_->CreateWaterGrid(water.x, -3, water.z, 64, 0, true, 0);
    water_->SetScale(water.scale, 0, water.scale);
    water_->SetTexture(engine_->Globals().GetTextureIndex("Wasser"), -1);
}

// The caller must have checked RenderSurface. All six faces are taken from one point, and the
// water receives the texture only after the last, so a failure on the way leaves it without a
// half-made map.
void frmENGINE::LoadEnvironmentMap() {
    const EngineVector eye{1256, 0, -100};
    RenderSurface->StartRenderFace(0, eye);
    RenderSurface->EndRenderFace();
    for (int face : {1, 5, 4, 3, 2}) {
        RenderSurface->SelectFace(face);
        RenderSurface->StartRenderFace(face, eye);
        RenderSurface->EndRenderFace();
    }
    water_->SetCubeEnvironmentMap(true, RenderSurface->GetTexture(), -1);
}

void frmENGINE::AddTree(float x, float y, float z) {
    // The texture is found by name, so PlantTrees must have loaded "TreeTexture" before the first
    // tree is added.
    auto tree = scene_->CreateBillboard(engine_->Globals().GetTextureIndex("TreeTexture"), x, y, z, 64, -64, "", 0,
                                        0, 0, true, 0);
    tree->SetBlendingMode(2);
    tree->SetAlphaTest(true, 32, true, true);
    tree->SetScale(0.3f, 0.45f, 0.3f);
    trees_.push_back(tree);
}

void frmENGINE::PlantTrees(const std::string& level) {
    // Opaque black is the colour key, so black parts of the picture are cut out around the tree.
    LoadTexture(media::TreeTexture(level), "TreeTexture", OpaqueBlack);
    for (int i = 1; i <= 100; ++i) {
        // Both coordinates come from the same 19 lines, which gives 361 spots for 100 trees; two
        // trees may land on the same one.
        const float x = TreeLine();
        const float z = TreeLine();
        AddTree(x, 29.5f, z);
    }
}

// Called after PlantTrees, so the tree texture is ready when trees are wanted here as well.
void frmENGINE::LoadLandscapes(const std::string& level) {
    const int32_t texture = LoadTexture(media::LandscapeTexture(level), "LandTexture");
    const std::string heightMap = (ProgramFolder() / media::HeightMap()).string();
    for (size_t i = 0; i < kLandscapes.size(); ++i) {
        const LandscapeSetUp& setUp = kLandscapes[i];
        // Each landscape is stored before its height map loads, so an error can leave the array
        // partly filled; LoadLevel then empties it.
        landscapes_[i] = engine_->CreateLandscape();
        landscapes_[i]->LoadHeightMap(heightMap, 8, setUp.chunksX, setUp.chunksZ, setUp.x, setUp.z, true);
    }
    for (auto& landscape : landscapes_) {
        landscape->SetTexture(texture, -1);
        landscape->SetTextureScale(10, 10, -1);
    }
    if (GameSettings().Trees != 1) return;
    // Thirty trees on each of the first three landscapes, standing on their ground.
    for (int i = 0; i < 30; ++i) {
        // x runs from -399 to 400 and z from 260 to 559. GetHeight is asked at that same spot, so
        // each tree follows the slope.
        const float x = Whole(800) - 399;
        const float z = Whole(300) + 260;
        AddTree(x, landscapes_[0]->GetHeight(x, z) + 29, z);
    }
    for (int i = 0; i < 30; ++i) {
        // x runs from 360 to 659 and z from -299 to 300.
        const float x = Whole(300) + 360;
        const float z = Whole(600) - 299;
        AddTree(x, landscapes_[1]->GetHeight(x, z) + 29, z);
    }
    for (int i = 0; i < 30; ++i) {
        // The negated range mirrors the trees of the second landscape to the other side, x from
        // -360 down to -659.
        const float x = -(Whole(300) + 360);
        const float z = Whole(600) - 299;
        AddTree(x, landscapes_[2]->GetHeight(x, z) + 29, z);
    }
}

void frmENGINE::LoadSun(const std::string& level) {
    struct Sun {
        const char* map;
        EngineVector position;
        float r, g, b, value;
    };
    // A map is matched by its exact name, and one not listed gets no sun. Glass City's light
    // stands below the board, at height -50, while the others shine from 150.
    static constexpr std::array<Sun, 4> suns{{
        {"Tropical Island", {0, 150, -800}, 0.075f, 0.04f, 0, 0.4f},
        {"Rocky Mountain", {0, 150, -800}, 0.075f, 0.04f, 0, 0.4f},
        {"Snowy Hills", {0, 150, -800}, 0, 0.02f, 0.05f, 0.4f},
        {"Glass City", {0, -50, -800}, 0, 0.02f, 0.05f, 0.6f},
    }};
    for (const Sun& sun : suns) {
        if (level != sun.map) continue;
        const int32_t number = lights_->CreatePointLight(sun.position, sun.r, sun.g, sun.b, 1500, "sonnenlicht", sun.value);
        lights_->EnableLight(number, true);
    }
}

} // namespace torvane
