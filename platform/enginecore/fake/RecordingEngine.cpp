#include "RecordingEngine.h"

#include <sstream>

namespace torvane::engine::fake {

namespace {

template <typename... Args>
std::string Line(const std::string& what, const Args&... args) {
    std::ostringstream out;
    out << what << '(';
    const char* separator = "";
    ((out << separator << args, separator = ","), ...);
    out << ')';
    return out.str();
}

} // namespace

class FakeMesh : public Mesh {
public:
    FakeMesh(RecordingEngine& engine, size_t index) : e_(engine), index_(index) {}
    MeshState& S() { return e_.meshes[index_]; }
    std::string Name(const std::string& op) { return "Mesh" + std::to_string(index_ + 1) + "." + op; }

    void CreateWaterGrid(float x, float y, float z, int32_t cells, int32_t, bool, int32_t) override {
        e_.Log(Line(Name("CreateWaterGrid"), x, y, z, cells));
        S().waterGrid = true;
        S().waterCorner = {x, y, z};
    }
    void DisturbWater(int32_t cx, int32_t cz, float strength) override {
        e_.Log(Line(Name("DisturbWater"), cx, cz, strength));
        ++S().disturbs;
    }
    void UpdateWater(bool) override { ++S().waterUpdates; }
    void SetBlendingMode(int32_t mode) override { S().blendingMode = mode; }
    EngineVector GetPosition() override { return S().position; }
    void LoadXFile(const std::string& path, bool, bool) override {
        e_.Log(Line(Name("LoadXFile"), path));
        if (!e_.failingModel.empty() && path.find(e_.failingModel) != std::string::npos)
            throw EngineError("cannot load " + path);
        S().model = path;
        ++S().loads;
    }
    void SetScale(float x, float y, float z) override { S().scale = {x, y, z}; }
    void SetAlphaTest(bool on, int32_t, bool, bool) override { S().alphaTest = on; }
    void SetPosition(float x, float y, float z) override { S().position = {x, y, z}; }
    void SetRotation(float x, float y, float z) override { S().rotation = {x, y, z}; }
    void SetTexture(int32_t texture, int32_t) override { S().texture = texture; }
    void SetMaterial(int32_t material, int32_t) override { S().material = material; }
    void SetCubeEnvironmentMap(bool on, int32_t, int32_t) override {
        e_.Log(Line(Name("SetCubeEnvironmentMap"), on));
        S().cubeMap = on;
    }
    void SetPickable(bool on) override { S().pickable = on; }

private:
    RecordingEngine& e_;
    size_t index_;
};

class FakeCube : public CubeSurface {
public:
    explicit FakeCube(RecordingEngine& e) : e_(e) {}
    void SelectFace(int32_t face) override { e_.Log(Line("Cube.SelectFace", face)); }
    void StartRenderFace(int32_t face, EngineVector eye) override {
        e_.Log(Line("Cube.StartRenderFace", face, eye.x, eye.y, eye.z));
    }
    void EndRenderFace() override { e_.Log("Cube.EndRenderFace()"); }
    int32_t GetTexture() override { return 900; }

private:
    RecordingEngine& e_;
};

class FakeScene : public Scene {
public:
    explicit FakeScene(RecordingEngine& e) : e_(e) {}
    std::shared_ptr<Mesh> CreateBillboard(int32_t texture, float x, float y, float z, float width, float height,
                                          const std::string&, float, float, float, bool, float) override {
        e_.Log(Line("Scene.CreateBillboard", texture, x, y, z, width, height));
        auto mesh = NewMesh();
        e_.meshes.back().billboard = true;
        e_.meshes.back().position = {x, y, z};
        e_.meshes.back().texture = texture;
        return mesh;
    }
    std::shared_ptr<CubeSurface> CreateCubeSurface(int32_t size) override {
        e_.Log(Line("Scene.CreateCubeSurface", size));
        return std::make_shared<FakeCube>(e_);
    }
    void LoadShaderFile(const std::string& file) override { e_.Log(Line("Scene.LoadShaderFile", file)); }
    std::shared_ptr<PickResult> Pick(int32_t x, int32_t y, int32_t, int32_t) override {
        e_.Log(Line("Scene.Pick", x, y));
        return std::make_shared<ImpactPick>(e_.pickPoint, e_.pickHits);
    }
    void RenderAll(bool) override { e_.Log("Scene.RenderAll()"); }
    void EnableOption(bool on) override { e_.Log(Line("Scene.EnableOption", on)); }
    std::shared_ptr<Mesh> CreateMesh(const std::string&) override { return NewMesh(); }
    void SetBackgroundColor(float r, float g, float b) override {
        e_.Log(Line("Scene.SetBackgroundColor", r, g, b));
        e_.backgroundColour = {r, g, b};
    }
    void SetCamera(float ex, float ey, float ez, float tx, float ty, float tz) override {
        e_.Log(Line("Scene.SetCamera", ex, ey, ez, tx, ty, tz));
    }
    void SetViewFrustum(float angle, float far) override { e_.Log(Line("Scene.SetViewFrustum", angle, far)); }

private:
    std::shared_ptr<Mesh> NewMesh() {
        e_.meshes.push_back({});
        e_.meshes.back().number = static_cast<int>(e_.meshes.size());
        return std::make_shared<FakeMesh>(e_, e_.meshes.size() - 1);
    }
    RecordingEngine& e_;
};

class FakeCore : public EngineCore {
public:
    explicit FakeCore(RecordingEngine& e) : e_(e) {}
    ~FakeCore() override { e_.coreReleased = true; }
    void EnableOption(bool on) override { e_.Log(Line("Core.EnableOption", on)); }
    void InitWindowed(uint32_t window, bool flag) override { e_.Log(Line("Core.InitWindowed", window != 0, flag)); }
    void Clear(bool) override { ++e_.clears; }
    void RenderToScreen() override { ++e_.frames; }
    void SetSearchDirectory(const std::string& folder) override { e_.Log(Line("Core.SetSearchDirectory", folder)); }
    void SetOptionValue(int32_t option, float value) override { e_.Log(Line("Core.SetOptionValue", option, value)); }

private:
    RecordingEngine& e_;
};

class FakeTextureFactory : public TextureFactory {
public:
    explicit FakeTextureFactory(RecordingEngine& e) : e_(e) {}
    int32_t LoadTexture(const std::string& file, const std::string& name, int32_t, int32_t, uint32_t key, bool,
                        bool) override {
        e_.Log(Line("Textures.LoadTexture", file, name, key));
        auto found = e_.textures.find(name);
        if (found != e_.textures.end()) return found->second;
        e_.textureFiles[name] = file;
        return e_.textures[name] = e_.nextTexture_++;
    }
    void SetTextureMode(int32_t mode) override {
        e_.Log(Line("Textures.SetTextureMode", mode));
        e_.textureMode = mode;
    }

private:
    RecordingEngine& e_;
};

class FakeMaterialFactory : public MaterialFactory {
public:
    explicit FakeMaterialFactory(RecordingEngine& e) : e_(e) {}
    int32_t CreateColorMaterial(float r, float g, float b, float a, float p, const std::string& name) override {
        e_.Log(Line("Materials.CreateColorMaterial", r, g, b, a, p, name));
        return e_.materials[name] = e_.nextMaterial_++;
    }
    int32_t CreateAlphaMaterial(float r, float g, float b, float alpha, const std::string& name) override {
        e_.Log(Line("Materials.CreateAlphaMaterial", r, g, b, alpha, name));
        return e_.materials[name] = e_.nextMaterial_++;
    }

private:
    RecordingEngine& e_;
};

class FakeLights : public LightFactory {
public:
    explicit FakeLights(RecordingEngine& e) : e_(e) {}
    int32_t CreatePointLight(EngineVector p, float r, float g, float b, float range, const std::string& name,
                             float value) override {
        e_.lights.push_back({name, p, r, g, b, range, value, false});
        return static_cast<int32_t>(e_.lights.size());
    }
    void EnableLight(int32_t number, bool on) override { e_.lights.at(number - 1).enabled = on; }

private:
    RecordingEngine& e_;
};

class FakeInput : public Input {
public:
    explicit FakeInput(RecordingEngine& e) : e_(e) {}
    void GetMouseState(int32_t& x, int32_t& y, int16_t& b1, int16_t& b2, int16_t& b3) override {
        x = e_.mouseX, y = e_.mouseY, b1 = e_.button1 ? 1 : 0, b2 = 0, b3 = 0;
    }
    void SetMousePosition(int32_t x, int32_t y) override { e_.mouseX = x, e_.mouseY = y; }
    bool IsKeyPressed(int32_t code) override { return e_.keysDown.count(code) > 0; }
    void SetKeyState(int32_t code, bool down) override {
        if (down) e_.keysDown.insert(code);
        else e_.keysDown.erase(code);
    }
    void SetButtonState(int32_t button, bool down) override {
        if (button == 1) e_.button1 = down;
    }

private:
    RecordingEngine& e_;
};

class FakeLandscape : public Landscape {
public:
    FakeLandscape(RecordingEngine& e, size_t index) : e_(e), index_(index) {}
    LandscapeState& S() { return e_.landscapes[index_]; }
    void LoadHeightMap(const std::string& file, int32_t, int32_t cx, int32_t cz, float x, float z, bool) override {
        S().heightMap = file, S().chunksX = cx, S().chunksZ = cz, S().x = x, S().z = z;
    }
    float GetHeight(float, float) override { return e_.landscapeHeight; }
    void Render(bool, bool) override { ++S().renders; }
    void SetTexture(int32_t texture, int32_t) override { S().texture = texture; }
    void SetTextureScale(float, float, int32_t) override {}

private:
    RecordingEngine& e_;
    size_t index_;
};

class RecordingEngine::Globals_ : public EngineGlobals {
public:
    explicit Globals_(RecordingEngine& e) : e_(e) {}
    int32_t GetMaterialIndex(const std::string& name) override {
        auto found = e_.materials.find(name);
        return found == e_.materials.end() ? -1 : found->second;
    }
    int32_t GetTextureIndex(const std::string& name) override {
        auto found = e_.textures.find(name);
        return found == e_.textures.end() ? -1 : found->second;
    }

private:
    RecordingEngine& e_;
};

RecordingEngine::RecordingEngine() : globals_(std::make_unique<Globals_>(*this)) {}
RecordingEngine::~RecordingEngine() = default;

std::shared_ptr<EngineCore> RecordingEngine::CreateEngineCore() {
    coreReleased = false;
    return std::make_shared<FakeCore>(*this);
}
std::shared_ptr<Scene> RecordingEngine::CreateScene() { return std::make_shared<FakeScene>(*this); }
std::shared_ptr<TextureFactory> RecordingEngine::CreateTextureFactory() {
    return std::make_shared<FakeTextureFactory>(*this);
}
std::shared_ptr<MaterialFactory> RecordingEngine::CreateMaterialFactory() {
    return std::make_shared<FakeMaterialFactory>(*this);
}
std::shared_ptr<LightFactory> RecordingEngine::CreateLightFactory() { return std::make_shared<FakeLights>(*this); }
std::shared_ptr<Input> RecordingEngine::CreateInput() { return std::make_shared<FakeInput>(*this); }
std::shared_ptr<Landscape> RecordingEngine::CreateLandscape() {
    landscapes.push_back({});
    return std::make_shared<FakeLandscape>(*this, landscapes.size() - 1);
}
EngineGlobals& RecordingEngine::Globals() { return *globals_; }

size_t RecordingEngine::CountCalls(const std::string& prefix) const {
    size_t count = 0;
    for (const std::string& call : calls) count += call.rfind(prefix, 0) == 0;
    return count;
}

} // namespace torvane::engine::fake
