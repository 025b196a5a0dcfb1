#pragma once

// The chunk pre-scan of .3ds files. The toolkit that reads .3ds files (lib3ds) trusts the
// file: a material group's face index writes outside its face list, a corner outside the
// point list is read, a chunk of size 0 loops for ever. The scan walks the chunks the import
// uses, checks every size, name, corner, texture-coordinate count and group face index, and
// copies only those chunks into a clean image that the toolkit then reads, with only the
// materials a group names. It also keeps what the toolkit loses: the objects and their
// material groups in file order.
//
// The toolkit files each mesh and material into a list sorted by name, walking the list from
// its start for each: thousands of objects or materials would take it minutes. In the image,
// the objects therefore bear names of the scan's own that fall in file order (ImageObjectName)
// and the materials come once each by name (the first of a name, the one the toolkit finds),
// each from the last name down, so the toolkit files each at the list's start.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qx {

struct Scan3dsGroup {
    std::string Material;
    std::vector<uint16_t> Faces;
};

// One mesh object (a triangle object of a named object), in file order.
struct Scan3dsObject {
    std::string Name;
    uint32_t Vertices = 0;
    uint32_t TexCoords = 0;
    uint32_t Faces = 0;
    std::vector<Scan3dsGroup> Groups;
};

struct Scan3dsResult {
    std::vector<Scan3dsObject> Objects;
    std::vector<uint8_t> Image; // the checked chunks, a .3ds file of its own
    std::string Refusal;        // why the file was refused; empty when it passed
};

Scan3dsResult Scan3dsFile(std::span<const uint8_t> file);

// The name object `index` (in file order) bears in the image, and the index a name gives
// back (-1 for a name the scan does not give).
std::string ImageObjectName(size_t index);
int64_t ImageObjectIndex(const char* name);

} // namespace qx
