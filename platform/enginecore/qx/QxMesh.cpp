#include "QxObjects.h"

#include <algorithm>
#include <cmath>

namespace torvane::engine::qx {

namespace {

using SetVector = int32_t(int32_t, float, float, float);

using LitVertex = QxMesh::LitVertex;
constexpr DWORD LitVertexFormat = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

struct PictureVertex {
    float x, y, z;
    D3DCOLOR colour;
    float u, v;
};
constexpr DWORD PictureVertexFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// How much of the mirror image the water shows (the texture factor's alpha).
constexpr D3DCOLOR MirrorShare = 0x59FFFFFF;

// Ripples spread at this share of the neighbours' mean and die away.
constexpr float RippleSpread = 0.5f, RippleDamping = 0.98f;

} // namespace

QxMesh::~QxMesh() {
    if (entity_ >= 0) c_->library.Get<int32_t(int32_t)>("Entity_Destroy")(entity_);
}

int32_t QxMesh::NewEntity(const std::string& path) {
    auto create = c_->library.Get<int32_t(const char*, const char*, int32_t)>("Scene_CreateEntity");
    // The first entity of a file stays, disabled, so the model lives for the game.
    if (!c_->modelKeepers.count(path)) {
        const int32_t keeper = create(path.c_str(), "", 1);
        if (keeper < 0) throw EngineError("cannot load model " + path);
        c_->library.Get<int32_t(int32_t, int32_t)>("Entity_Enable")(keeper, 0);
        c_->modelKeepers[path] = keeper;
    }
    const int32_t id = create(path.c_str(), "", 1);
    if (id < 0) throw EngineError("cannot load model " + path);
    return id;
}

void QxMesh::LoadXFile(const std::string& path, bool, bool) {
    if (path.empty()) {
        if (entity_ >= 0) c_->library.Get<int32_t(int32_t)>("Entity_Destroy")(entity_);
        entity_ = -1, model_.clear();
        return;
    }
    // The new model first: a failure leaves the old one standing.
    const int32_t id = NewEntity(path);
    if (entity_ >= 0) c_->library.Get<int32_t(int32_t)>("Entity_Destroy")(entity_);
    entity_ = id, model_ = path;
    ApplyState();
}

void QxMesh::ApplyState() {
    if (entity_ < 0) return;
    QxLibrary& l = c_->library;
    l.Get<SetVector>("Entity_SetPosition")(entity_, position_.x, position_.y, position_.z);
    l.Get<SetVector>("Entity_SetScale")(entity_, scale_.x, scale_.y, scale_.z);
    l.Get<SetVector>("Entity_SetRotation")(entity_, rotation_.x, rotation_.y, rotation_.z);
    if (texture_ > 0) l.Get<int32_t(int32_t, int32_t, int32_t)>("Entity_SetTexture")(entity_, texture_, -1);
    if (material_ > 0) l.Get<int32_t(int32_t, int32_t, int32_t)>("Entity_SetMaterial")(entity_, material_, -1);
    if (alphaTest_) l.Get<int32_t(int32_t, int32_t, int32_t)>("Entity_SetAlphaTest")(entity_, 1, alphaReference_);
}

void QxMesh::SetPosition(float x, float y, float z) {
    position_ = {x, y, z};
    if (entity_ >= 0) c_->library.Get<SetVector>("Entity_SetPosition")(entity_, x, y, z);
}

void QxMesh::SetScale(float x, float y, float z) {
    scale_ = {x, y, z};
    if (entity_ >= 0) c_->library.Get<SetVector>("Entity_SetScale")(entity_, x, y, z);
}

void QxMesh::SetRotation(float x, float y, float z) {
    rotation_ = {x, y, z};
    if (entity_ >= 0) c_->library.Get<SetVector>("Entity_SetRotation")(entity_, x, y, z);
}

void QxMesh::SetTexture(int32_t texture, int32_t group) {
    texture_ = texture;
    if (entity_ >= 0) c_->library.Get<int32_t(int32_t, int32_t, int32_t)>("Entity_SetTexture")(entity_, texture, group);
}

void QxMesh::SetMaterial(int32_t material, int32_t group) {
    const bool hadOwn = material_ > 0;
    material_ = std::max(material, 0);
    if (entity_ < 0) return;
    if (material_ > 0) {
        c_->library.Get<int32_t(int32_t, int32_t, int32_t)>("Entity_SetMaterial")(entity_, material_, group);
    } else if (hadOwn) {
        // Material 0 gives the model its own groups back: a fresh entity of the kept model.
        LoadXFile(model_, true, true);
    }
}

void QxMesh::SetAlphaTest(bool on, int32_t reference, bool, bool) {
    alphaTest_ = on, alphaReference_ = reference;
    if (entity_ >= 0)
        c_->library.Get<int32_t(int32_t, int32_t, int32_t)>("Entity_SetAlphaTest")(entity_, on ? 1 : 0, reference);
}

void QxMesh::Draw() {
    if (IsWater()) return DrawWater();
    if (entity_ < 0) return;
    c_->renderEntity(entity_, &c_->view, &c_->projection);
}

// ---- Picking ---------------------------------------------------------------

// As the library places an X entity: scale, then yaw, pitch and roll, then position.
D3DXMATRIX QxMesh::World() const {
    D3DXMATRIX scale, rotation, world;
    D3DXMatrixScaling(&scale, scale_.x, scale_.y, scale_.z);
    D3DXMatrixRotationYawPitchRoll(&rotation, rotation_.y, rotation_.x, rotation_.z);
    D3DXMatrixMultiply(&world, &scale, &rotation);
    world._41 = position_.x, world._42 = position_.y, world._43 = position_.z;
    return world;
}

bool QxMesh::RayMeets(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, float& distance) {
    if (IsWater()) return RayMeetsWater(origin, direction, distance);
    if (!pickable_ || entity_ < 0) return false;
    auto& triangles = c_->pickModels[model_];
    if (!triangles) {
        try {
            triangles = ReadPickModel(model_);
        } catch (const EngineError& error) {
            // Drawn but not pickable: asked once, then an empty model stands in.
            c_->Log(std::string("engine core: ") + error.what());
            triangles = std::make_shared<PickModel>();
        }
    }
    return RayMeetsModel(*triangles, World(), origin, direction, distance);
}

// The water is picked on its flat surface, over the grid's extent.
bool QxMesh::RayMeetsWater(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, float& distance) const {
    if (std::fabs(direction.y) < 1e-6f) return false;
    const float along = (corner_.y - origin.y) / direction.y;
    if (along <= 0) return false;
    const D3DXVECTOR3 at = origin + direction * along;
    const float width = cells_ * scale_.x, depth = cells_ * scale_.z;
    if (at.x < corner_.x || at.x > corner_.x + width || at.z < corner_.z || at.z > corner_.z + depth) return false;
    distance = along;
    return true;
}

// ---- Billboards ------------------------------------------------------------

void QxMesh::MakeBillboard(int32_t texture, float width, float height) {
    billboard_ = true, texture_ = texture, width_ = width, height_ = height;
}

void QxMesh::DrawBillboard() {
    // A billboard is its picture: without one there is nothing to show.
    IDirect3DTexture8* texture = c_->Texture(texture_);
    if (!texture) return;
    IDirect3DDevice8* device = c_->device;
    // Camera-facing about the vertical axis; a negative height hangs from the anchor.
    D3DXVECTOR3 toEye = c_->eye - D3DXVECTOR3(position_.x, position_.y, position_.z);
    toEye.y = 0;
    if (D3DXVec3LengthSq(&toEye) < 1e-6f) toEye = D3DXVECTOR3(0, 0, -1);
    D3DXVec3Normalize(&toEye, &toEye);
    const D3DXVECTOR3 right(toEye.z, 0, -toEye.x);
    const float halfWidth = width_ * scale_.x / 2, top = height_ * scale_.y;
    const D3DXVECTOR3 base(position_.x, position_.y, position_.z);
    const D3DXVECTOR3 a = base - right * halfWidth, b = base + right * halfWidth;
    const D3DXVECTOR3 up(0, top, 0);
    const float vTop = height_ < 0 ? 1.0f : 0.0f, vBase = 1.0f - vTop;
    const PictureVertex quad[4] = {
        {a.x, a.y, a.z, 0xFFFFFFFF, 0, vBase},
        {a.x + up.x, a.y + up.y, a.z + up.z, 0xFFFFFFFF, 0, vTop},
        {b.x, b.y, b.z, 0xFFFFFFFF, 1, vBase},
        {b.x + up.x, b.y + up.y, b.z + up.z, 0xFFFFFFFF, 1, vTop},
    };
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    device->SetTransform(D3DTS_WORLD, &identity);
    device->SetTexture(0, texture);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, alphaTest_ ? TRUE : FALSE);
    device->SetRenderState(D3DRS_ALPHAREF, static_cast<DWORD>(alphaReference_));
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    device->SetVertexShader(PictureVertexFormat);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(PictureVertex));
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetTexture(0, nullptr);
    texture->Release();
}

