#include "QxObjects.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>

namespace torvane::engine::qx {

namespace {

struct HitRecord {
    float normal[3];
    float point[3];
    float distance;
    int32_t rest[10];
};
static_assert(sizeof(HitRecord) == 17 * 4, "the library's hit record is seventeen 32-bit fields");

// The look and up direction of each cube face, in Direct3D's face order (+x, -x, +y, -y, +z, -z).
struct FaceAxes {
    D3DXVECTOR3 look, up;
};
const std::array<FaceAxes, 6> kFaces{{{{1, 0, 0}, {0, 1, 0}},
                                      {{-1, 0, 0}, {0, 1, 0}},
                                      {{0, 1, 0}, {0, 0, -1}},
                                      {{0, -1, 0}, {0, 0, 1}},
                                      {{0, 0, 1}, {0, 1, 0}},
                                      {{0, 0, -1}, {0, 1, 0}}}};
constexpr float FaceNear = 1.0f;

} // namespace

std::shared_ptr<Mesh> QxScene::CreateMesh(const std::string&) {
    auto mesh = std::make_shared<QxMesh>(c_);
    c_->meshes.push_back(mesh);
    return mesh;
}

std::shared_ptr<Mesh> QxScene::CreateBillboard(int32_t texture, float x, float y, float z, float width, float height,
                                               const std::string&, float, float, float, bool, float) {
    auto mesh = std::make_shared<QxMesh>(c_);
    mesh->MakeBillboard(texture, width, height);
    mesh->SetPosition(x, y, z);
    c_->meshes.push_back(mesh);
    return mesh;
}

std::shared_ptr<CubeSurface> QxScene::CreateCubeSurface(int32_t size) {
    auto create = c_->library.Get<int32_t(int32_t, int32_t)>("TextureFactory_CreateCubicRenderSurface");
    const int32_t id = create(size, 0);
    if (id == 0) throw EngineError("the cube render surface could not be made");
    auto cube = std::make_shared<QxCube>(c_, id, size);
    c_->cubes.push_back(cube);
    return cube;
}

// The face is drawn when it starts: the caller draws nothing between start and end.
void QxCube::StartRenderFace(int32_t face, EngineVector eye) {
    if (face < 0 || face > 5) throw EngineError("a cube has faces 0 to 5");
    if (drawing_) EndRenderFace();
    D3DVIEWPORT8 viewport{0, 0, static_cast<DWORD>(size_), static_cast<DWORD>(size_), 0, 1};
    if (!c_->library.Get<int32_t(int32_t, D3DVIEWPORT8*, D3DCUBEMAP_FACES)>("TextureFactory_StartRender")(
            id_, &viewport, static_cast<D3DCUBEMAP_FACES>(face)))
        throw EngineError("cannot draw into cube face " + std::to_string(face));
    drawing_ = true, face_ = face, eyes_[face] = eye;
    savedEye_ = c_->eye, savedView_ = c_->view, savedProjection_ = c_->projection;
    c_->device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, c_->background, 1.0f, 0);
    const D3DXVECTOR3 from(eye.x, eye.y, eye.z), to = from + kFaces[face].look;
    D3DXMATRIX view, projection;
    D3DXMatrixLookAtLH(&view, &from, &to, &kFaces[face].up);
    D3DXMatrixPerspectiveFovLH(&projection, std::numbers::pi_v<float> / 2, 1.0f, FaceNear, c_->farDistance);
    try {
        c_->UseCamera(from, view, projection);
        // The water does not mirror itself.
        DrawOpaque(*c_, false);
        DrawTranslucent(*c_);
    } catch (...) {
        // A face begun is always ended, or the next frame could not begin.
        EndRenderFace();
        throw;
    }
}

void QxCube::EndRenderFace() {
    if (!drawing_) return;
    drawing_ = false;
    c_->library.Get<int32_t(int32_t)>("TextureFactory_EndRender")(id_);
    c_->UseCamera(savedEye_, savedView_, savedProjection_);
}

void QxCube::Redraw() {
    for (int32_t face = 0; face < 6; ++face)
        if (eyes_[face]) {
            StartRenderFace(face, *eyes_[face]);
            EndRenderFace();
        }
}

