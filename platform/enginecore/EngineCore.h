#pragma once

// The 3D engine core the game draws through: small interfaces with the operations
// the view uses, made by an EngineFactory. Every failing call throws EngineError.
// Angles are radians, colours 0..1, group or chunk -1 means all; textures and
// materials are ids (0: none).

#include "EngineVector.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace torvane::engine {

class EngineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Mesh {
public:
    virtual ~Mesh() = default;
    // cells x cells water quads from the corner; the view's scale stretches them.
    virtual void CreateWaterGrid(float x, float y, float z, int32_t cells, int32_t unused, bool dynamic,
                                 int32_t unused2) = 0;
    virtual void DisturbWater(int32_t cellX, int32_t cellZ, float strength) = 0;
    virtual void UpdateWater(bool animate) = 0;
    virtual void SetBlendingMode(int32_t mode) = 0;
    virtual EngineVector GetPosition() = 0;
    // Replaces the geometry; an empty mesh keeps its placement for the next model.
    virtual void LoadXFile(const std::string& path, bool textures, bool materials) = 0;
    virtual void SetScale(float x, float y, float z) = 0;
    virtual void SetAlphaTest(bool on, int32_t reference, bool greater, bool unused) = 0;
    virtual void SetPosition(float x, float y, float z) = 0;
    virtual void SetRotation(float x, float y, float z) = 0;
    virtual void SetTexture(int32_t texture, int32_t group) = 0;
    // Material 0 gives the model its own materials back.
    virtual void SetMaterial(int32_t material, int32_t group) = 0;
    virtual void SetCubeEnvironmentMap(bool on, int32_t cubeTexture, int32_t group) = 0;
    // Whether Scene.Pick meets this mesh's triangles (the level's ground and roads).
    virtual void SetPickable(bool on) = 0;
};

class PickResult {
public:
    virtual ~PickResult() = default;
    virtual EngineVector GetImpactPoint() = 0;
    // Whether the ray met anything; the impact point is meaningless without.
    virtual bool Hit() = 0;
};

// A pick whose answer is known when it is made.
class ImpactPick : public PickResult {
public:
    ImpactPick(EngineVector point, bool hit) : point_(point), hit_(hit) {}
    EngineVector GetImpactPoint() override { return point_; }
    bool Hit() override { return hit_; }

private:
    EngineVector point_;
    bool hit_;
};

class CubeSurface {
public:
    virtual ~CubeSurface() = default;
    virtual void SelectFace(int32_t face) = 0;
    virtual void StartRenderFace(int32_t face, EngineVector eye) = 0;
    virtual void EndRenderFace() = 0;
    virtual int32_t GetTexture() = 0;
};

class Scene {
public:
    virtual ~Scene() = default;
    virtual std::shared_ptr<Mesh> CreateBillboard(int32_t texture, float x, float y, float z, float width,
                                                  float height, const std::string& name, float a, float b,
                                                  float c, bool flag, float value) = 0;
    virtual std::shared_ptr<CubeSurface> CreateCubeSurface(int32_t size) = 0;
    virtual void LoadShaderFile(const std::string& file) = 0;
    // The nearest of the pickable meshes' triangles, the water and the landscapes
    // under pixel (x, y) of the view; the last two are unused flags.
    virtual std::shared_ptr<PickResult> Pick(int32_t x, int32_t y, int32_t a, int32_t b) = 0;
    virtual void RenderAll(bool flag) = 0;
    virtual void EnableOption(bool on) = 0;
    virtual std::shared_ptr<Mesh> CreateMesh(const std::string& name) = 0;
    virtual void SetBackgroundColor(float r, float g, float b) = 0;
    virtual void SetCamera(float eyeX, float eyeY, float eyeZ, float targetX, float targetY, float targetZ) = 0;
    virtual void SetViewFrustum(float angleDegrees, float farDistance) = 0;
};

class EngineCore {
public:
    virtual ~EngineCore() = default;
    virtual void EnableOption(bool on) = 0;
    // window: the d3d8 window id of the view.
    virtual void InitWindowed(uint32_t window, bool flag) = 0;
    // Begins a frame.
    virtual void Clear(bool flag) = 0;
    // Shows the frame.
    virtual void RenderToScreen() = 0;
    virtual void SetSearchDirectory(const std::string& folder) = 0;
    virtual void SetOptionValue(int32_t option, float value) = 0;
};

