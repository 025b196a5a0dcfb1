#pragma once

// The real core's objects over the shared context.

#include "QxContext.h"

#include <array>
#include <optional>

namespace torvane::engine::qx {

using Context = std::shared_ptr<QxContext>;

// A mesh is an X entity of the library; while empty it keeps its placement,
// texture and material and gives them to the next entity.
class QxMesh : public Mesh {
public:
    explicit QxMesh(Context context) : c_(std::move(context)) {}
    ~QxMesh() override;

    void CreateWaterGrid(float x, float y, float z, int32_t cells, int32_t, bool, int32_t) override;
    void DisturbWater(int32_t cellX, int32_t cellZ, float strength) override;
    void UpdateWater(bool animate) override;
    void SetBlendingMode(int32_t mode) override { blending_ = mode; }
    EngineVector GetPosition() override { return position_; }
    void LoadXFile(const std::string& path, bool, bool) override;
    void SetScale(float x, float y, float z) override;
    void SetAlphaTest(bool on, int32_t reference, bool, bool) override;
    void SetPosition(float x, float y, float z) override;
    void SetRotation(float x, float y, float z) override;
    void SetTexture(int32_t texture, int32_t group) override;
    void SetMaterial(int32_t material, int32_t group) override;
    void SetCubeEnvironmentMap(bool on, int32_t cubeTexture, int32_t) override { cubeMap_ = on ? cubeTexture : 0; }
    void SetPickable(bool on) override { pickable_ = on; }

    // The water's vertex: position, normal, texture coordinates.
    struct LitVertex {
        float x, y, z;
        float nx, ny, nz;
        float u, v;
    };

    // Billboards: a camera-facing picture hanging from or standing on its anchor.
    void MakeBillboard(int32_t texture, float width, float height);

    bool Translucent() const { return c_->translucentMaterials.count(material_) > 0; }
    void Draw();
    bool IsBillboard() const { return billboard_; }
    int32_t TextureId() const { return texture_; }
    void DrawBillboard();
    bool IsWater() const { return !waterHeights_.empty(); }
    // The distance along the ray (direction of length 1) to this mesh's nearest
    // triangle, or to the water's flat surface; false when it is not met or not pickable.
    bool RayMeets(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, float& distance);

private:
    void ApplyState();
    void DrawWater();
    bool UseCubeMap();
    void StopCubeMap();
    bool RayMeetsWater(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, float& distance) const;
    D3DXMATRIX World() const;
    int32_t NewEntity(const std::string& path);

    Context c_;
    int32_t entity_ = -1;
    std::string model_;
    EngineVector position_, scale_{1, 1, 1}, rotation_;
    int32_t texture_ = 0, material_ = 0, blending_ = 0, cubeMap_ = 0;
    bool alphaTest_ = false;
    int32_t alphaReference_ = 0;
    bool billboard_ = false;
    bool pickable_ = false;
    float width_ = 0, height_ = 0;
    // Water grid: corner, cells, ripple heights and their speed.
    EngineVector corner_;
    int32_t cells_ = 0;
    std::vector<float> waterHeights_, waterSpeeds_;
    std::vector<LitVertex> waterPoints_; // each frame's, kept for its storage
};

// The water's cube map: a cube render surface of the library. Each face is drawn
// with the scene as seen from the face's eye, 90 degrees wide, and drawn again
// after a device reset.
class QxCube : public CubeSurface {
public:
    QxCube(Context context, int32_t id, int32_t size) : c_(std::move(context)), id_(id), size_(size) {}
    void SelectFace(int32_t face) override { face_ = face; }
    void StartRenderFace(int32_t face, EngineVector eye) override;
    void EndRenderFace() override;
    int32_t GetTexture() override { return id_; }
    void Redraw();

private:
    Context c_;
    int32_t id_, size_;
    int32_t face_ = 0;
    bool drawing_ = false;
    std::array<std::optional<EngineVector>, 6> eyes_{}; // each drawn face's eye
    D3DXVECTOR3 savedEye_{0, 0, 0};
    D3DXMATRIX savedView_{}, savedProjection_{};
};

class QxScene : public Scene {
public:
    explicit QxScene(Context context) : c_(std::move(context)) {}
    std::shared_ptr<Mesh> CreateBillboard(int32_t texture, float x, float y, float z, float width, float height,
                                          const std::string& name, float, float, float, bool, float) override;
    std::shared_ptr<CubeSurface> CreateCubeSurface(int32_t size) override;
    void LoadShaderFile(const std::string& file) override;
    std::shared_ptr<PickResult> Pick(int32_t x, int32_t y, int32_t, int32_t) override;
    void RenderAll(bool) override;
    void EnableOption(bool) override {}
    std::shared_ptr<Mesh> CreateMesh(const std::string& name) override;
    void SetBackgroundColor(float r, float g, float b) override;
    void SetCamera(float ex, float ey, float ez, float tx, float ty, float tz) override;
    void SetViewFrustum(float angle, float far) override;

private:
    Context c_;
};

// Draws the opaque meshes, then the billboards batched by picture; the water too unless left out.
void DrawOpaque(QxContext& context, bool water);

// Draws what must come after the landscapes: translucent meshes, back to front.
void DrawTranslucent(QxContext& context);

} // namespace torvane::engine::qx
