// The real core's factory and its small objects: the core, textures, materials,
// lights, input, names and landscapes.

#include "DeviceLossHook.h"
#include "QxObjects.h"

#include <algorithm>

namespace torvane::engine::qx {

namespace {

class QxCore : public EngineCore {
public:
    explicit QxCore(Context context) : c_(std::move(context)) {}
    void EnableOption(bool) override {}
    void InitWindowed(uint32_t window, bool) override { c_->CreateDevice(static_cast<HWND>(window)); }
    void Clear(bool) override {
        if (!c_->device) throw EngineError("no device to draw on");
        c_->library.Get<int32_t(int32_t, int32_t)>("Viewport_Clear")(0, 0);
    }
    void RenderToScreen() override {
        DrawTranslucent(*c_);
        c_->Present();
    }
    void SetSearchDirectory(const std::string& folder) override { c_->folder = folder; }
    void SetOptionValue(int32_t, float) override {}

private:
    Context c_;
};

class QxTextures : public TextureFactory {
public:
    explicit QxTextures(Context context) : c_(std::move(context)) {}
    int32_t LoadTexture(const std::string& file, const std::string& name, int32_t width, int32_t height,
                        uint32_t colourKey, bool, bool) override {
        auto load = c_->library.Get<int32_t(const char*, const char*, int32_t, int32_t, uint32_t, int32_t, int32_t)>(
            "TextureFactory_LoadTextureFromFile");
        const int32_t id = load(file.c_str(), name.c_str(), width, height, colourKey, 1, 0);
        if (id <= 0) throw EngineError("cannot load texture " + file);
        return id;
    }
    void SetTextureMode(int32_t mode) override {
        c_->library.Get<int32_t(int32_t)>("TextureFactory_SetTextureMode")(mode);
    }

private:
    Context c_;
};

class QxMaterials : public MaterialFactory {
public:
    explicit QxMaterials(Context context) : c_(std::move(context)) {}
    int32_t CreateColorMaterial(float r, float g, float b, float a, float, const std::string& name) override {
        return Create(r, g, b, a, name);
    }
    int32_t CreateAlphaMaterial(float r, float g, float b, float alpha, const std::string& name) override {
        const int32_t id = Create(r, g, b, alpha, name);
        if (alpha < 1.0f) c_->translucentMaterials.insert(id);
        return id;
    }

private:
    int32_t Create(float r, float g, float b, float a, const std::string& name) {
        const int32_t id = c_->library.Get<int32_t(float, float, float, float, const char*)>(
            "MaterialFactory_CreateQuickMaterial")(r, g, b, a, name.c_str());
        if (id <= 0) throw EngineError("cannot make material " + name);
        return id;
    }
    Context c_;
};

class QxLights : public LightFactory {
public:
    explicit QxLights(Context context) : c_(std::move(context)) {}
    int32_t CreatePointLight(EngineVector p, float r, float g, float b, float range, const std::string& name,
                             float value) override {
        const D3DVECTOR position{p.x, p.y, p.z};
        const int32_t id = c_->library.Get<int32_t(const D3DVECTOR*, float, float, float, float, float, const char*,
                                                   float)>("LightFactory_CreateQuickPointLight")(
            &position, r, g, b, 1.0f, range, name.c_str(), value);
        if (id <= 0) throw EngineError("cannot make light " + name);
        return id;
    }
    void EnableLight(int32_t number, bool on) override {
        c_->library.Get<int32_t(int32_t, int32_t)>("LightFactory_EnableLight")(number, on ? 1 : 0);
    }

private:
    Context c_;
};

// Fed by the window that holds the keyboard and the pointer.
class QxInput : public Input {
public:
    void GetMouseState(int32_t& x, int32_t& y, int16_t& b1, int16_t& b2, int16_t& b3) override {
        x = x_, y = y_, b1 = buttons_[0], b2 = buttons_[1], b3 = buttons_[2];
    }
    void SetMousePosition(int32_t x, int32_t y) override { x_ = x, y_ = y; }
    bool IsKeyPressed(int32_t code) override { return code >= 0 && code < 256 && keys_[code]; }
    void SetKeyState(int32_t code, bool down) override {
        if (code >= 0 && code < 256) keys_[code] = down;
    }
    void SetButtonState(int32_t button, bool down) override {
        if (button >= 1 && button <= 3) buttons_[button - 1] = down ? 1 : 0;
    }

private:
    int32_t x_ = 0, y_ = 0;
    std::array<int16_t, 3> buttons_{};
    std::array<bool, 256> keys_{};
};

class QxGlobals : public EngineGlobals {
public:
    explicit QxGlobals(QxContext& context) : c_(context) {}
    int32_t GetMaterialIndex(const std::string& name) override {
        return c_.library.Get<int32_t(const char*)>("MaterialFactory_GetMaterialFromName")(name.c_str());
    }
    int32_t GetTextureIndex(const std::string& name) override {
        return c_.library.Get<int32_t(const char*)>("TextureFactory_GetTextureIDByName")(name.c_str());
    }

private:
    QxContext& c_;
};

class QxLandscape : public Landscape {
public:
    QxLandscape(Context context, int32_t id) : c_(std::move(context)), id_(id) {
        c_->library.Get<int32_t(int32_t)>("Terrain_Create")(id_);
    }
    void LoadHeightMap(const std::string& file, int32_t precision, int32_t chunksX, int32_t chunksZ, float x,
                       float z, bool) override {
        auto generate = c_->library.Get<int32_t(int32_t, const char*, int32_t, int32_t, int32_t, float, float, float,
                                                int32_t)>("Terrain_Generate");
        // The id when the terrain is made; its own failure is 0, which is landscape 0's id too.
        if (generate(id_, file.c_str(), precision, chunksX, chunksZ, x, 0, z, 0) != id_)
            throw EngineError("cannot make a landscape from " + file);
    }
    float GetHeight(float x, float z) override {
        const D3DXVECTOR3 point(x, 1000, z);
        D3DXVECTOR3 ground(0, 0, 0);
        c_->library.Get<int32_t(int32_t, const D3DXVECTOR3*, D3DXVECTOR3*)>("Terrain_GetHeight")(id_, &point, &ground);
        return ground.y;
    }
    void Render(bool, bool) override { c_->library.Get<int32_t(int32_t)>("Terrain_Render")(id_); }
    void SetTexture(int32_t texture, int32_t chunk) override {
        c_->library.Get<int32_t(int32_t, int32_t, int32_t)>("Terrain_SetTexture")(id_, texture, chunk);
    }
    void SetTextureScale(float u, float v, int32_t chunk) override {
        c_->library.Get<int32_t(int32_t, float, float, int32_t)>("Terrain_SetTextureScale")(id_, u, v, chunk);
    }

private:
    Context c_;
    int32_t id_;
};

class QxFactory : public EngineFactory {
public:
    explicit QxFactory(const std::string& folder) : c_(std::make_shared<QxContext>(folder)), globals_(*c_) {}
    std::shared_ptr<EngineCore> CreateEngineCore() override { return std::make_shared<QxCore>(c_); }
    std::shared_ptr<Scene> CreateScene() override { return std::make_shared<QxScene>(c_); }
    std::shared_ptr<TextureFactory> CreateTextureFactory() override { return std::make_shared<QxTextures>(c_); }
    std::shared_ptr<MaterialFactory> CreateMaterialFactory() override { return std::make_shared<QxMaterials>(c_); }
    std::shared_ptr<LightFactory> CreateLightFactory() override { return std::make_shared<QxLights>(c_); }
    std::shared_ptr<Input> CreateInput() override { return std::make_shared<QxInput>(); }
    std::shared_ptr<Landscape> CreateLandscape() override { return std::make_shared<QxLandscape>(c_, landscapes_++); }
    EngineGlobals& Globals() override { return globals_; }
    void InjectDeviceLoss() override {
        if (c_->device) d3d8gl::testhooks::InjectDeviceLoss(c_->device);
    }

private:
    Context c_;
    QxGlobals globals_;
    int32_t landscapes_ = 0;
};

} // namespace

} // namespace torvane::engine::qx

namespace torvane::engine {

std::shared_ptr<EngineFactory> MakeQxEngineFactory(const std::string& programFolder) {
    return std::make_shared<qx::QxFactory>(programFolder);
}

} // namespace torvane::engine
