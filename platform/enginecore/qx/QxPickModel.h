#pragma once

// The triangles a pick meets: a model's faces read once from its .x file, in the
// model's own space with its frames' transforms applied.

#include "D3DXMath.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace torvane::engine::qx {

struct PickModel {
    std::vector<D3DXVECTOR3> corners; // three per triangle
    // A sphere around every corner: a ray that passes it meets no triangle.
    D3DXVECTOR3 centre{0, 0, 0};
    float radius = 0;
};

// The model's triangles; throws EngineError when the file cannot be read.
std::shared_ptr<const PickModel> ReadPickModel(const std::string& path);
// The same from a whole file image; `name` only names it in the error.
std::shared_ptr<const PickModel> ReadPickModel(std::span<const uint8_t> image,
                                               const std::string& name);

// The distance along the world ray (direction of length 1) to the nearest
// triangle of the model placed by `world`; false when it meets none.
bool RayMeetsModel(const PickModel& model, const D3DXMATRIX& world, const D3DXVECTOR3& origin,
                   const D3DXVECTOR3& direction, float& distance);

} // namespace torvane::engine::qx
