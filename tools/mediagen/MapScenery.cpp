/*
 * Builds the scenery meshes of a map from the board's crossroads and the links between them.
 * boardLinks lists the links; landRoadAreas turns those on land into rectangles for the pavement
 * and asphalt, and bridgesMesh takes the ones that touch water. Geometry is laid out in world
 * units first, and placeAs comes last in each mesh function to convert it for the transform it is
 * drawn with. The basin rectangles are shared by the ground, the bridges and the decoration, so
 * their edges meet.
 */
#include "MapScenery.h"

#include "BoardGeometry.h"
#include "Shapes.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>

namespace torvane::mediagen {

namespace {

using V = D3DXVECTOR3;

// The ground runs on beneath the roads, so LandY must stay above GroundY; at equal heights the two
// surfaces would flicker through each other.
constexpr float LandY = 5.0f, WaterY = -3.0f, GroundY = 4.8f;
constexpr float AsphaltLift = 0.2f;  // above the pavement, below the plates
constexpr float DeckLift = 0.3f;     // bridges stand clear of the water
constexpr float WallFoot = -3.5f;    // quay walls reach below the water
constexpr float BasinInner = 216.0f; // the basins' land-side edge, |x|
constexpr float HalfPi = std::numbers::pi_v<float> / 2;

struct Crossroads {
    float x, z;
    bool land;
};

// Numbers up to 95 are on land; the rest, up to 131, stand in the water.
Crossroads crossroads(uint8_t number) {
    const EngineVector p = GetKreuzungPosition(number);
    return {p.x, p.z, number <= 95};
}

struct Link {
    uint8_t a, b;
};

// Every road once: each crossroads to its neighbour towards +x and towards -z.
std::vector<Link> boardLinks() {
    // A neighbour number of 0 means there is none. In each link b lies towards +x or -z of a, and
    // landRoadAreas relies on that order to get rectangles with positive sides.
    std::vector<Link> links;
    for (int c = 1; c <= 131; ++c) {
        const uint8_t n = uint8_t(c);
        if (GetKreuzungXPlus(n))
            links.push_back({n, GetKreuzungXPlus(n)});
        if (GetKreuzungZMinus(n))
            links.push_back({n, GetKreuzungZMinus(n)});
    }
    return links;
}

// Texture coordinates as a function of the world position, fixed before clipping.
using UvMap = std::function<D3DXVECTOR2(float x, float z)>;

// The corners' texture coordinates come from their world positions, so a clipped rectangle shows
// the matching part of the pattern instead of a squeezed whole.
void addFloor(XMesh& mesh, Rect r, float y, int material, const UvMap& uv) {
    mesh.flat({{r.x0, y, r.z0}, {r.x1, y, r.z0}, {r.x1, y, r.z1}, {r.x0, y, r.z1}},
              {uv(r.x0, r.z0), uv(r.x1, r.z0), uv(r.x1, r.z1), uv(r.x0, r.z1)}, material,
              {0, 1, 0});
}

// The half of the board a road file holds: x >= 0 in the world.
std::optional<Rect> eastHalf(Rect r) {
    // An avenue strip from x = -12 to 12 becomes 0 to 12; the turned second drawing supplies the
    // rest. A rectangle that only touches x = 0 is dropped, which avoids faces without area.
    r.x0 = std::max(r.x0, 0.0f);
    if (r.x1 <= r.x0 || r.z1 <= r.z0)
        return std::nullopt;
    return r;
}

// Lays the land roads as pavement or asphalt, clipped to the file's half.
void layRoads(XMesh& mesh, float inset, float y, int material, bool lanes) {
    // Pavement repeats every 8 world units, regardless of where a road area begins or ends.
    auto world = [](float x, float z) { return D3DXVECTOR2(x / 8, z / 8); };
    for (const RoadArea& area : landRoadAreas(inset)) {
        UvMap uv = world;
        if (lanes && area.kind == RoadArea::Crossing) // plain asphalt, no markings
            uv = [](float, float) { return D3DXVECTOR2(0.25f, 0.25f); };
        else if (lanes && area.kind == RoadArea::AlongX)
            uv = [r = area.rect](float x, float z) {
                return D3DXVECTOR2((z - r.z0) / (r.z1 - r.z0), x / 16);
            };
        else if (lanes)
            uv = [r = area.rect](float x, float z) {
                return D3DXVECTOR2((x - r.x0) / (r.x1 - r.x0), z / 16);
            };
        if (auto r = eastHalf(area.rect))
            addFloor(mesh, *r, y, material, uv);
    }
}

// Pavement and asphalt share this one transform, which keeps the asphalt exactly AsphaltLift above
// the pavement.
const D3DXMATRIX& halfBoardTransform() {
    static const D3DXMATRIX m = worldTransform({0.5f, 0.5f, 0.5f}, HalfPi, {0, LandY, 0});
    return m;
}

std::string textureName(const MapStyle& style, const char* what) {
    return style.prefix + "_" + what + ".bmp";
}

// A vertical wall from the ground down into the water, facing `outward`.
void addWall(XMesh& mesh, V from, V to, float top, int material, V outward) {
    // The y values of both end points are ignored; top and WallFoot set the height. The texture
    // repeats every 8 units, so an 800 unit wall shows it 100 times.
    const float length = std::hypot(to.x - from.x, to.z - from.z) / 8,
                height = (top - WallFoot) / 8;
    mesh.flat({{from.x, top, from.z},
               {to.x, top, to.z},
               {to.x, WallFoot, to.z},
               {from.x, WallFoot, from.z}},
              {{0, 0}, {length, 0}, {length, height}, {0, height}}, material, outward);
}

// The position is the centre, half is half the side of the square footprint, and height counts
// from the ground.
struct Tower {
    float x, z, half, height;
};

// Glass City's towers east of the board; the second file holds the west ones.
const std::vector<Tower>& eastTowers() {
    // Each footprint must stay on the ground and off the basin. The last one spans x 387 to 399,
    // on the strip between the basin's edge at 385 and the ground's at 400.
    static const std::vector<Tower> towers{
        {245, 215, 10, 60}, {250, -230, 12, 80}, {360, 230, 14, 50}, {365, -215, 10, 95},
        {60, 282, 8, 40},   {150, 282, 8, 55},   {100, -282, 8, 45}, {393, 0, 6, 70}};
    return towers;
}

} // namespace

// Entries are filled by position: folder name, texture prefix, palette, then the glass and
// mountains flags. The palette colours follow MapPalette's declaration order, so reordering its
// members would silently swap colours. writeMap also compares the prefix with "snowy".
const std::vector<MapStyle>& mapStyles() {
    static const std::vector<MapStyle> styles{
        {"Tropical Island",
         "tropic",
         {{96, 170, 70},
          {60, 130, 50},
          {225, 210, 170},
          {70, 70, 75},
          {245, 245, 240},
          {20, 120, 170},
          {80, 190, 215},
          {215, 195, 150},
          {40, 150, 50},
          {120, 85, 50},
          {150, 130, 100},
          {200, 180, 140}},
         false,
         false},
        {"Rocky Mountain",
         "rocky",
         {{120, 140, 70},
          {95, 105, 60},
          {190, 180, 165},
          {60, 60, 62},
          {240, 220, 90},
          {30, 80, 110},
          {70, 130, 160},
          {150, 140, 130},
          {35, 90, 45},
          {90, 65, 40},
          {115, 105, 95},
          {170, 160, 150}},
         false,
         true},
        {"Snowy Hills",
         "snowy",
         {{235, 240, 248},
          {200, 210, 225},
          {180, 185, 195},
          {75, 78, 85},
          {250, 250, 250},
          {40, 70, 110},
          {100, 140, 180},
          {160, 165, 175},
          {30, 75, 55},
          {80, 60, 45},
          {130, 135, 145},
          {190, 195, 205}},
         false,
         true},
        {"Glass City",
         "glass",
         {{150, 200, 230},
          {110, 160, 200},
          {200, 220, 235},
          {40, 50, 70},
          {120, 230, 255},
          {30, 60, 120},
          {80, 140, 210},
          {170, 190, 210},
          {70, 170, 120},
          {90, 80, 90},
          {120, 130, 150},
          {180, 190, 210}},
         true,
         false},
    };
    return styles;
}

float roadHalfWidth(float lineCoordinate) {
    // The comparison is exact, so the middle row and column must lie at precisely 0.
    return lineCoordinate == 0 ? AvenueHalf : RoadHalf;
}

std::vector<RoadArea> landRoadAreas(float inset) {
    // Takes the line's own coordinate: with an inset of 2 an ordinary road gets 5 and an avenue
    // 10.
    auto half = [&](float line) { return roadHalfWidth(line) - inset; };
    std::vector<RoadArea> areas;
    for (int c = 1; c <= 95; ++c) {
        const Crossroads k = crossroads(uint8_t(c));
        // The two sides are sized separately: where an avenue meets an ordinary road, the crossing
        // is 24 by 14 with no inset.
        areas.push_back({{k.x - half(k.x), k.z - half(k.z), k.x + half(k.x), k.z + half(k.z)},
                         RoadArea::Crossing,
                         k.x == 0 || k.z == 0});
    }
    for (const Link& link : boardLinks()) {
        const Crossroads a = crossroads(link.a), b = crossroads(link.b);
        // Links with an end in the water belong to bridgesMesh.
        if (!a.land || !b.land)
            continue;
        // A strip starts where the square at its end stops. Both use the same half width, so a
        // larger inset shrinks the square and lengthens the strip, and no gap opens between them.
        if (a.z == b.z)
            areas.push_back({{a.x + half(a.x), a.z - half(a.z), b.x - half(b.x), a.z + half(a.z)},
                             RoadArea::AlongX,
                             a.z == 0});
        else
            areas.push_back({{a.x - half(a.x), b.z + half(b.z), a.x + half(a.x), a.z - half(a.z)},
                             RoadArea::AlongZ,
                             a.x == 0});
    }
    return areas;
}

const std::vector<Rect>& waterBasins() {
    // The order matters: decorationMesh takes entry 1 as the east basin. The two are mirror
    // images, so a half turn lays one onto the other.
    static const std::vector<Rect> basins{{-385, -175, -BasinInner, 175},
                                          {BasinInner, -175, 385, 175}};
    return basins;
}

XMesh groundMesh(const MapStyle& style) {
    XMesh mesh;
    const int grass = mesh.addMaterial({1, 1, 1}, textureName(style, "ground"));
    const int quay = mesh.addMaterial({1, 1, 1}, textureName(style, "quay"));
    // An irregular grid on the basins' edges; every cell outside a basin is ground.
    std::vector<float> xs{GroundArea.x0, GroundArea.x1}, zs{GroundArea.z0, GroundArea.z1};
    for (const Rect& b : waterBasins()) {
        xs.insert(xs.end(), {b.x0, b.x1});
        zs.insert(zs.end(), {b.z0, b.z1});
    }
    std::sort(xs.begin(), xs.end());
    std::sort(zs.begin(), zs.end());
    // Both basins share the same z edges, and duplicates would produce cells of zero width. Unique
    // removes only adjacent equals, so the sort has to come first. What remains is 5 columns by 3
    // rows.
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    zs.erase(std::unique(zs.begin(), zs.end()), zs.end());
    auto uv = [](float x, float z) { return D3DXVECTOR2(x / 25, -z / 25); };
    for (size_t i = 0; i + 1 < xs.size(); ++i)
        for (size_t j = 0; j + 1 < zs.size(); ++j) {
            // Since every basin edge is a grid line, a cell lies wholly inside or wholly outside a
            // basin, and testing its centre is enough. Of the 15 cells, 2 are water.
            const float cx = (xs[i] + xs[i + 1]) / 2, cz = (zs[j] + zs[j + 1]) / 2;
            const bool water =
                std::any_of(waterBasins().begin(), waterBasins().end(), [&](const Rect& b) {
                    return cx > b.x0 && cx < b.x1 && cz > b.z0 && cz < b.z1;
                });
            if (!water)
                addFloor(mesh, {xs[i], zs[j], xs[i + 1], zs[j + 1]}, GroundY, grass, uv);
        }
    const Rect& g = GroundArea;
    // The outer walls face away from the ground, while the basin walls below face the opposite
    // way, into the water.
    addWall(mesh, {g.x0, 0, g.z0}, {g.x1, 0, g.z0}, GroundY, quay, {0, 0, -1});
    addWall(mesh, {g.x1, 0, g.z0}, {g.x1, 0, g.z1}, GroundY, quay, {1, 0, 0});
    addWall(mesh, {g.x1, 0, g.z1}, {g.x0, 0, g.z1}, GroundY, quay, {0, 0, 1});
    addWall(mesh, {g.x0, 0, g.z1}, {g.x0, 0, g.z0}, GroundY, quay, {-1, 0, 0});
    for (const Rect& b : waterBasins()) { // facing into the basin
        addWall(mesh, {b.x0, 0, b.z0}, {b.x1, 0, b.z0}, GroundY, quay, {0, 0, 1});
        addWall(mesh, {b.x1, 0, b.z0}, {b.x1, 0, b.z1}, GroundY, quay, {-1, 0, 0});
        addWall(mesh, {b.x1, 0, b.z1}, {b.x0, 0, b.z1}, GroundY, quay, {0, 0, -1});
        addWall(mesh, {b.x0, 0, b.z1}, {b.x0, 0, b.z0}, GroundY, quay, {1, 0, 0});
    }
    // Unlike the road files, this mesh covers the whole board.
    mesh.placeAs(worldTransform({0.5f, 0.5f, 0.5f}, HalfPi, {0, GroundY, 0}));
    return mesh;
}

XMesh roadsMesh(const MapStyle& style) {
    XMesh mesh;
    layRoads(mesh, 0, LandY, mesh.addMaterial({1, 1, 1}, textureName(style, "pavement")), false);
    mesh.placeAs(halfBoardTransform());
    return mesh;
}

XMesh asphaltMesh(const MapStyle& style) {
    XMesh mesh;
    // The inset leaves a strip of pavement visible on each side: asphalt is 10 wide on a 14 wide
    // road and 20 wide on a 24 wide avenue.
    layRoads(mesh, LaneMargin, LandY + AsphaltLift,
             mesh.addMaterial({1, 1, 1}, textureName(style, "asphalt")), true);
    mesh.placeAs(halfBoardTransform());
    return mesh;
}

XMesh bridgesMesh(const MapStyle& style) {
    XMesh mesh;
    const int deck = mesh.addMaterial({1, 1, 1}, textureName(style, "bridge"));
    const int side = mesh.addMaterial({1, 1, 1}, textureName(style, "quay"));
    for (const Link& link : boardLinks()) {
        const Crossroads a = crossroads(link.a), b = crossroads(link.b);
        if (a.land && b.land)
            continue;
        if (a.x < 0 || b.x < 0) // the east basin; the view turns this file for the west one
            continue;
        // Compares the two distances rather than testing for equality, so a link that is slightly
        // askew still gets a direction.
        const bool alongX = std::fabs(b.x - a.x) > std::fabs(b.z - a.z);
        const float w = RoadHalf; // no avenue over the water: the lots beside it need the room
        // Points along the link: off the squares at both ends, with a level landing
        // on the quay where it meets a land crossroads.
        auto height = [](const Crossroads& k) { return k.land ? LandY : WaterY + DeckLift; };
        const float dx = b.x - a.x, dz = b.z - a.z, length = std::hypot(dx, dz);
        const float ux = dx / length, uz = dz / length;
        // The 7 is the half width of an ordinary crossing, so the deck begins at the edge of the
        // square.
        std::vector<V> points{{a.x + ux * 7, height(a), a.z + uz * 7}};
        if (a.land != b.land) { // east side: x grows towards the land
            // Finds where the link crosses the basin's inner edge at x = 216. Keeping that point
            // at LandY makes the stretch on the quay level; the slope down to -2.7 starts only
            // there.
            const float t = (BasinInner - a.x) / dx;
            points.push_back({a.x + dx * t, LandY, a.z + dz * t});
        }
        points.push_back({b.x - ux * 7, height(b), b.z - uz * 7});
        // Orders the points by distance along the link. If the quay edge lies less than 7 units
        // from a crossroads, its point falls outside the two end points, and unsorted segments
        // would fold back.
        std::sort(points.begin(), points.end(), [&](const V& p, const V& q) {
            return (p.x - a.x) * ux + (p.z - a.z) * uz < (q.x - a.x) * ux + (q.z - a.z) * uz;
        });
        const V across = alongX ? V{0, 0, w} : V{w, 0, 0};
        // Carries the texture position from one segment to the next, so the deck pattern does not
        // restart at the quay.
        float along = 0;
        for (size_t i = 0; i + 1 < points.size(); ++i) {
            const V p = points[i], q = points[i + 1];
            const float step = std::hypot(q.x - p.x, q.z - p.z) / 8;
            mesh.flat({p - across, q - across, q + across, p + across},
                      {{0, along}, {0, along + step}, {1, along + step}, {1, along}}, deck,
                      {0, 1, 0});
            // Closes both sides from the deck's edge to just below the water surface. The normal
            // direction is the offset itself, which points away from the deck. Each side shows a
            // quarter of the texture's height, whatever its real height.
            for (float s : {-1.0f, 1.0f}) {
                const V off = across * s;
                mesh.flat({p + off, q + off, V{q.x, WaterY - 0.05f, q.z} + off,
                           V{p.x, WaterY - 0.05f, p.z} + off},
                          {{along, 0}, {along + step, 0}, {along + step, 0.25f}, {along, 0.25f}},
                          side, off);
            }
            along += step;
        }
    }
    // The shift of 35 along x belongs to the drawing transform of this file and has to match it.
    mesh.placeAs(worldTransform({0.5f, 0.5f, 0.5f}, HalfPi, {35, WaterY, 0}));
    return mesh;
}

XMesh decorationMesh(const MapStyle& style, bool second) {
    XMesh mesh;
    const int glass = mesh.addMaterial({1, 1, 1}, textureName(style, "tower"));
    const int pool = mesh.addMaterial({1, 1, 1}, textureName(style, "pool"));
    // A floor under the basin, where the other maps have their water.
    const Rect& basin = waterBasins()[1];
    // At -3.4 the floor sits just above WallFoot, so the quay walls reach past it and leave no
    // gap.
    addFloor(mesh, basin, WaterY - 0.4f, pool,
             [](float x, float z) { return D3DXVECTOR2(x / 40, z / 40); });
    for (const Tower& t : eastTowers()) {
        // The second file's towers are a quarter taller, for example 100 instead of 80, so the two
        // sides differ.
        const float height = second ? t.height * 1.25f : t.height;
        addBox(mesh, {t.x - t.half, GroundY, t.z - t.half},
               {t.x + t.half, GroundY + height, t.z + t.half}, glass, 8);
    }
    // Both files are authored east of the middle; each lands on its own side.
    if (second) {
        // The half turn about the vertical axis sends (x, z) to (-x, -z), moving towers and pool
        // to the west. It works on world coordinates and therefore has to come before placeAs.
        D3DXMATRIX halfTurn;
        D3DXMatrixRotationY(&halfTurn, std::numbers::pi_v<float>);
        mesh.transform(halfTurn);
    }
    mesh.placeAs(worldTransform({0.5f, 0.5f, 0.5f}, second ? -HalfPi : HalfPi, {0, GroundY, 0}));
    return mesh;
}

} // namespace torvane::mediagen
