#include "BoardRecorder.h"

namespace bench {

namespace {

using namespace torvane::engine;
using torvane::EngineVector;

class MeshNotes : public Mesh {
public:
    MeshNotes(std::shared_ptr<Mesh> real, std::shared_ptr<BoardMesh> notes)
        : r_(std::move(real)), n_(std::move(notes)) {}
    void CreateWaterGrid(float x, float y, float z, int32_t cells, int32_t a, bool b,
                         int32_t c) override {
        n_->water = true, n_->corner = {x, y, z}, n_->cells = cells;
        r_->CreateWaterGrid(x, y, z, cells, a, b, c);
    }
    void DisturbWater(int32_t x, int32_t z, float strength) override {
        r_->DisturbWater(x, z, strength);
    }
    void UpdateWater(bool animate) override { r_->UpdateWater(animate); }
    void SetBlendingMode(int32_t mode) override { r_->SetBlendingMode(mode); }
    EngineVector GetPosition() override { return r_->GetPosition(); }
    void LoadXFile(const std::string& path, bool a, bool b) override {
        r_->LoadXFile(path, a, b);
        n_->model = path;
    }
    void SetScale(float x, float y, float z) override {
        n_->scale = {x, y, z}, r_->SetScale(x, y, z);
    }
    void SetAlphaTest(bool on, int32_t reference, bool a, bool b) override {
        r_->SetAlphaTest(on, reference, a, b);
    }
    void SetPosition(float x, float y, float z) override {
        n_->position = {x, y, z}, r_->SetPosition(x, y, z);
    }
    void SetRotation(float x, float y, float z) override {
        n_->rotation = {x, y, z}, r_->SetRotation(x, y, z);
    }
    void SetTexture(int32_t texture, int32_t group) override {
        n_->texture = texture, r_->SetTexture(texture, group);
    }
    void SetMaterial(int32_t material, int32_t group) override { r_->SetMaterial(material, group); }
    void SetCubeEnvironmentMap(bool on, int32_t cube, int32_t group) override {
        r_->SetCubeEnvironmentMap(on, cube, group);
    }
    void SetPickable(bool on) override { r_->SetPickable(on); }

private:
    std::shared_ptr<Mesh> r_;
    std::shared_ptr<BoardMesh> n_;
};

class SceneNotes : public Scene {
public:
    SceneNotes(std::shared_ptr<Scene> real, std::shared_ptr<BoardRecord> record)
        : r_(std::move(real)), rec_(std::move(record)) {}
    std::shared_ptr<Mesh> CreateBillboard(int32_t texture, float x, float y, float z, float width,
                                          float height, const std::string& name, float a, float b,
                                          float c, bool flag, float value) override {
        auto notes = Note();
        notes->billboard = true, notes->texture = texture, notes->position = {x, y, z};
        notes->width = width, notes->height = height;
        return std::make_shared<MeshNotes>(
            r_->CreateBillboard(texture, x, y, z, width, height, name, a, b, c, flag, value),
            notes);
    }
    std::shared_ptr<CubeSurface> CreateCubeSurface(int32_t size) override {
        return r_->CreateCubeSurface(size);
    }
    void LoadShaderFile(const std::string& file) override { r_->LoadShaderFile(file); }
    std::shared_ptr<PickResult> Pick(int32_t x, int32_t y, int32_t a, int32_t b) override {
        return r_->Pick(x, y, a, b);
    }
    void RenderAll(bool flag) override { r_->RenderAll(flag); }
    void EnableOption(bool on) override { r_->EnableOption(on); }
    std::shared_ptr<Mesh> CreateMesh(const std::string& name) override {
        return std::make_shared<MeshNotes>(r_->CreateMesh(name), Note());
    }
    void SetBackgroundColor(float r, float g, float b) override { r_->SetBackgroundColor(r, g, b); }
    void SetCamera(float ex, float ey, float ez, float tx, float ty, float tz) override {
        r_->SetCamera(ex, ey, ez, tx, ty, tz);
    }
    void SetViewFrustum(float angle, float far) override { r_->SetViewFrustum(angle, far); }

private:
    std::shared_ptr<BoardMesh> Note() {
        rec_->meshes.push_back(std::make_shared<BoardMesh>());
        return rec_->meshes.back();
    }
    std::shared_ptr<Scene> r_;
    std::shared_ptr<BoardRecord> rec_;
};

class TextureNotes : public TextureFactory {
public:
    TextureNotes(std::shared_ptr<TextureFactory> real, std::shared_ptr<BoardRecord> record)
        : r_(std::move(real)), rec_(std::move(record)) {}
    int32_t LoadTexture(const std::string& file, const std::string& name, int32_t width,
                        int32_t height, uint32_t key, bool a, bool b) override {
        const int32_t id = r_->LoadTexture(file, name, width, height, key, a, b);
        rec_->textureFiles[id] = file;
        if (key != 0)
            rec_->colourKeys[file] = key;
        return id;
    }
    void SetTextureMode(int32_t mode) override { r_->SetTextureMode(mode); }

private:
    std::shared_ptr<TextureFactory> r_;
    std::shared_ptr<BoardRecord> rec_;
};

class LandscapeSwitch : public Landscape {
public:
    LandscapeSwitch(std::shared_ptr<Landscape> real, std::shared_ptr<BoardRecord> record)
        : r_(std::move(real)), rec_(std::move(record)) {}
    void LoadHeightMap(const std::string& file, int32_t precision, int32_t cx, int32_t cz, float x,
                       float z, bool flag) override {
        r_->LoadHeightMap(file, precision, cx, cz, x, z, flag);
    }
    float GetHeight(float x, float z) override { return r_->GetHeight(x, z); }
    void Render(bool a, bool b) override {
        if (rec_->drawLandscapes)
            r_->Render(a, b);
    }
    void SetTexture(int32_t texture, int32_t chunk) override { r_->SetTexture(texture, chunk); }
    void SetTextureScale(float u, float v, int32_t chunk) override {
        r_->SetTextureScale(u, v, chunk);
    }

private:
    std::shared_ptr<Landscape> r_;
    std::shared_ptr<BoardRecord> rec_;
};

class FactoryNotes : public EngineFactory {
public:
    FactoryNotes(std::shared_ptr<EngineFactory> real, std::shared_ptr<BoardRecord> record)
        : r_(std::move(real)), rec_(std::move(record)) {}
    std::shared_ptr<EngineCore> CreateEngineCore() override { return r_->CreateEngineCore(); }
    std::shared_ptr<Scene> CreateScene() override {
        return std::make_shared<SceneNotes>(r_->CreateScene(), rec_);
    }
    std::shared_ptr<TextureFactory> CreateTextureFactory() override {
        return std::make_shared<TextureNotes>(r_->CreateTextureFactory(), rec_);
    }
    std::shared_ptr<MaterialFactory> CreateMaterialFactory() override {
        return r_->CreateMaterialFactory();
    }
    std::shared_ptr<LightFactory> CreateLightFactory() override { return r_->CreateLightFactory(); }
    std::shared_ptr<Input> CreateInput() override { return r_->CreateInput(); }
    std::shared_ptr<Landscape> CreateLandscape() override {
        return std::make_shared<LandscapeSwitch>(r_->CreateLandscape(), rec_);
    }
    EngineGlobals& Globals() override { return r_->Globals(); }
    void InjectDeviceLoss() override { r_->InjectDeviceLoss(); }

private:
    std::shared_ptr<EngineFactory> r_;
    std::shared_ptr<BoardRecord> rec_;
};

} // namespace

std::shared_ptr<EngineFactory> RecordBoard(std::shared_ptr<EngineFactory> real,
                                           std::shared_ptr<BoardRecord> record) {
    return std::make_shared<FactoryNotes>(std::move(real), std::move(record));
}

} // namespace bench
