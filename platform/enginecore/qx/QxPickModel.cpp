#include "QxPickModel.h"

#include "ByteReader.h"
#include "D3DXMesh.h"
#include "EngineCore.h"
#include "XFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace torvane::engine::qx {

namespace {

float Float(d3dx::ByteReader& r) {
    const uint32_t bits = r.u32();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

D3DXMATRIX FrameTransform(const xfile::DataObject& frame) {
    D3DXMATRIX local;
    D3DXMatrixIdentity(&local);
    for (const xfile::Child& child : frame.Children()) {
        if (!child.Object || child.Object->GetTypeName() != "FrameTransformMatrix")
            continue;
        d3dx::ByteReader r(child.Object->GetData());
        D3DXMATRIX read;
        for (int i = 0; i < 16; ++i)
            read.m[i / 4][i % 4] = Float(r);
        if (r.ok())
            local = read;
    }
    return local;
}

// What a triangle's corners hold, in the mesh's list and again in the model's, drawn on what
// the file may build before they are made.
constexpr uint64_t kTriangleBytes = 2 * 3 * sizeof(D3DXVECTOR3);

// A Mesh object's faces, fanned into triangles; a count or index that does not
// fit the data refuses the whole mesh, and so does a mesh past what its file may build.
bool AddMesh(const xfile::DataObject& mesh, const D3DXMATRIX& transform, PickModel& model) {
    d3dx::ByteReader r(mesh.GetData());
    const uint32_t vertexCount = r.u32();
    if (!r.ok() || vertexCount > r.remaining() / 12 ||
        !mesh.ChargeBuilt(sizeof(D3DXVECTOR3) * uint64_t(vertexCount)))
        return false;
    std::vector<D3DXVECTOR3> vertices(vertexCount);
    for (D3DXVECTOR3& v : vertices) {
        const D3DXVECTOR3 local(Float(r), Float(r), Float(r));
        D3DXVec3TransformCoord(&v, &local, &transform);
    }
    const uint32_t faceCount = r.u32();
    if (!r.ok() || faceCount > r.remaining() / 4)
        return false;
    std::vector<D3DXVECTOR3> corners;
    for (uint32_t f = 0; f < faceCount; ++f) {
        const uint32_t n = r.u32();
        if (!r.ok() || n > r.remaining() / 4 ||
            !mesh.ChargeBuilt(kTriangleBytes * (std::max<uint32_t>(n, 2) - 2)))
            return false;
        std::vector<uint32_t> indices(n);
        for (uint32_t& index : indices)
            if ((index = r.u32()) >= vertexCount)
                return false;
        for (uint32_t i = 2; i < n; ++i)
            corners.insert(corners.end(),
                           {vertices[indices[0]], vertices[indices[i - 1]], vertices[indices[i]]});
    }
    if (!r.ok())
        return false;
    model.corners.insert(model.corners.end(), corners.begin(), corners.end());
    return true;
}

bool AddObject(const xfile::DataObject& object, const D3DXMATRIX& parent, PickModel& model,
               int depth) {
    if (depth > xfile::kMaxDepth)
        return false;
    if (object.GetTypeName() == "Mesh")
        return AddMesh(object, parent, model);
    if (object.GetTypeName() != "Frame")
        return true;
    D3DXMATRIX combined;
    const D3DXMATRIX local = FrameTransform(object);
    D3DXMatrixMultiply(&combined, &local, &parent);
    for (const xfile::Child& child : object.Children())
        if (child.Object && !AddObject(*child.Object, combined, model, depth + 1))
            return false;
    return true;
}

// The sphere around the corners' box, a little larger than they need for the rounding of the
// ray's tests.
void Bound(PickModel& model) {
    if (model.corners.empty())
        return;
    D3DXVECTOR3 low = model.corners.front(), high = low;
    for (const D3DXVECTOR3& corner : model.corners) {
        low = D3DXVECTOR3(std::min(low.x, corner.x), std::min(low.y, corner.y),
                          std::min(low.z, corner.z));
        high = D3DXVECTOR3(std::max(high.x, corner.x), std::max(high.y, corner.y),
                           std::max(high.z, corner.z));
    }
    model.centre = (low + high) * 0.5f;
    float radius2 = 0;
    for (const D3DXVECTOR3& corner : model.corners) {
        const D3DXVECTOR3 away = corner - model.centre;
        radius2 = std::max(radius2, D3DXVec3LengthSq(&away));
    }
    model.radius = std::sqrt(radius2) * 1.001f + 1e-4f;
}

// Whether the ray start + t * way, t > 0, misses the model's sphere.
bool PassesBound(const PickModel& model, const D3DXVECTOR3& start, const D3DXVECTOR3& way) {
    const D3DXVECTOR3 toCentre = model.centre - start;
    const float along = D3DXVec3Dot(&toCentre, &way);
    const float wayLength2 = D3DXVec3LengthSq(&way);
    const float outside = D3DXVec3LengthSq(&toCentre) - model.radius * model.radius;
    // Starting outside and heading away, or the line's nearest point outside the sphere.
    return outside > 0 && (along < 0 || outside * wayLength2 > along * along);
}

std::shared_ptr<const PickModel> Triangles(const xfile::File* file, const std::string& name,
                                           const std::string& error) {
    if (!file)
        throw EngineError("cannot read the triangles of " + name + ": " + error);
    auto model = std::make_shared<PickModel>();
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    for (const auto& object : file->Objects())
        if (!AddObject(*object, identity, *model, 0))
            throw EngineError(object->BuiltTooMuch()
                                  ? "cannot read the triangles of " + name + ": " +
                                        xfile::kBuildsBeyondItsSize
                                  : "a mesh of " + name + " does not fit its data");
    Bound(*model);
    return model;
}

} // namespace

std::shared_ptr<const PickModel> ReadPickModel(const std::string& path) {
    xfile::TemplateRegistry templates = xfile::TemplateRegistry::Standard();
    std::string error;
    const std::unique_ptr<xfile::File> file = xfile::File::ReadFile(path, templates, &error);
    return Triangles(file.get(), path, error);
}

std::shared_ptr<const PickModel> ReadPickModel(std::span<const uint8_t> image,
                                               const std::string& name) {
    xfile::TemplateRegistry templates = xfile::TemplateRegistry::Standard();
    std::string error;
    const std::unique_ptr<xfile::File> file = xfile::File::Read(image, templates, &error);
    return Triangles(file.get(), name, error);
}

bool RayMeetsModel(const PickModel& model, const D3DXMATRIX& world, const D3DXVECTOR3& origin,
                   const D3DXVECTOR3& direction, float& distance) {
    D3DXMATRIX inverse;
    if (model.corners.empty() || !D3DXMatrixInverse(&inverse, nullptr, &world))
        return false;
    // The ray in the model's space keeps its parameter: distances stay world distances.
    D3DXVECTOR3 start, way;
    D3DXVec3TransformCoord(&start, &origin, &inverse);
    D3DXVec3TransformNormal(&way, &direction, &inverse);
    if (PassesBound(model, start, way))
        return false;
    bool met = false;
    for (size_t i = 0; i + 2 < model.corners.size(); i += 3) {
        float u, v, along;
        if (D3DXIntersectTri(&model.corners[i], &model.corners[i + 1], &model.corners[i + 2],
                             &start, &way, &u, &v, &along) &&
            along > 0 && (!met || along < distance))
            distance = along, met = true;
    }
    return met;
}

} // namespace torvane::engine::qx
