#pragma once

// The surfaces models are made of: a texture and the colour that tints it. A
// model takes a material for a finish the first time a face uses it.

#include "XMesh.h"

#include <array>
#include <string>

namespace torvane::mediagen {

enum class Finish {
    Brick,
    Plaster,
    PlasterYellow,
    WoodWhite,
    WoodRed,
    RoofRed,
    RoofSlate,
    RoofGreen,
    RoofBrown,
    Office,
    OfficeDark,
    Marble,
    Concrete,
    ConcreteDark,
    Metal,
    MetalRed,
    MetalBlue,
    MetalGreen,
    MetalYellow,
    Planks,
    Solar,
    ContainerRed,
    ContainerBlue,
    ContainerGreen,
    ContainerOrange,
    Field,
    Helipad,
    Paving,
    Glass,
    Copper,
    Black,
    PlainBrick,
    Count
};

// The texture file of a building finish and its tint.
struct FinishLook {
    const char* texture;
    Colour tint;
};
FinishLook finishLook(Finish finish);

class FinishedMesh {
public:
    XMesh mesh;
    int operator()(Finish finish);

private:
    std::array<int, size_t(Finish::Count)> materials_ = [] {
        std::array<int, size_t(Finish::Count)> a{};
        a.fill(-1);
        return a;
    }();
};

} // namespace torvane::mediagen
