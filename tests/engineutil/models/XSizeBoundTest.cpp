// What an .x file builds follows what it stores: compressed files of many small objects are
// refused in little memory, while plain files of the same shapes, real models compressed and the
// game's own models load.
#include "models/Entities.h"
#include "models/XModels.h"

#include "AddressSpaceCap.h"
#include "CompressedXFile.h"
#include "XFile.h"
#include "resources/LibraryFixture.h"
#include "resources/Materials.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

namespace {

const std::string kHeader = "xof 0303txt 0032\n";
const std::string kTriangle = "3;0;0;0;,1;0;0;,0;1;0;;1;3;0,1,2;;";

std::string repeated(const std::string& item, size_t count) {
    std::string out;
    out.reserve(item.size() * count);
    for (size_t i = 0; i < count; ++i)
        out += item;
    return out;
}

std::string frames(size_t count) {
    return kHeader + repeated("Frame{}", count);
}

// Files of one small thing many times over, each thing holding far more in the reader and the
// loader than the bytes that write it, and deflating to almost nothing.
struct Shape {
    const char* Name;
    std::function<std::string(size_t)> Text;
    size_t Count; // as many as a compressed file of some tens of kilobytes holds
};

const Shape kShapes[] = {
    {"frames", frames, 5000000},
    {"frames_spelled_otherwise",
     [](size_t n) {
         return kHeader + "template F { <3D82AB46-62DA-11cf-AB39-0020AF71E433> [...] }\n" +
                repeated("F{}", n);
     },
     5000000},
    // As many as the reader holds within the bound, but not the loader's frames besides.
    {"frames_read_but_not_built", frames, 150000},
    {"meshes_of_a_triangle",
     [](size_t n) { return kHeader + repeated("Mesh{" + kTriangle + "}", n); }, 400000},
    {"fan",
     [](size_t n) {
         return kHeader + "Mesh{3;0;0;0;,1;0;0;,0;1;0;;1;" + std::to_string(n + 2) + ";0" +
                repeated(",1,2", n / 2 + 1).substr(0, 2 * (n + 1)) + ";;}";
     },
     3000000},
    {"positions_no_face_names",
     [](size_t n) {
         return kHeader + "Mesh{" + std::to_string(n) + ";" + repeated("0;0;0;,", n - 1) +
                "0;0;0;;1;3;0,1,2;;}";
     },
     4000000},
    {"animation_sets", [](size_t n) { return kHeader + repeated("AnimationSet{}", n); }, 2000000},
    {"animations",
     [](size_t n) { return kHeader + "AnimationSet{" + repeated("Animation{}", n) + "}"; },
     1500000},
    {"animation_keys",
     [](size_t n) {
         return kHeader + "AnimationSet{Animation{" + repeated("AnimationKey{0;0;;}", n) + "}}";
     },
     1500000},
    {"bones",
     [](size_t n) {
         return kHeader + "Mesh{" + kTriangle +
                repeated("SkinWeights{\"\";0;;;1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;;}", n) + "}";
     },
     400000},
};

size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class XSizeBound : public LibraryTest {};

// Each shape compressed into a few tens of kilobytes, which held up to gigabytes in the loader,
// is refused with one line while it is read or loaded, within what its stored size may build
// and its inflated image beside, and leaves no entity, model or material behind.
TEST_F(XSizeBound, CompressedFilesOfManySmallObjectsAreRefusedInLittleMemory) {
    MaterialFactory_Initialize(); // as device creation does
    const int32_t materials = MaterialFactory_GetCount();
    for (const Shape& shape : kShapes) {
        std::string text = shape.Text(shape.Count);
        const size_t inflated = text.size();
        const std::string name = std::string(shape.Name) + ".x";
        const std::string path = write(name, torvane::test::CompressedXFile(text));
        text = {};
        const size_t stored = std::filesystem::file_size(path);
        const size_t lines = occurrences(Log(), "X FILE MANAGER : " + path);
        int32_t id = 0;
        {
            torvane::test::AddressSpaceCap cap(xfile::MaxBuiltBytes(stored) + inflated +
                                               (size_t(48) << 20));
            id = Scene_CreateEntity(path.c_str(), "x", 0);
        }
        EXPECT_EQ(id, -1) << name << " (" << stored << " bytes)";
        EXPECT_TRUE(Logged(name + " cannot be read: more than a file of its size may build"))
            << name << "\n"
            << Log();
        EXPECT_EQ(occurrences(Log(), "X FILE MANAGER : " + path), lines + 1) << name;
        EXPECT_EQ(MaterialFactory_GetCount(), materials) << name;
    }
    for (int32_t i = 0; i < qx::TheEntities.Count; ++i)
        EXPECT_FALSE(qx::TheEntities.Records[i].Used);
    for (int32_t i = 0; i < qx::TheXModels.Count; ++i)
        EXPECT_FALSE(qx::TheXModels.Records[i].Used);
}

// A plain file pays for what it builds with its own bytes, some 250 for a byte at the most: the
// same shapes, a twentieth as many in files of up to 2 MB (the frames building five times the
// 32 MB any file may build), load whole.
TEST_F(XSizeBound, PlainFilesOfTheSameShapesLoad) {
    for (const Shape& shape : kShapes) {
        const std::string name = std::string(shape.Name) + "_plain.x";
        const int32_t id =
            Scene_CreateEntity(write(name, shape.Text(shape.Count / 20)).c_str(), "x", 0);
        EXPECT_GE(id, 0) << name << "\n" << Log();
        Entity_Destroy(id);
    }
    const int32_t id = Scene_CreateEntity(write("counted.x", frames(250000)).c_str(), "x", 0);
    EXPECT_EQ(Entity_GetBoneCount(id), 250000);
    EXPECT_FALSE(Logged("cannot be read")) << Log();
}

// The shapes seeded for the fuzz targets that load, in a straight line with what they hold, keep
// loading: a mesh of a million empty faces with 50,000 material lists, a bone naming one corner
// again and again, a template declared again under other names, thousands of templates no one
// knows, and the rest. The loaders build little of what they read twice over, or nothing.
TEST_F(XSizeBound, SeededShapesThatLoadStillLoad) {
    const std::filesystem::path seeds = std::filesystem::path(TORVANE_SOURCE_DIR) / "tools/fuzz";
    for (const char* seed :
         {"xfile/seeds/material_lists_fifty_thousand_on_a_million_empty_faces_compressed.x",
          "xfile/seeds/skin_bone_naming_a_corner_again_compressed.x",
          "xfile/seeds/template_spelled_again_compressed.x",
          "xfile/seeds/unknown_templates_compressed.x",
          "xfile/seeds/template_members_of_an_unknown_template_compressed.x",
          "xfile/seeds/template_arrays_sized_by_name_compressed.x",
          "xfile/seeds/skin_bones_on_every_corner_compressed.x", "xfile/seeds/skinned_quad.x",
          "xmodel/seeds/bones_naming_missing_frames_compressed.x",
          "xmodel/seeds/animation_naming_a_missing_frame_compressed.x"}) {
        const int32_t id = Scene_CreateEntity((seeds / seed).string().c_str(), "x", 0);
        EXPECT_GE(id, 0) << seed << "\n" << Log();
        Entity_Destroy(id);
    }
}

// What loads of a model plain is what loads of it compressed: its frames, materials and
// animation sets, for the real models beside the project and every model of the game's media.
TEST_F(XSizeBound, ModelsLoadCompressedAsTheyDoPlain) {
    std::vector<std::filesystem::path> models;
    for (const std::filesystem::path& place :
         {torvane::test::testdataDir() / "models" / "x",
          std::filesystem::path(TORVANE_PROGRAM_DIR) / "objekte"})
        if (std::filesystem::is_directory(place))
            for (const auto& entry : std::filesystem::recursive_directory_iterator(place))
                if (entry.path().extension() == ".x" || entry.path().extension() == ".X")
                    models.push_back(entry.path());
    if (models.empty())
        GTEST_SKIP() << "no real models beside the project, and the game's media not built";
    int loaded = 0;
    for (const std::filesystem::path& model : models) {
        std::ifstream in(model, std::ios::binary);
        const std::string plain{std::istreambuf_iterator<char>(in), {}};
        if (plain.compare(8, 4, "txt ") != 0 && plain.compare(8, 4, "bin ") != 0)
            continue; // stored compressed already
        const int32_t a = Scene_CreateEntity(write("plain.x", plain).c_str(), "p", 0);
        if (a < 0)
            continue; // refused plain too (a file made to be refused)
        const int32_t b = Scene_CreateEntity(
            write("compressed.x", torvane::test::CompressedXFile(plain)).c_str(), "c", 0);
        ASSERT_GE(b, 0) << model << "\n" << Log();
        EXPECT_EQ(Entity_GetBoneCount(b), Entity_GetBoneCount(a)) << model;
        EXPECT_EQ(Entity_GetMaterialCount(b), Entity_GetMaterialCount(a)) << model;
        EXPECT_EQ(Entity_GetAnimationCount(b), Entity_GetAnimationCount(a)) << model;
        Entity_Destroy(a);
        Entity_Destroy(b);
        ++loaded;
    }
    EXPECT_GT(loaded, 0);
}

} // namespace
