/*
 * Assembles each building's mesh from boxes, roofs, lathed shapes and decals, with y pointing up
 * and the lot centred on the origin. A model function starts a FinishedMesh, lays a slab or a pier
 * as its base, and stacks parts on it using the heights that storeys() and pier() return. Calling
 * the FinishedMesh with a finish gives the material for the part being added. The level or stage
 * sets sizes and counts and adds extra parts. The functions share only constants, so models can be
 * built in any order.
 */
#include "BuildingModels.h"

#include "Finishes.h"
#include "Shapes.h"

#include <algorithm>
#include <cmath>

namespace torvane::mediagen {

namespace {

using V = D3DXVECTOR3;
using F = Finish;

// Wall heights are whole multiples of this, so no window row is cut off at the roof.
constexpr float Storey = 4.0f; // one window row of the wall textures
// Parts on land start at this height; decals lie 0.05 above their surface so that the two do not
// flicker through each other.
constexpr float SlabTop = 0.3f;

// The default is an ordinary lot; the power plant and the headquarters pass their own half sizes.
void lotSlab(FinishedMesh& m, float halfX = LotHalf, float halfZ = LotHalf) {
    addBox(m.mesh, {-halfX, 0, -halfZ}, {halfX, SlabTop, halfZ}, m(F::Paving), 8);
}

// Walls of whole storeys with a flat roof slab.
float storeys(FinishedMesh& m, float x0, float z0, float x1, float z1, float y, int count, F walls,
              F top) {
    // Two storeys from 0.3 end at 8.3. The returned height is where a roof or a further block
    // goes.
    const float y1 = y + Storey * float(count);
    addBlock(m.mesh, {x0, y, z0}, {x1, y1, z1}, m(walls), m(top), Storey);
    return y1;
}

void house(FinishedMesh& m, float x0, float z0, float x1, float z1, int floors, F walls, F roof) {
    const float top = storeys(m, x0, z0, x1, z1, SlabTop, floors, walls, roof);
    // The ridge follows the longer side, and the roof's height comes from the shorter one, so the
    // pitch hardly changes with the size. A 12 by 9 house gets a roof 4.05 high.
    const bool alongX = (x1 - x0) >= (z1 - z0);
    const float span = alongX ? z1 - z0 : x1 - x0;
    addGableRoof(m.mesh, {x0 - 0.5f, top, z0 - 0.5f}, {x1 + 0.5f, top, z1 + 0.5f}, span * 0.45f,
                 alongX, m(roof), m(walls), Storey);
    // The chimney stands off the middle and starts at the wall top. Its lower part is hidden in
    // the roof, and it ends one unit above the ridge's height.
    const float cx = x0 + (x1 - x0) * 0.7f, cz = z0 + (z1 - z0) * 0.3f;
    addBox(m.mesh, {cx - 0.6f, top, cz - 0.6f}, {cx + 0.6f, top + span * 0.45f + 1, cz + 0.6f},
           m(F::PlainBrick), 2);
}

// Legs standing in the water and a deck on them; returns the deck's top.
float pier(FinishedMesh& m, float x0, float z0, float x1, float z1, float deckY, F deck) {
    // Legs stand in two rows, one unit in from the edges. A deck from -16 to 16 has them at x =
    // -15, -7, 1 and 9; 17 would lie past the limit of 15.
    const float step = 8;
    for (float x = x0 + 1; x <= x1 - 1; x += step)
        for (float z : {z0 + 1, z1 - 1.6f})
            addBox(m.mesh, {x, 0, z}, {x + 0.6f, deckY, z + 0.6f}, m(F::ConcreteDark), 4);
    addBox(m.mesh, {x0, deckY, z0}, {x1, deckY + 0.8f, z1}, m(deck), 8, true);
    // The deck is 0.8 thick, so deckY = 4 returns 4.8. Parts on the pier must start there, not at
    // SlabTop.
    return deckY + 0.8f;
}

// x and z give the axis, not a corner as with the boxes.
void column(FinishedMesh& m, float x, float z, float y, float height, float radius, F finish) {
    addLathe(m.mesh, {x, y, z}, {{radius, 0}, {radius, height}}, 8, m(finish), 4, false);
}

void car(FinishedMesh& m, float x, float z, F paint, bool alongX) {
    const float hl = 2.2f, hw = 1.0f;
    // Length and width swap with the direction. The cabin's half sizes below must swap the same
    // way to stay inside the body.
    const float ax = alongX ? hl : hw, az = alongX ? hw : hl;
    addBox(m.mesh, {x - ax, SlabTop + 0.3f, z - az}, {x + ax, SlabTop + 1.2f, z + az}, m(paint), 2);
    const float cx = alongX ? 1.2f : 0.9f, cz = alongX ? 0.9f : 1.2f;
    addBox(m.mesh, {x - cx, SlabTop + 1.2f, z - cz}, {x + cx, SlabTop + 1.9f, z + cz}, m(F::Glass),
           2);
}

// The height of 2.5 is also the step for stacking one container on another.
void container(FinishedMesh& m, float x, float z, float y, F paint) {
    addBox(m.mesh, {x - 3, y, z - 1.2f}, {x + 3, y + 2.5f, z + 1.2f}, m(paint), 6);
}

// The lid rises above the given height by 0.4 of the radius: a tank of radius 2.5 and height 4
// peaks at 5.
void tank(FinishedMesh& m, float x, float z, float y, float radius, float height, F finish) {
    addLathe(m.mesh, {x, y, z},
             {{radius, 0},
              {radius, height},
              {radius * 0.6f, height + radius * 0.3f},
              {0, height + radius * 0.4f}},
             8, m(finish), 4);
}

// A lattice-like tapered tower: four-sided frustum in two colours.
void tower(FinishedMesh& m, float x, float z, float y, float base, float height, F a, F b) {
    // The upper part starts where the lower one ends, at 0.6 of the height and 0.55 of the base,
    // so the sides meet. The tip lies at 1.05 times the height: 14 gives 14.7.
    addLathe(m.mesh, {x, y, z}, {{base, 0}, {base * 0.55f, height * 0.6f}}, 4, m(a), 3, false);
    addLathe(m.mesh, {x, y + height * 0.6f, z},
             {{base * 0.55f, 0}, {base * 0.2f, height * 0.4f}, {0, height * 0.45f}}, 4, m(b), 3);
}

// Walls and roofs are paired by index, and houseModel() relies on four entries in both.
const F houseWalls[4] = {F::Brick, F::PlasterYellow, F::WoodWhite, F::Plaster};
const F houseRoofs[4] = {F::RoofRed, F::RoofBrown, F::RoofSlate, F::RoofGreen};

} // namespace

// The variant is clamped to 1 to 4, but the level is used as given and is meant to be 1 to 3.
XMesh houseModel(int variant, int level) {
    FinishedMesh m;
    lotSlab(m);
    const int v = std::clamp(variant, 1, 4) - 1;
    const F walls = houseWalls[v], roof = houseRoofs[v];
    static const float widths[4] = {12, 10, 14, 9}, depths[4] = {9, 10, 8, 12};
    // Levels 1, 2 and 3 scale the ground plan by 1, 1.2 and 1.4. The first variant at level 2 has
    // half sizes of 7.2 and 5.4.
    const float grow = 1.0f + 0.2f * float(level - 1);
    const float w = widths[v] * grow / 2, d = depths[v] * grow / 2;
    const float ox = v % 2 ? 3 : -3, oz = v < 2 ? -2 : 2; // each variant sits its own way
    house(m, ox - w, oz - d, ox + w, oz + d, level, walls, roof);
    if (level >= 2) { // a garage or workshop beside the house
        // The garage takes the side the house was shifted away from, with a gap of one unit. With
        // ox = -3 and w = 7.2 it runs from x = 5.2 to 11.2.
        const float gx = ox > 0 ? ox - w - 7 : ox + w + 1;
        storeys(m, gx, oz - 3, gx + 6, oz + 3, SlabTop, 1, walls, F::ConcreteDark);
    }
    if (level >= 3) { // a second, smaller house behind
        // The second house also goes to the freer side, and the next variant's walls set it apart
        // from the first.
        const float bz = oz > 0 ? -16 : 9;
        house(m, -8, bz, 2, bz + 7, 2, houseWalls[(v + 1) % 4], roof);
    }
    return m.mesh;
}

XMesh bankModel(int level) {
    FinishedMesh m;
    lotSlab(m);
    // The half width grows through 8, 10.5 and 13, the half depth through 5, 6 and 7.
    const float hw = 8 + 2.5f * float(level - 1), hd = 5 + float(level - 1);
    const float top =
        storeys(m, -hw, -hd + 2, hw, hd + 2, SlabTop, level == 1 ? 2 : 3, F::Marble, F::Concrete);
    // Portico: steps, columns and a pediment along the front (towards -z).
    addBox(m.mesh, {-hw, SlabTop, -hd - 3}, {hw, SlabTop + 0.6f, -hd + 2}, m(F::Concrete), 4);
    const int columns = 4 + 2 * (level - 1);
    for (int i = 0; i < columns; ++i) {
        // Columns are spread evenly, with the outer two 1.2 inside the edges. Level 1 has four,
        // from -6.8 to 6.8, about 4.53 apart. There are at least four from level 1 on, so the
        // divisor is never zero.
        const float x = -hw + 1.2f + (2 * hw - 2.4f) * float(i) / float(columns - 1);
        column(m, x, -hd - 1.5f, SlabTop + 0.6f, top - SlabTop - 0.6f, 0.6f, F::Marble);
    }
    // The beam dips 0.01 below the column tops, so no gap shows between them.
    addBox(m.mesh, {-hw, top - 0.01f, -hd - 3}, {hw, top + 0.8f, -hd + 2}, m(F::Marble), 4);
    addGableRoof(m.mesh, {-hw, top + 0.8f, -hd - 3}, {hw, top + 0.8f, hd + 2}, 3.5f, true,
                 m(F::RoofSlate), m(F::Marble), 4);
    if (level == 3) // an office tower behind the hall
        storeys(m, -6, hd + 2, 6, 16, SlabTop, 7, F::OfficeDark, F::Concrete);
    return m.mesh;
}

XMesh exchangeModel(int level) {
    FinishedMesh m;
    lotSlab(m);
    const float h = 8 + 2.5f * float(level - 1);
    const float top = storeys(m, -h, -h, h, h, SlabTop, 2, F::Plaster, F::Concrete);
    if (level >= 2) // wings left and right
        for (float s : {-1.0f, 1.0f})
            storeys(m, s > 0 ? h : -16.5f, -6, s > 0 ? 16.5f : -h, 6, SlabTop, 1, F::Plaster,
                    F::RoofSlate);
    const float r = 4 + 1.2f * float(level);
    // The profile starts with an upright drum 2.5 high and goes on as a quarter circle in four
    // steps. At level 1, r is 5.2, and the second step lies at radius 3.68 and height 6.18.
    std::vector<std::pair<float, float>> dome{{r, 0}, {r, 2.5f}};
    for (int i = 1; i <= 4; ++i) {
        const float a = float(i) / 4 * 1.5708f;
        // The last radius is set to exactly 0, as the rounded angle would leave a tiny hole at the
        // top.
        dome.push_back({i == 4 ? 0.0f : r * std::cos(a), 2.5f + r * std::sin(a)});
    }
    addLathe(m.mesh, {0, top, 0}, dome, 12, m(F::Copper), 4);
    if (level == 3)
        for (float x : {-h + 1.5f, h - 1.5f})
            for (float z : {-h + 1.5f, h - 1.5f})
                storeys(m, x - 1.5f, z - 1.5f, x + 1.5f, z + 1.5f, top, 1, F::Plaster, F::Copper);
    return m.mesh;
}

XMesh solarModel(int level) {
    FinishedMesh m;
    lotSlab(m);
    const int rows = 2 + level;
    // The rows share a depth of 30: level 1 has three, 10 apart, at z = -10, 0 and 10. Panels take
    // 0.7 of the spacing, which leaves a gap between rows.
    const float spacing = 30.0f / float(rows);
    for (int i = 0; i < rows; ++i) {
        const float z = -15 + spacing * (float(i) + 0.5f);
        for (float x : {-12.0f, 12.0f})
            addBox(m.mesh, {x - 0.3f, SlabTop, z - 0.3f}, {x + 0.3f, 2.2f, z + 0.3f}, m(F::Metal),
                   2);
        addTiltedPanel(m.mesh, {0, 2.4f, z}, 30, spacing * 0.7f, 0.25f, -0.5f, m(F::Solar),
                       m(F::Metal));
    }
    if (level == 3)
        storeys(m, 13, 13, 16.5f, 16.5f, SlabTop, 1, F::Concrete, F::ConcreteDark);
    return m.mesh;
}

XMesh sawmillModel(int level) {
    FinishedMesh m;
    lotSlab(m);
    const float top = storeys(m, -15, -2, 1, 12, SlabTop, 1, F::Planks, F::Metal);
    addGableRoof(m.mesh, {-15.5f, top, -2.5f}, {1.5f, top, 12.5f}, 4, true, m(F::Metal),
                 m(F::Planks), 4);
    // One pile of logs per level: four logs each, three below and one on top.
    const float piles[3][2] = {{9, -13}, {9, -8.5f}, {-9, -13}};
    // There are three pile positions, so the level must not exceed 3.
    for (int p = 0; p < level; ++p) {
        const float px = piles[p][0], pz = piles[p][1];
        // The spacing of 1.6 is a log's diameter, so the lower three touch.
        for (int i = 0; i < 3; ++i)
            addLyingCylinder(m.mesh, {px, SlabTop + 0.8f, pz + 1.6f * float(i) - 1.6f}, 0.8f, 10, 5,
                             m(F::Planks), 4);
        // The top log lies midway between the first two and 1.4 higher, which is about where equal
        // round logs rest on each other.
        addLyingCylinder(m.mesh, {px, SlabTop + 2.2f, pz - 0.8f}, 0.8f, 10, 5, m(F::Planks), 4);
    }
    if (level >= 2) // the saw house with its chimney
        storeys(m, 4, 3, 16, 12, SlabTop, level, F::WoodRed, F::RoofSlate);
    if (level == 3)
        column(m, 14, 14.5f, SlabTop, 16, 1.0f, F::PlainBrick);
    return m.mesh;
}

XMesh importFirmModel() {
    FinishedMesh m;
    lotSlab(m);
    const float top = storeys(m, -15, 4, 5, 16, SlabTop, 2, F::MetalBlue, F::Concrete);
    addGableRoof(m.mesh, {-15.3f, top, 3.7f}, {5.3f, top, 16.3f}, 2.5f, true, m(F::Metal),
                 m(F::MetalBlue), 4);
    const F paints[4] = {F::ContainerRed, F::ContainerBlue, F::ContainerGreen, F::ContainerOrange};
    // The counter runs on into the upper layer: nine containers use 0 to 8, so the two on top take
    // paints 1 and 2.
    int n = 0;
    for (float x : {-10.0f, -2.5f, 5.0f})
        for (float z : {-13.0f, -9.5f, -6.0f})
            container(m, x, z, SlabTop, paints[n++ % 4]);
    for (float x : {-10.0f, -2.5f})
        container(m, x, -9.5f, SlabTop + 2.5f, paints[n++ % 4]);
    tower(m, 13, -8, SlabTop, 2, 14, F::MetalYellow, F::MetalYellow);
    return m.mesh;
}

XMesh farmModel(int level) {
    FinishedMesh m;
    lotSlab(m);
    // At level 1 the field ends at x = 4; from level 2 it fills the front of the lot.
    addDecal(m.mesh, -16, -16, level >= 2 ? 16.0f : 4.0f, -2, SlabTop + 0.05f, m(F::Field));
    const float top = storeys(m, -15, 2, -3, 12, SlabTop, 1, F::WoodRed, F::RoofSlate);
    // Here the ridge runs along z, unlike the other halls.
    addGableRoof(m.mesh, {-15.5f, top, 1.5f}, {-2.5f, top, 12.5f}, 5, false, m(F::RoofSlate),
                 m(F::WoodRed), 4);
    if (level >= 2)
        tank(m, 2, 8, SlabTop, 2.5f, 11, F::Metal);
    if (level >= 3) {
        tank(m, 7.5f, 8, SlabTop, 2.5f, 13, F::Metal);
        house(m, 10, 1, 16, 8, 2, F::Plaster, F::RoofRed);
    }
    return m.mesh;
}

XMesh carDealerModel(int level) {
    FinishedMesh m;
    lotSlab(m);
    const float w = 8 + 2 * float(level - 1);
    float top = storeys(m, -w, 4, w, 15, SlabTop, 1, F::Glass, F::Concrete);
    if (level == 3)
        top = storeys(m, -w + 2, 7, w - 2, 15, top, 1, F::Office, F::Concrete);
    addBox(m.mesh, {-w, top, 3.5f}, {w, top + 1.2f, 4.5f}, m(F::MetalRed), 2); // sign band
    const F paints[4] = {F::MetalRed, F::MetalBlue, F::MetalYellow, F::MetalGreen};
    // Three, five or seven cars stand four to a row. The fifth starts the second row at x = -12, z
    // = -5, still clear of the showroom at z = 4.
    const int cars = 1 + 2 * level;
    for (int i = 0; i < cars; ++i) {
        const int row = i / 4, col = i % 4;
        car(m, -12 + 8 * float(col), -12 + 7 * float(row), paints[i % 4], false);
    }
    column(m, 15, -15, SlabTop, 8 + 2 * float(level), 0.3f, F::Metal); // flag pole
    // The flag ends at the pole's axis and stays below its tip: at level 1 it spans 8 to 9.5 on a
    // pole ending at 10.3.
    addBox(m.mesh, {13, 6 + 2 * float(level), -15.2f}, {15, 7.5f + 2 * float(level), -14.8f},
           m(F::MetalRed), 2);
    return m.mesh;
}

XMesh oilPlatformModel(int level) {
    FinishedMesh m;
    const float half = 12 + 2 * float(level - 1);
    const float deck = pier(m, -half, -half, half, half, 6, F::ConcreteDark);
    tower(m, -4, -2, deck, 5, 18 + 4 * float(level), F::MetalRed, F::Metal);
    // The block grows with the platform and gets 2, 3 or 4 storeys. Its roof height places the
    // landing pad, which is inset by one unit.
    const float roof =
        storeys(m, 3, 3, half - 1, half - 1, deck, 1 + level, F::MetalYellow, F::ConcreteDark);
    addDecal(m.mesh, 4, 4, half - 2, half - 2, roof + 0.05f, m(F::Helipad));
    tank(m, -half + 4, half - 4, deck, 2.5f, 4, F::Metal);
    if (level >= 2)
        tank(m, -half + 4, half - 10, deck, 2.5f, 4, F::Metal);
    if (level >= 3) {
        tower(m, 8, -8, deck, 3, 16, F::MetalRed, F::Metal);
        column(m, half - 2, -half + 2, deck, 20, 0.6f, F::MetalYellow); // flare stack
    }
    return m.mesh;
}

XMesh hotelModel(int level) {
    FinishedMesh m;
    const float deck = pier(m, -16, -16, 16, 16, 4, F::Planks);
    // Levels give 3, 5 and 7 floors. The rear wing stays two floors lower, and it is built only
    // from level 2.
    const int floors = 1 + 2 * level;
    const float top = storeys(m, -12, 0, 12, 10, deck, floors, F::Plaster, F::Concrete);
    addBox(m.mesh, {-12.5f, top, -0.5f}, {12.5f, top + 0.6f, 10.5f}, m(F::RoofSlate), 4);
    if (level >= 2)
        storeys(m, -12, 10, -4, 15.5f, deck, floors - 2, F::PlasterYellow, F::Concrete);
    for (int i = 0; i < level + 1; ++i) { // parasols on the pier
        const float x = -10 + 6 * float(i);
        column(m, x, -8, deck, 2.2f, 0.15f, F::Metal);
        // The canopy is a six-sided cone that starts exactly at the top of its pole.
        addLathe(m.mesh, {x, deck + 2.2f, -8}, {{1.8f, 0}, {0, 0.8f}}, 6, m(F::MetalRed), 4);
    }
    return m.mesh;
}

XMesh docksModel(int level) {
    FinishedMesh m;
    const float deck = pier(m, -16, -16, 16, 16, 4, F::Concrete);
    storeys(m, -15, 6, 0, 15, deck, 2, F::MetalGreen, F::Metal);
    const F paints[4] = {F::ContainerOrange, F::ContainerBlue, F::ContainerRed, F::ContainerGreen};
    // Four, six or eight containers stand four to a row. Rows are 3 apart and containers 2.4 deep,
    // so 0.6 stays free between them.
    for (int i = 0; i < 2 + 2 * level; ++i)
        container(m, -10 + 7 * float(i % 4), -12 + 3 * float(i / 4), deck, paints[i % 4]);
    for (int c = 0; c < level; ++c) { // gantry cranes along the water side
        // Cranes are added from the right at x = 13, 4 and -5.
        const float x = 13 - 9 * float(c);
        addBox(m.mesh, {x - 1, deck, -6}, {x, deck + 14, -5}, m(F::MetalYellow), 4);
        addBox(m.mesh, {x - 1.5f, deck + 14, -15.5f}, {x + 0.5f, deck + 15.5f, 2},
               m(F::MetalYellow), 4);
        // The load hangs directly under the jib: its top and the jib's underside are both at deck
        // + 14.
        addBox(m.mesh, {x - 1.2f, deck + 12, -14}, {x + 0.2f, deck + 14, -12}, m(F::MetalRed), 4);
    }
    return m.mesh;
}

XMesh helipadModel(int level) {
    FinishedMesh m;
    const float deck = pier(m, -15, -15, 15, 15, 5, F::ConcreteDark);
    addDecal(m.mesh, -14, -14, 2, 2, deck + 0.05f, m(F::Helipad));
    storeys(m, 6, 6, 14, 14, deck, 1, F::Office, F::Concrete);
    // The mast stands on the office roof, one storey above the deck.
    column(m, 13, 13, deck + Storey, 3, 0.15f, F::Metal);
    if (level >= 2) {
        const float top = storeys(m, -14, 5, 2, 14, deck, 1, F::Metal, F::Metal);
        addGableRoof(m.mesh, {-14, top, 5}, {2, top, 14}, 2, true, m(F::MetalBlue), m(F::Metal), 4);
    }
    if (level >= 3) { // a second pad and a helicopter on the first
        addDecal(m.mesh, 4, -14, 14, -4, deck + 0.05f, m(F::Helipad));
        // The body is centred on the first pad at (-6, -6). The rotor starts 0.1 above it.
        addBox(m.mesh, {-8, deck + 0.6f, -7.2f}, {-4, deck + 2.6f, -4.8f}, m(F::MetalRed), 2);
        addBox(m.mesh, {-12, deck + 1.6f, -6.3f}, {-8, deck + 2.1f, -5.7f}, m(F::MetalRed), 2);
        addBox(m.mesh, {-9, deck + 2.7f, -6.2f}, {-3, deck + 2.9f, -5.8f}, m(F::Black), 2);
    }
    return m.mesh;
}

XMesh powerPlantModel(int level) {
    FinishedMesh m;
    lotSlab(m, PowerPlantHalfX, LotHalf);
    const float top = storeys(m, -38, -4, -14, 14, SlabTop, 3, F::Concrete, F::ConcreteDark);
    addGableRoof(m.mesh, {-38, top, -4}, {-14, top, 14}, 3, true, m(F::MetalRed), m(F::Concrete),
                 4);
    column(m, -18, -10, SlabTop, 22 + 4 * float(level), 1.3f, F::PlainBrick); // chimney
    for (int t = 0; t < level; ++t) {
        // Cooling towers stand at x = -5, 10 and 25. Their bases are 14 wide, so the spacing of 15
        // keeps them one unit apart.
        const float x = -5 + 15 * float(t);
        addLathe(m.mesh, {x, SlabTop, 2}, {{7, 0}, {5.6f, 8}, {4.9f, 13}, {5.3f, 18}}, 12,
                 m(F::Concrete), 6);
        // A flat black disc just 0.1 below the rim makes the tower look open.
        addLathe(m.mesh, {x, SlabTop + 17.9f, 2}, {{5.3f, 0}, {0, 0}}, 12, m(F::Black), 6, false);
    }
    return m.mesh;
}

// The stage must be 0 to 4, since it indexes the floor table directly.
XMesh headquartersModel(int stage) {
    FinishedMesh m;
    lotSlab(m, HeadquartersHalf, HeadquartersHalf);
    static const int floors[5] = {2, 4, 6, 11, 18};
    const float half[5] = {6, 7, 7.5f, 7.5f, 8};
    const float h = half[std::clamp(stage, 0, 4)];
    const F walls = stage >= 3 ? F::Glass : F::Office;
    if (stage >= 2) // the podium
        storeys(m, -10.5f, -10.5f, 10.5f, 10.5f, SlabTop, 2, F::OfficeDark, F::Concrete);
    // The tower rises from the slab, not from the podium, so all its floors count from the ground:
    // six give a top of 24.3.
    float top = storeys(m, -h, -h, h, h, SlabTop, floors[stage], walls, F::Concrete);
    if (stage == 4) {
        // The setback replaces top, so the mast stands on the upper block: 18 floors end at 72.3,
        // the setback at 84.3 and the mast at 98.3.
        top = storeys(m, -h * 0.7f, -h * 0.7f, h * 0.7f, h * 0.7f, top, 3, F::Glass, F::Copper);
        column(m, 0, 0, top, 14, 0.3f, F::Metal);
    } else if (stage >= 1) {
        storeys(m, -2, -2, 2, 2, top, 1, F::Metal, F::Metal); // roof plant room
    }
    addBox(m.mesh, {-3, SlabTop + 3, -h - 2}, {3, SlabTop + 3.4f, -h}, m(F::ConcreteDark), 4);
    return m.mesh;
}

} // namespace torvane::mediagen