class TextureFactory {
public:
    virtual ~TextureFactory() = default;
    // width, height -1: the picture's own; colourKey 0xAARRGGBB, 0 none. Returns the id.
    virtual int32_t LoadTexture(const std::string& file, const std::string& name, int32_t width, int32_t height,
                                uint32_t colourKey, bool a, bool b) = 0;
    // 0 16-bit, 1 32-bit, 2 compressed, 3 better.
    virtual void SetTextureMode(int32_t mode) = 0;
};

class MaterialFactory {
public:
    virtual ~MaterialFactory() = default;
    virtual int32_t CreateColorMaterial(float r, float g, float b, float a, float power,
                                        const std::string& name) = 0;
    virtual int32_t CreateAlphaMaterial(float r, float g, float b, float alpha, const std::string& name) = 0;
};

class LightFactory {
public:
    virtual ~LightFactory() = default;
    // Lights are numbered 1, 2, ... as created.
    virtual int32_t CreatePointLight(EngineVector position, float r, float g, float b, float range,
                                     const std::string& name, float value) = 0;
    virtual void EnableLight(int32_t number, bool on) = 0;
};

// DirectInput scan codes of the keys the view polls.
enum ScanCode : int32_t {
    kKeyTab = 15,
    kKeyUp = 200,
    kKeyPageUp = 201,
    kKeyLeft = 203,
    kKeyRight = 205,
    kKeyDown = 208,
    kKeyPageDown = 209,
};

class Input {
public:
    virtual ~Input() = default;
    virtual void GetMouseState(int32_t& x, int32_t& y, int16_t& button1, int16_t& button2, int16_t& button3) = 0;
    virtual void SetMousePosition(int32_t x, int32_t y) = 0;
    virtual bool IsKeyPressed(int32_t scanCode) = 0;
    // The window that has the keyboard and mouse feeds their state in.
    virtual void SetKeyState(int32_t scanCode, bool down) = 0;
    virtual void SetButtonState(int32_t button, bool down) = 0;
};

class Landscape {
public:
    virtual ~Landscape() = default;
    virtual void LoadHeightMap(const std::string& file, int32_t precision, int32_t chunksX, int32_t chunksZ,
                               float x, float z, bool flag) = 0;
    virtual float GetHeight(float x, float z) = 0;
    virtual void Render(bool a, bool b) = 0;
    virtual void SetTexture(int32_t texture, int32_t chunk) = 0;
    virtual void SetTextureScale(float u, float v, int32_t chunk) = 0;
};

class EngineGlobals {
public:
    virtual ~EngineGlobals() = default;
    // -1 when no material or texture has the name.
    virtual int32_t GetMaterialIndex(const std::string& name) = 0;
    virtual int32_t GetTextureIndex(const std::string& name) = 0;
};

// Makes the engine's objects by class. One factory per engine: the objects it
// makes share one device and its tables.
class EngineFactory {
public:
    virtual ~EngineFactory() = default;
    virtual std::shared_ptr<EngineCore> CreateEngineCore() = 0;
    virtual std::shared_ptr<Scene> CreateScene() = 0;
    virtual std::shared_ptr<TextureFactory> CreateTextureFactory() = 0;
    virtual std::shared_ptr<MaterialFactory> CreateMaterialFactory() = 0;
    virtual std::shared_ptr<LightFactory> CreateLightFactory() = 0;
    virtual std::shared_ptr<Input> CreateInput() = 0;
    virtual std::shared_ptr<Landscape> CreateLandscape() = 0;
    virtual EngineGlobals& Globals() = 0;
    // Loss of the device is checked for and mended by RenderToScreen; tests inject one.
    virtual void InjectDeviceLoss() {}
};

} // namespace torvane::engine

namespace torvane::engine {

// The real core: loads libqxutil32.so from the program folder and draws through
// it. Throws EngineError when the library or one of the exports it needs at
// start-up is missing.
std::shared_ptr<EngineFactory> MakeQxEngineFactory(const std::string& programFolder);

} // namespace torvane::engine