void QxScene::LoadShaderFile(const std::string& file) {
    std::ifstream in(std::filesystem::path(c_->folder) / file);
    if (!in) throw EngineError("no shader file " + file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name, value;
        if (!(fields >> name >> value) || name[0] == '#') continue;
        if (name == "filter") c_->SetFilter(value == "point" ? D3DTEXF_POINT : D3DTEXF_LINEAR);
        else c_->Log("engine core: unknown shader setting " + name);
    }
}

std::shared_ptr<PickResult> QxScene::Pick(int32_t x, int32_t y, int32_t, int32_t) {
    D3DXVECTOR3 origin, direction;
    c_->PixelRay(x, y, origin, direction);
    float best = c_->farDistance;
    bool hit = false;
    for (auto& weak : c_->meshes) {
        auto mesh = weak.lock();
        float distance = 0;
        if (mesh && mesh->RayMeets(origin, direction, distance) && distance < best) best = distance, hit = true;
    }
    if (auto terrains = c_->library.Find<int32_t(const D3DXVECTOR3*, const D3DXVECTOR3*, HitRecord*, int32_t)>(
            "Terrain_RayPickingAll")) {
        HitRecord record{};
        const D3DXVECTOR3 end = origin + direction * c_->farDistance;
        if (terrains(&origin, &end, &record, 1) == 1 && record.distance < best) {
            const D3DXVECTOR3 at(record.point[0], record.point[1], record.point[2]);
            const D3DXVECTOR3 way = at - origin;
            best = D3DXVec3Length(&way), hit = true;
        }
    }
    const D3DXVECTOR3 at = origin + direction * best;
    return std::make_shared<ImpactPick>(EngineVector{at.x, at.y, at.z}, hit);
}

void QxScene::RenderAll(bool) {
    c_->meshes.erase(std::remove_if(c_->meshes.begin(), c_->meshes.end(), [](auto& m) { return m.expired(); }),
                     c_->meshes.end());
    DrawOpaque(*c_, true);
}

void DrawOpaque(QxContext& context, bool water) {
    std::vector<std::shared_ptr<QxMesh>> billboards;
    for (auto& weak : context.meshes) {
        auto mesh = weak.lock();
        if (!mesh || (mesh->IsWater() && !water)) continue;
        if (mesh->IsBillboard()) billboards.push_back(mesh);
        else if (!mesh->Translucent()) mesh->Draw();
    }
    // One texture change per kind of billboard.
    std::stable_sort(billboards.begin(), billboards.end(),
                     [](auto& a, auto& b) { return a->TextureId() < b->TextureId(); });
    for (auto& billboard : billboards) billboard->DrawBillboard();
}

void DrawTranslucent(QxContext& context) {
    std::vector<std::pair<float, std::shared_ptr<QxMesh>>> translucent;
    for (auto& weak : context.meshes)
        if (auto mesh = weak.lock(); mesh && !mesh->IsBillboard() && mesh->Translucent()) {
            const EngineVector p = mesh->GetPosition();
            const D3DXVECTOR3 way = D3DXVECTOR3(p.x, p.y, p.z) - context.eye;
            translucent.emplace_back(D3DXVec3LengthSq(&way), mesh);
        }
    std::sort(translucent.begin(), translucent.end(), [](auto& a, auto& b) { return a.first > b.first; });
    if (translucent.empty()) return;
    // A textured stage takes its alpha from the picture alone; a see-through material's
    // alpha must weigh on it, or a glass floor hides what lies below.
    IDirect3DDevice8* device = context.device;
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    for (auto& [distance, mesh] : translucent) mesh->Draw();
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
}

void QxScene::SetBackgroundColor(float r, float g, float b) {
    auto channel = [](float v) { return static_cast<D3DCOLOR>(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f); };
    c_->background = 0xFF000000u | channel(r) << 16 | channel(g) << 8 | channel(b);
    c_->library.Get<int32_t(int32_t, D3DCOLOR)>("Viewport_SetBackground")(0, c_->background);
}

void QxScene::SetCamera(float ex, float ey, float ez, float tx, float ty, float tz) {
    c_->SetCamera({ex, ey, ez}, {tx, ty, tz});
}

void QxScene::SetViewFrustum(float angle, float far) {
    c_->fieldOfView = angle, c_->farDistance = far;
}

} // namespace torvane::engine::qx
