#include "QxObjects.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace torvane::engine::qx {

namespace {

// Where the board lies: land at 5 inside the board, water at -3 around it.
constexpr float LandY = 5.0f, WaterY = -3.0f;
constexpr float BoardHalfX = 335.0f, BoardHalfZ = 310.0f;

struct HitRecord {
    float normal[3];
    float point[3];
    float distance;
    int32_t rest[10];
};
static_assert(sizeof(HitRecord) == 17 * 4, "the library's hit record is seventeen 32-bit fields");

class QxPick : public PickResult {
public:
    QxPick(EngineVector point, bool hit) : point_(point), hit_(hit) {}
    EngineVector GetImpactPoint() override { return point_; }
    bool Hit() override { return hit_; }

private:
    EngineVector point_;
    bool hit_;
};

bool PlaneHit(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, float y, float& distance) {
    if (std::fabs(direction.y) < 1e-6f) return false;
    distance = (y - origin.y) / direction.y;
    return distance > 0;
}

// The cube map's faces: the core draws nothing into them yet, so each face stays
// the library's cleared surface; the faces are still made and lost with the device.
class QxCube : public CubeSurface {
public:
    QxCube(Context context, int32_t id) : c_(std::move(context)), id_(id) {}
    void SelectFace(int32_t face) override { face_ = face; }
    void StartRenderFace(int32_t face, EngineVector) override { face_ = face; }
    void EndRenderFace() override {}
    int32_t GetTexture() override { return id_; }

private:
    Context c_;
    int32_t id_;
    int32_t face_ = 0;
};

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
    return std::make_shared<QxCube>(c_, id);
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
    float distance = 0;
    if (PlaneHit(origin, direction, LandY, distance) && distance < best) {
        const D3DXVECTOR3 at = origin + direction * distance;
        if (std::fabs(at.x) <= BoardHalfX && std::fabs(at.z) <= BoardHalfZ) best = distance, hit = true;
    }
    if (!hit && PlaneHit(origin, direction, WaterY, distance) && distance < best) best = distance, hit = true;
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
    return std::make_shared<QxPick>(EngineVector{at.x, at.y, at.z}, hit);
}

void QxScene::RenderAll(bool) {
    c_->meshes.erase(std::remove_if(c_->meshes.begin(), c_->meshes.end(), [](auto& m) { return m.expired(); }),
                     c_->meshes.end());
    std::vector<std::shared_ptr<QxMesh>> billboards;
    for (auto& weak : c_->meshes) {
        auto mesh = weak.lock();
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
    for (auto& [distance, mesh] : translucent) mesh->Draw();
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