// ---- Water -----------------------------------------------------------------

void QxMesh::CreateWaterGrid(float x, float y, float z, int32_t cells, int32_t, bool, int32_t) {
    if (cells < 1 || cells > 256) throw EngineError("a water grid needs 1 to 256 cells");
    corner_ = {x, y, z}, cells_ = cells;
    const size_t points = static_cast<size_t>(cells + 1) * (cells + 1);
    waterHeights_.assign(points, 0.0f);
    waterSpeeds_.assign(points, 0.0f);
}

void QxMesh::DisturbWater(int32_t cellX, int32_t cellZ, float strength) {
    if (!IsWater() || cellX < 0 || cellZ < 0 || cellX > cells_ || cellZ > cells_) return;
    waterHeights_[static_cast<size_t>(cellZ) * (cells_ + 1) + cellX] += strength;
}

void QxMesh::UpdateWater(bool) {
    if (!IsWater()) return;
    const int n = cells_ + 1;
    for (int z = 1; z < n - 1; ++z)
        for (int x = 1; x < n - 1; ++x) {
            const size_t i = static_cast<size_t>(z) * n + x;
            const float mean = (waterHeights_[i - 1] + waterHeights_[i + 1] + waterHeights_[i - n] +
                                waterHeights_[i + n]) / 4;
            waterSpeeds_[i] = (waterSpeeds_[i] + (mean - waterHeights_[i]) * RippleSpread) * RippleDamping;
        }
    for (size_t i = 0; i < waterHeights_.size(); ++i) waterHeights_[i] = (waterHeights_[i] + waterSpeeds_[i]) * RippleDamping;
}

