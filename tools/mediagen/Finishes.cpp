/*
 * Turns a finish into a texture file and a tint, and from there into a material index in a mesh
 * being built. The call operator looks the finish up with finishLook on its first use only, adds
 * the material to the mesh and remembers the index. Several finishes share one texture and differ
 * only in tint.
 */
#include "Finishes.h"

namespace torvane::mediagen {

// The switch has no default label, so a compiler can warn when a new enumerator lacks a case. Each
// texture named here must also be written by writeBuildings, or models will refer to an image that
// is not there.
FinishLook finishLook(Finish finish) {
    switch (finish) {
    case Finish::Brick:
        return {"wall_brick.bmp", {1, 1, 1}};
    case Finish::Plaster:
        return {"wall_plaster.bmp", {1, 1, 1}};
    case Finish::PlasterYellow:
        return {"wall_plaster.bmp", {1.0f, 0.88f, 0.6f}};
    case Finish::WoodWhite:
        return {"wall_wood.bmp", {1, 1, 1}};
    case Finish::WoodRed:
        return {"wall_wood.bmp", {0.75f, 0.22f, 0.16f}};
    case Finish::RoofRed:
        return {"roof_tiles.bmp", {0.78f, 0.3f, 0.2f}};
    case Finish::RoofSlate:
        return {"roof_tiles.bmp", {0.35f, 0.37f, 0.42f}};
    case Finish::RoofGreen:
        return {"roof_tiles.bmp", {0.3f, 0.5f, 0.35f}};
    case Finish::RoofBrown:
        return {"roof_tiles.bmp", {0.5f, 0.35f, 0.22f}};
    case Finish::Office:
        return {"facade_office.bmp", {1, 1, 1}};
    case Finish::OfficeDark:
        return {"facade_office.bmp", {0.6f, 0.65f, 0.75f}};
    case Finish::Marble:
        return {"marble.bmp", {1, 1, 1}};
    case Finish::Concrete:
        return {"concrete.bmp", {1, 1, 1}};
    case Finish::ConcreteDark:
        return {"concrete.bmp", {0.55f, 0.55f, 0.55f}};
    case Finish::Metal:
        return {"metal_ribbed.bmp", {0.8f, 0.82f, 0.85f}};
    case Finish::MetalRed:
        return {"metal_ribbed.bmp", {0.8f, 0.2f, 0.15f}};
    case Finish::MetalBlue:
        return {"metal_ribbed.bmp", {0.25f, 0.4f, 0.75f}};
    case Finish::MetalGreen:
        return {"metal_ribbed.bmp", {0.3f, 0.6f, 0.35f}};
    case Finish::MetalYellow:
        return {"metal_ribbed.bmp", {0.95f, 0.75f, 0.15f}};
    case Finish::Planks:
        return {"planks.bmp", {1, 1, 1}};
    case Finish::Solar:
        return {"solar_cells.bmp", {1, 1, 1}};
    case Finish::ContainerRed:
        return {"container.bmp", {0.8f, 0.2f, 0.15f}};
    case Finish::ContainerBlue:
        return {"container.bmp", {0.2f, 0.35f, 0.75f}};
    case Finish::ContainerGreen:
        return {"container.bmp", {0.25f, 0.6f, 0.3f}};
    case Finish::ContainerOrange:
        return {"container.bmp", {0.95f, 0.55f, 0.15f}};
    case Finish::Field:
        return {"field.pcx", {1, 1, 1}};
    case Finish::Helipad:
        return {"helipad.bmp", {1, 1, 1}};
    case Finish::Paving:
        return {"paving.bmp", {1, 1, 1}};
    case Finish::Glass:
        return {"facade_office.bmp", {0.55f, 0.8f, 0.95f}};
    case Finish::Copper:
        return {"metal_ribbed.bmp", {0.35f, 0.7f, 0.6f}};
    case Finish::Black:
        return {"concrete.bmp", {0.2f, 0.2f, 0.22f}};
    case Finish::PlainBrick:
        return {"concrete.bmp", {0.62f, 0.3f, 0.22f}};
    // Count is only the size of the enumeration; it ends at the untinted concrete below.
    case Finish::Count:
        break;
    }
    return {"concrete.bmp", {1, 1, 1}};
}

int FinishedMesh::operator()(Finish finish) {
    // A reference, so the index stored below stays in the table for the next call. Count has no
    // slot here and must not be passed.
    int& material = materials_[size_t(finish)];
    // A negative entry means not added yet: the first Brick adds a material, the second returns
    // the same index.
    if (material < 0) {
        const FinishLook look = finishLook(finish);
        material = mesh.addMaterial(look.tint, look.texture);
    }
    return material;
}

} // namespace torvane::mediagen
