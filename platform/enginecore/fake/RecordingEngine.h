#pragma once

// A recording stand-in for the engine core: every object keeps what was done to
// it, every call is logged as one line, and the input and pick results are set by
// the test. The game's own tests drive the view through it.

#include "EngineCore.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace torvane::engine::fake {

struct MeshState {
    int number = 0;        // creation order, from 1
    bool billboard = false;
    std::string model;     // last model loaded, "" while empty
    int loads = 0;
    EngineVector position, scale{1, 1, 1}, rotation;
    int32_t texture = 0, material = 0;
    bool waterGrid = false;
    EngineVector waterCorner;
    int disturbs = 0, waterUpdates = 0;
    bool cubeMap = false;
    int32_t blendingMode = 0;
    bool alphaTest = false;
    bool pickable = false;
};

struct LandscapeState {
    std::string heightMap;
    int32_t chunksX = 0, chunksZ = 0;
    float x = 0, z = 0;
    int32_t texture = 0;
    int renders = 0;
};

struct LightState {
    std::string name;
    EngineVector position;
    float r = 0, g = 0, b = 0, range = 0, value = 0;
    bool enabled = false;
};

class RecordingEngine : public EngineFactory {
public:
    RecordingEngine();
    ~RecordingEngine() override;

    std::shared_ptr<EngineCore> CreateEngineCore() override;
    std::shared_ptr<Scene> CreateScene() override;
    std::shared_ptr<TextureFactory> CreateTextureFactory() override;
    std::shared_ptr<MaterialFactory> CreateMaterialFactory() override;
    std::shared_ptr<LightFactory> CreateLightFactory() override;
    std::shared_ptr<Input> CreateInput() override;
    std::shared_ptr<Landscape> CreateLandscape() override;
    EngineGlobals& Globals() override;

    // What the view did, one line per call ("Scene.SetCamera(0,120,0,0,60,20)").
    std::vector<std::string> calls;
    size_t CountCalls(const std::string& prefix) const;

    // Meshes and landscapes in creation order; lights by number (1..).
    std::vector<MeshState> meshes;
    std::vector<LandscapeState> landscapes;
    std::vector<LightState> lights;
    std::map<std::string, int32_t> textures;  // name -> id
    std::map<std::string, std::string> textureFiles;  // name -> file
    std::map<std::string, int32_t> materials; // name -> id
    int32_t textureMode = -1;
    int frames = 0;   // RenderToScreen calls
    int clears = 0;
    EngineVector backgroundColour;
    bool coreReleased = false; // the EngineCore object is gone

    // Input as the test sets it.
    std::set<int32_t> keysDown;
    int32_t mouseX = 0, mouseY = 0;
    bool button1 = false;
    // Scene.Pick answers this point, or no hit.
    EngineVector pickPoint;
    bool pickHits = true;
    // A model file whose name contains this fails to load (throws).
    std::string failingModel;
    float landscapeHeight = 0.0f;

    MeshState& MeshAt(int number) { return meshes.at(number - 1); }
    void Log(std::string line) { calls.push_back(std::move(line)); }

private:
    class Globals_;
    std::unique_ptr<Globals_> globals_;
    int32_t nextTexture_ = 1;
    int32_t nextMaterial_ = 1;
    friend class FakeMesh;
    friend class FakeTextureFactory;
    friend class FakeMaterialFactory;
};

} // namespace torvane::engine::fake