// The grid lies flat (its height scale may be 0); the ripples live in its normals.
void QxMesh::DrawWater() {
    const int n = cells_ + 1;
    auto height = [&](int x, int z) {
        return waterHeights_[static_cast<size_t>(std::clamp(z, 0, n - 1)) * n + std::clamp(x, 0, n - 1)];
    };
    std::vector<LitVertex> strip;
    strip.reserve(static_cast<size_t>(n) * 2);
    IDirect3DDevice8* device = c_->device;
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    device->SetTransform(D3DTS_WORLD, &identity);
    D3DMATERIAL8 water{};
    water.Diffuse = {1, 1, 1, 1};
    water.Ambient = {1, 1, 1, 1};
    device->SetMaterial(&water);
    IDirect3DTexture8* texture = c_->Texture(texture_);
    device->SetTexture(0, texture);
    device->SetVertexShader(LitVertexFormat);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    const bool mirror = cubeMap_ > 0 && UseCubeMap();
    // Each point once: the strips of two rows share it.
    waterPoints_.resize(waterHeights_.size());
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            D3DXVECTOR3 normal(height(x - 1, z) - height(x + 1, z), 2.0f, height(x, z - 1) - height(x, z + 1));
            D3DXVec3Normalize(&normal, &normal);
            waterPoints_[static_cast<size_t>(z) * n + x] = {corner_.x + x * scale_.x, corner_.y + scale_.y * height(x, z),
                                                           corner_.z + z * scale_.z, normal.x, normal.y, normal.z,
                                                           static_cast<float>(x), static_cast<float>(z)};
        }
    for (int z = 0; z < cells_; ++z) {
        strip.clear();
        for (int x = 0; x < n; ++x)
            for (int row : {z + 1, z}) strip.push_back(waterPoints_[static_cast<size_t>(row) * n + x]);
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, static_cast<UINT>(strip.size() - 2), strip.data(),
                                sizeof(LitVertex));
    }
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device->SetTexture(0, nullptr);
    if (texture) texture->Release();
    if (mirror) StopCubeMap();
}

// Stage 1 mixes the cube map in, looked up by the reflected view ray turned back
// into the world's axes, so the mirror image stays put while the camera moves.
bool QxMesh::UseCubeMap() {
    if (!c_->library.Get<int32_t(int32_t, int32_t)>("TextureFactory_ApplyCubeTexture")(1, cubeMap_)) return false;
    IDirect3DDevice8* device = c_->device;
    D3DXMATRIX toWorld;
    D3DXMatrixInverse(&toWorld, nullptr, &c_->view);
    toWorld._41 = toWorld._42 = toWorld._43 = 0;
    device->SetTransform(D3DTS_TEXTURE1, &toWorld);
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR);
    device->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, MirrorShare);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_BLENDFACTORALPHA);
    device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
    return true;
}

void QxMesh::StopCubeMap() {
    IDirect3DDevice8* device = c_->device;
    device->SetTexture(1, nullptr);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    device->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
}

} // namespace torvane::engine::qx
