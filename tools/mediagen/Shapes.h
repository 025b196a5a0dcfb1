#pragma once

// The few solids every model is built from, in world units with y up. Texture
// coordinates follow the surface at `tile` world units per texture repeat, so
// bricks and windows keep their size on every building.

#include "XMesh.h"

#include <utility>
#include <vector>

namespace torvane::mediagen {

// An axis-aligned block; the bottom face is left out unless asked for.
void addBox(XMesh& mesh, D3DXVECTOR3 min, D3DXVECTOR3 max, int material, float tile,
            bool bottom = false);
// A block whose sides and top take different materials (walls and a roof slab).
void addBlock(XMesh& mesh, D3DXVECTOR3 min, D3DXVECTOR3 max, int walls, int top, float tile);
// A pitched roof over the rectangle min-max (at min.y), ridge along x or z.
void addGableRoof(XMesh& mesh, D3DXVECTOR3 min, D3DXVECTOR3 max, float height, bool ridgeAlongX,
                  int roof, int gables, float tile);
// A solid of revolution about the vertical axis through centre: profile points
// (radius, height above centre.y) from the bottom up; a last radius of 0 closes it.
void addLathe(XMesh& mesh, D3DXVECTOR3 centre, const std::vector<std::pair<float, float>>& profile,
              int sides, int material, float tile, bool capTop = true);
// A horizontal rectangle facing up, its texture stretched once over it.
void addDecal(XMesh& mesh, float x0, float z0, float x1, float z1, float y, int material);
// A thin plate tilted about the x axis (solar panels, ramps, signs).
void addTiltedPanel(XMesh& mesh, D3DXVECTOR3 centre, float width, float depth, float thickness,
                    float tilt, int top, int rest);
// A lying cylinder along x (logs, pipes, tanks).
void addLyingCylinder(XMesh& mesh, D3DXVECTOR3 centre, float radius, float length, int sides,
                      int material, float tile);

} // namespace torvane::mediagen
