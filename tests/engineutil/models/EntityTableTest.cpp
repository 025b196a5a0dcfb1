// The entity table through its exports: creation by magic, sharing by exact path, names,
// slot reuse, placement and the world matrix.
#include "models/Entities.h"
#include "models/XModels.h"

#include "AddressSpaceCap.h"
#include "CompressedXFile.h"
#include "Image.h"
#include "XFixtures.h"
#include "resources/LibraryFixture.h"
#include "resources/Materials.h"

#include <cstring>
#include <filesystem>

namespace {

class EntityTable : public LibraryTest {};

TEST_F(EntityTable, SharesModelsByExactPathAndNamesNonames) {
    std::string quad = write("quad.x", xfixtures::TexturedQuad(""));
    int32_t a = Scene_CreateEntity(quad.c_str(), "noname", 1);
    int32_t b = Scene_CreateEntity(quad.c_str(), "second", 1);
    ASSERT_EQ(a, 0);
    ASSERT_EQ(b, 1);
    const EntitySlot& first = qx::TheEntities.Records[a];
    EXPECT_EQ(first.Kind, kKindX);
    EXPECT_EQ(first.XModel, qx::TheEntities.Records[b].XModel);
    EXPECT_EQ(qx::TheXModels.Records[first.XModel].UseCount, 2);
    char name[256];
    ASSERT_EQ(Entity_GetName(a, name), 1);
    EXPECT_STREQ(name, "Entity0");
    EXPECT_EQ(Entity_GetEntityIDByName("second"), 1);
    EXPECT_EQ(Entity_GetEntityIDByName("SECOND"), -1);

    // The same file named with other letters' case is another model.
    std::string upper = (folder / "QUAD.x").string();
    std::filesystem::copy(quad, upper);
    int32_t c = Scene_CreateEntity(upper.c_str(), "NoName", 1);
    ASSERT_EQ(c, 2);
    EXPECT_NE(qx::TheEntities.Records[c].XModel, qx::TheEntities.Records[a].XModel);
    ASSERT_EQ(Entity_GetName(c, name), 1);
    EXPECT_STREQ(name, "NoName");

    // Destroying one user keeps the model for the other; the freed id comes back first,
    // fresh as a new slot.
    ASSERT_EQ(Entity_Destroy(a), 1);
    EXPECT_EQ(qx::TheXModels.Records[qx::TheEntities.Records[b].XModel].UseCount, 1);
    Entity_SetAlphaTest(b, 0, 99);
    int32_t again = Scene_CreateEntity(quad.c_str(), "again", 1);
    EXPECT_EQ(again, 0);
    EXPECT_EQ(qx::TheEntities.Records[again].AlphaTest, 1);
    EXPECT_EQ(qx::TheEntities.Records[again].AlphaRef, 8);
    EXPECT_EQ(qx::TheEntities.Records[again].FrustumCulling, 1);
    EXPECT_EQ(Entity_Destroy(7), 0);
}

const std::string kTriangle = "xof 0303txt 0032\nMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; ";
const std::string kRed = "Material { 1;0;0;1;; 1; 0;0;0;; 0;0;0;; }";
const std::string kGreen = "Material { 0;1;0;1;; 1; 0;0;0;; 0;0;0;; }";

TEST_F(EntityTable, RefusesWhatIsNotAModel) {
    const struct {
        const char* Name;
        std::string Bytes;
        const char* Logged;
    } cases[] = {
        {"short.x", "xo", "THE FORMAT OF FILE IS INCORRECT"},
        {"empty.x", "", "THE FORMAT OF FILE IS INCORRECT"},
        {"other.x", "RIFF0000", "THE FORMAT OF FILE IS INCORRECT"},
        {"md2.md2", "IDP2\x08\0\0\0", "md2.md2 couldn't be loaded because it is damaged"},
        {"mdl.mdl", std::string("IDST\x0a\0\0\0", 8),
         "mdl.mdl' couldn't be loaded because it is damaged"},
        {"broken.x", "xof 0303txt 0032\nFrame { Mesh { 3; 0;0;0;;", "cannot be read"},
        {"badindex.x", "xof 0303txt 0032\nMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,9;; }",
         "refused"},
        // Material counts the file is too short to pay for, with one material or none given.
        {"materials.x", kTriangle + "MeshMaterialList { 4000000000; 1; 0;; } }\n", "refused"},
        {"manymaterials.x", kTriangle + "MeshMaterialList { 100000; 1; 0;; " + kRed + " } }\n",
         "refused"},
    };
    for (const auto& c : cases) {
        std::string path = write(c.Name, c.Bytes);
        EXPECT_EQ(Scene_CreateEntity(path.c_str(), "x", 1), -1) << c.Name;
        EXPECT_TRUE(Logged(c.Logged)) << c.Name << "\n" << Log();
    }
    EXPECT_EQ(Scene_CreateEntity((folder / "missing.x").string().c_str(), "x", 1), -1);
    EXPECT_TRUE(Logged("FILE NOT FOUND"));
    EXPECT_EQ(Scene_CreateEntity(nullptr, "x", 1), -1);
    std::string longName(300, 'n');
    EXPECT_EQ(Scene_CreateEntity(write("ok.x", xfixtures::TexturedQuad("")).c_str(), longName.c_str(), 1), -1);
    // Nothing was left behind by the failures.
    for (int32_t id = 0; id < qx::TheEntities.Count; ++id)
        EXPECT_FALSE(qx::TheEntities.Records[id].Used);
}

// An entity gets a group per material the list counts: those given with their colours, a
// few more counted than given (as some exporters write) black, also in a list that ends the
// file, and as many as the file could hold when a long file counts far more than it gives.
TEST_F(EntityTable, MaterialListsGiveAGroupPerCountedMaterial) {
    const std::string padding = "// " + std::string(300000, '-') + "\n";
    const std::string header = kTriangle.substr(0, 17), mesh = kTriangle.substr(17);
    const struct {
        const char* Name;
        std::string Before; // top-level objects before the mesh
        std::string List;
        int32_t Groups;
        float FirstRed;
    } cases[] = {
        {"two.x", "", "2; 1; 1;; " + kRed + kGreen, 2, 1},
        {"sloppy.x", "", "3; 1; 1;; " + kRed + kGreen, 3, 1},
        {"long.x", "", "100000; 1; 0;; " + kRed + " } }\n" + padding, 100000, 1},
        {"ending.x", "", "3; 1; 0;;", 3, 0},
        {"referencing.x", "Material red { 1;0;0;1;; 1; 0;0;0;; 0;0;0;; }\n", "5; 1; 0;; {red}", 5,
         1},
    };
    for (const auto& c : cases) {
        std::string text = header + c.Before + mesh + "MeshMaterialList { " + c.List;
        if (text.back() != '\n')
            text += " } }\n";
        int32_t id = Scene_CreateEntity(write(c.Name, text).c_str(), c.Name, 1);
        ASSERT_GE(id, 0) << c.Name << "\n" << Log();
        ASSERT_EQ(Entity_GetMaterialCount(id), c.Groups) << c.Name;
        float r = 0, g = 0, b = 0, a = 0;
        MaterialFactory_GetDiffuse(Entity_GetMaterial(id, 0), &r, &g, &b, &a);
        EXPECT_EQ(r, c.FirstRed) << c.Name;
        MaterialFactory_GetDiffuse(Entity_GetMaterial(id, c.Groups - 1), &r, &g, &b, &a);
        EXPECT_EQ(g, c.Groups == 2 ? 1.0f : 0.0f) << c.Name;
        if (c.Groups > 2) {
            EXPECT_EQ(r + b, 0.0f) << c.Name << ": the last counted material is black";
        }
        Entity_Destroy(id);
    }
}

// A triangle with a material list: count; one face index; then the materials given.
std::string listedTriangle(const std::string& list) {
    return kTriangle.substr(17) + "MeshMaterialList { " + list + " } }\n";
}

// A list counting `counted` materials that gives one, red, inline and `references` more as
// references to the red material "m" the file gives before its meshes.
std::string countingTriangle(uint32_t counted, uint32_t references = 0) {
    std::string list = std::to_string(counted) + "; 1; 0;; " + kRed;
    for (uint32_t i = 0; i < references; ++i)
        list += "{m}";
    return listedTriangle(list);
}

// A text file of the meshes after the material "m", padded with blanks to `size` bytes.
std::string materialFile(const std::string& meshes, size_t size = 0) {
    std::string text = "xof 0303txt 0032\nMaterial m " + kRed.substr(9) + "\n" + meshes;
    return size > text.size() ? text + std::string(size - text.size(), ' ') : text;
}

std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Files of a few kilobytes that count millions of materials and give one, compressed or in
// many lists, and a plain one whose lists together count more than it could give: each is
// refused with one line, within 256 MB of address space more than the test holds, and leaves
// no entity, model or material behind.
TEST_F(EntityTable, MaterialCountsBeyondTheStoredFileAreRefusedInLittleMemory) {
    using torvane::test::CompressedXFile;
    const std::string blanks(3000000, ' ');
    const struct {
        const char* Name;
        std::string Bytes;
    } cases[] = {
        {"million.x", CompressedXFile(materialFile(countingTriangle(1000000) + blanks))},
        {"hundred_lists.x",
         CompressedXFile(materialFile(repeated(countingTriangle(1000000), 100) + blanks))},
        {"forty_lists.x",
         CompressedXFile(materialFile(repeated(countingTriangle(65000), 40), 196000))},
        {"lists_160.x",
         CompressedXFile(materialFile(repeated(countingTriangle(100000), 160), 301000))},
        {"ten_million.x", CompressedXFile(materialFile(countingTriangle(10000000), 30000100))},
        {"plain_ten_lists.x", materialFile(repeated(countingTriangle(100000), 10), 300000)},
    };
    MaterialFactory_Initialize(); // as device creation does
    const int32_t materials = MaterialFactory_GetUsedCount();
    for (const auto& c : cases) {
        const std::string path = write(c.Name, c.Bytes);
        const size_t refusals = occurrences(Log(), "refused");
        int32_t id = 0;
        {
            torvane::test::AddressSpaceCap cap(size_t(256) << 20);
            id = Scene_CreateEntity(path.c_str(), "x", 1);
        }
        EXPECT_EQ(id, -1) << c.Name << " (" << c.Bytes.size() << " bytes)";
        EXPECT_EQ(occurrences(Log(), "refused"), refusals + 1) << c.Name << "\n" << Log();
        EXPECT_EQ(MaterialFactory_GetUsedCount(), materials) << c.Name;
    }
    EXPECT_FALSE(Logged("out of range =>")) << Log();
    for (int32_t i = 0; i < qx::TheEntities.Count; ++i)
        EXPECT_FALSE(qx::TheEntities.Records[i].Used);
    for (int32_t i = 0; i < qx::TheXModels.Count; ++i)
        EXPECT_FALSE(qx::TheXModels.Records[i].Used);
}

// Materials given by reference take three bytes each, some 200 for a stored byte compressed:
// a mesh of a million in 5 KB, eight such meshes in 40 KB, and eight meshes of 30,000 each (too
// many together beyond their triangles) are each refused with one line that is not for want of
// memory, within 128 MB of address space more than the test holds, and leave no entity, model
// or material behind, nor a larger material table.
TEST_F(EntityTable, MaterialsGivenByReferenceBeyondWhatAFileMayMakeAreRefusedInLittleMemory) {
    using torvane::test::CompressedXFile;
    const struct {
        const char* Name;
        std::string Bytes;
        const char* Logged;
    } cases[] = {
        {"million.x", CompressedXFile(materialFile(countingTriangle(1000000, 999999))),
         "million.x cannot be read: more references"},
        {"eight_million.x",
         CompressedXFile(materialFile(repeated(countingTriangle(1000000, 999999), 8))),
         "eight_million.x cannot be read: more references"},
        {"eight_lists.x",
         CompressedXFile(materialFile(repeated(countingTriangle(30000, 29999), 8))),
         "eight_lists.x refused: mesh data out of range"},
    };
    MaterialFactory_Initialize(); // as device creation does
    const int32_t materials = MaterialFactory_GetUsedCount(), records = MaterialFactory_GetCount();
    for (const auto& c : cases) {
        const std::string path = write(c.Name, c.Bytes);
        const size_t lines = occurrences(Log(), "X FILE MANAGER : " + path);
        int32_t id = 0;
        {
            torvane::test::AddressSpaceCap cap(size_t(128) << 20);
            id = Scene_CreateEntity(path.c_str(), "x", 1);
        }
        EXPECT_EQ(id, -1) << c.Name << " (" << c.Bytes.size() << " bytes)";
        EXPECT_TRUE(Logged(c.Logged)) << c.Name << "\n" << Log();
        EXPECT_EQ(occurrences(Log(), "X FILE MANAGER : " + path), lines + 1) << c.Name;
        EXPECT_EQ(MaterialFactory_GetUsedCount(), materials) << c.Name;
        EXPECT_EQ(MaterialFactory_GetCount(), records) << c.Name;
    }
    EXPECT_FALSE(Logged("out of memory")) << Log();
    for (int32_t i = 0; i < qx::TheEntities.Count; ++i)
        EXPECT_FALSE(qx::TheEntities.Records[i].Used);
    for (int32_t i = 0; i < qx::TheXModels.Count; ++i)
        EXPECT_FALSE(qx::TheXModels.Records[i].Used);
}

// A strip of `bones` quads, each skinned to a frame of its own, and `sets` animation sets that
// turn and move every bone: a reference per bone and set, some 95 bytes of text each.
std::string bonesAndSets(int bones, int sets) {
    std::string text =
        "xof 0303txt 0032\nFrame Body { Mesh Strip {\n" + std::to_string(2 * bones + 2) + ";";
    for (int b = 0; b <= bones; ++b)
        text += (b ? "," : "") + std::to_string(b) + ";0;0;," + std::to_string(b) + ";1;0;";
    text += ";\n" + std::to_string(bones) + ";";
    for (int b = 0; b < bones; ++b) {
        const std::string c = std::to_string(2 * b);
        text += (b ? ",4;" : "4;") + c + "," + std::to_string(2 * b + 1) + "," +
                std::to_string(2 * b + 3) + "," + std::to_string(2 * b + 2) + ";";
    }
    text += ";\nXSkinMeshHeader { 2; 4; " + std::to_string(bones) + "; }\n";
    for (int b = 0; b < bones; ++b)
        text += "SkinWeights { \"B" + std::to_string(b) + "\"; 4; " + std::to_string(2 * b) + "," +
                std::to_string(2 * b + 1) + "," + std::to_string(2 * b + 2) + "," +
                std::to_string(2 * b + 3) +
                "; 0.5,0.5,0.5,0.5; 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; }\n";
    text += "} }\n";
    for (int b = 0; b < bones; ++b)
        text += "Frame B" + std::to_string(b) +
                " { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; } }\n";
    for (int set = 0; set < sets; ++set) {
        text += "AnimationSet Set" + std::to_string(set) + " {\n";
        for (int b = 0; b < bones; ++b)
            text += " Animation { { B" + std::to_string(b) +
                    " } AnimationKey { 0; 1; 0;4;1,0,0,0;;; } AnimationKey { 2; 1; 0;3;0," +
                    std::to_string(set) + ",0;;; } }\n";
        text += "}\n";
    }
    return text;
}

// A file gives as many references as its stored size lets it: 300 bones of a mesh moved by
// 1,000 animation sets (300,000 references in 28 MB) load, plain or compressed, while compressed
// files of references three bytes each, eight meshes of a million materials (40 KB) and a frame
// of sixteen million (84 KB), are refused while they are read.
TEST_F(EntityTable, ReferencesAFileMayGiveFollowWhatItStores) {
    using torvane::test::CompressedXFile;
    const std::string animated = bonesAndSets(300, 1000);
    std::string frame = "xof 0303txt 0032\nFrame f {";
    for (int i = 0; i < (16 << 20); ++i)
        frame += "{f}";
    const struct {
        const char* Name;
        std::string Bytes;
        bool Loads;
    } cases[] = {
        {"bones_300_sets_1000.x", animated, true},
        {"bones_300_sets_1000_compressed.x", CompressedXFile(animated), true},
        {"eight_million.x",
         CompressedXFile(materialFile(repeated(countingTriangle(1000000, 999999), 8))), false},
        {"sixteen_million.x", CompressedXFile(frame + " }\n"), false},
    };
    frame = {};
    for (const auto& c : cases) {
        const std::string path = write(c.Name, c.Bytes);
        const int32_t id = Scene_CreateEntity(path.c_str(), "x", 0);
        if (!c.Loads) {
            EXPECT_EQ(id, -1) << c.Name;
            EXPECT_TRUE(Logged(std::string(c.Name) +
                               " cannot be read: more references than a file may give"))
                << c.Name << "\n"
                << Log();
            continue;
        }
        ASSERT_GE(id, 0) << c.Name << " (" << c.Bytes.size() << " bytes)\n" << Log();
        EXPECT_EQ(Entity_GetAnimationCount(id), 1000) << c.Name;
        EXPECT_EQ(Entity_GetBoneCount(id), 301) << c.Name;
        const qx::ActorModelX& model = qx::TheXModels.Records[qx::TheEntities.Records[id].XModel];
        const qx::XAnimation& last = *model.AnimationSets[999]->Animations[299];
        ASSERT_NE(last.Frame, nullptr) << c.Name;
        EXPECT_STREQ(last.Frame->Name, "B299") << c.Name;
        EXPECT_EQ(last.PositionKeys.Keys[0].Y, 999.0f) << c.Name;
        Entity_Destroy(id);
    }
}

// A load refused after it made its materials gives back the records it added to the table and
// the blocks that held them; the ids others hold stay as they were, a free one among them, and
// valid files load afterwards.
TEST_F(EntityTable, ARefusedLoadGivesTheMaterialTableBackWhatItGrew) {
    using torvane::test::CompressedXFile;
    MaterialFactory_Initialize(); // as device creation does
    const int32_t kept = MaterialFactory_CreateQuickMaterial(0, 0, 1, 1, "kept");
    const int32_t freed = MaterialFactory_CreateMaterial("freed");
    ASSERT_EQ(MaterialFactory_DeleteMaterial(freed), 1);
    const int32_t records = MaterialFactory_GetCount(), capacity = qx::TheMaterials.Capacity;
    const int32_t directory = qx::TheMaterials.BlockRoom;
    // 130,000 materials on the first mesh, then a mesh with a corner outside its points.
    const std::string refused = materialFile(countingTriangle(130000, 129999) +
                                             "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,9;; }\n");
    ASSERT_EQ(Scene_CreateEntity(write("refused.x", CompressedXFile(refused)).c_str(), "x", 1), -1);
    EXPECT_TRUE(Logged("refused.x refused: mesh data out of range")) << Log();
    EXPECT_EQ(MaterialFactory_GetCount(), records);
    EXPECT_EQ(qx::TheMaterials.Capacity, capacity);
    EXPECT_EQ(qx::TheMaterials.BlockRoom, directory);
    float r = 0, g = 0, b = 0, a = 0;
    ASSERT_EQ(MaterialFactory_GetDiffuse(kept, &r, &g, &b, &a), 1);
    EXPECT_EQ(b, 1.0f);
    char name[256];
    ASSERT_EQ(MaterialFactory_GetName(kept, name), 1);
    EXPECT_STREQ(name, "kept");
    D3DMATERIAL8 material{};
    EXPECT_EQ(MaterialFactory_GetMaterialInfo(freed, &material), 0) << "still free";
    EXPECT_FALSE(Logged("index out of range")) << Log();

    const int32_t id =
        Scene_CreateEntity(write("quad.x", xfixtures::TexturedQuad("")).c_str(), "q", 1);
    ASSERT_GE(id, 0) << Log();
    EXPECT_EQ(Entity_GetMaterial(id, 0), freed) << "the free record is taken first";
}

// A texture is looked up once per load however many materials name it: a list that gives a
// textured material 131,073 times by reference logs its missing texture once, and with the
// texture beside the model every group shows the one texture, loaded once.
TEST_F(EntityTable, ATextureManyMaterialsNameIsLookedUpOnce) {
    REQUIRE_DEVICE();
    const d3dx::Bytes bitmap = d3dx::encodeBmp(d3dx::Image(2, 2, 0xFFFF0000u), false);
    write("tex.bmp", std::string(bitmap.begin(), bitmap.end()));
    for (const std::string texture : {"missing.bmp", "tex.bmp"}) {
        const std::string text = "xof 0303txt 0032\nMaterial m { 1;0;0;1;; 1; 0;0;0;; 0;0;0;;"
                                 " TextureFilename { \"" +
                                 texture + "\"; } }\n" +
                                 listedTriangle("131073; 1; 0;; " + repeated("{m}", 131073));
        const std::string path =
            write("many_" + texture + ".x", torvane::test::CompressedXFile(text));
        const size_t missing = occurrences(Log(), "Texture not found"),
                     loaded = occurrences(Log(), "Loading texture");
        const int32_t id = Scene_CreateEntity(path.c_str(), "x", 1);
        ASSERT_GE(id, 0) << texture << "\n" << Log();
        if (texture == "missing.bmp") {
            EXPECT_EQ(occurrences(Log(), "Texture not found"), missing + 1);
            EXPECT_EQ(Entity_GetTexture(id, 131072), 0);
        } else {
            EXPECT_EQ(occurrences(Log(), "Loading texture"), loaded + 1);
            EXPECT_NE(Entity_GetTexture(id, 0), 0);
            EXPECT_EQ(Entity_GetTexture(id, 131072), Entity_GetTexture(id, 0));
        }
        Entity_Destroy(id);
    }
}

// A file whose reading runs out of memory in the reader itself (here its 48 MB inflated image)
// is refused with one line and leaves nothing; with the memory it loads. The load without the
// memory runs in a process of its own, which holds no memory freed by earlier tests.
TEST_F(EntityTable, AFileTheReaderHasNoMemoryForIsRefused) {
    const std::string path = write(
        "large.x", torvane::test::CompressedXFile(materialFile(countingTriangle(1, 1), 48 << 20)));
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto loadWithoutTheMemory = [&] {
        int32_t id = 0;
        {
            torvane::test::AddressSpaceCap cap(size_t(16) << 20);
            id = Scene_CreateEntity(path.c_str(), "x", 1);
        }
        bool nothingLeft = true;
        for (int32_t i = 0; i < qx::TheEntities.Count; ++i)
            nothingLeft = nothingLeft && !qx::TheEntities.Records[i].Used;
        for (int32_t i = 0; i < qx::TheXModels.Count; ++i)
            nothingLeft = nothingLeft && !qx::TheXModels.Records[i].Used;
        const bool oneLine = occurrences(Log(), "refused: out of memory") == 1;
        std::filesystem::remove_all(folder.path()); // the process ends without the fixture's end
        std::exit(id == -1 && oneLine && nothingLeft ? 0 : 1);
    };
    EXPECT_EXIT(loadWithoutTheMemory(), ::testing::ExitedWithCode(0), "");
    const int32_t id = Scene_CreateEntity(path.c_str(), "x", 1);
    EXPECT_GE(id, 0) << Log();
    EXPECT_EQ(Entity_GetMaterialCount(id), 1);
}

// Honest files load whole: 100,000 materials given by reference, also compressed (to some 630
// bytes), 1,000 given inline, and lists counting as many materials more than they give as the
// stored file pays for at three bytes each: exactly, in a plain file, and in twenty lists of a
// compressed one.
TEST_F(EntityTable, MaterialListsTheStoredFilePaysForLoad) {
    using torvane::test::CompressedXFile;
    // Twenty lists, each counting one material more than it gives for every 60 bytes stored.
    uint32_t perList = 2;
    std::string shared;
    for (int round = 0; round < 8; ++round) {
        shared = CompressedXFile(materialFile(repeated(countingTriangle(perList), 20)));
        const uint32_t paid = uint32_t(shared.size() / 3 / 20) + 1;
        if (paid == perList)
            break;
        perList = paid;
    }
    ASSERT_EQ(perList, shared.size() / 3 / 20 + 1);
    const struct {
        const char* Name;
        std::string Bytes;
        int32_t Groups;
        bool LastGiven;
    } cases[] = {
        {"references.x", materialFile(countingTriangle(100000, 99999)), 100000, true},
        {"references_compressed.x", CompressedXFile(materialFile(countingTriangle(100000, 99999))),
         100000, true},
        {"inline.x", materialFile(listedTriangle("1000; 1; 0;; " + repeated(kRed, 1000))), 1000,
         true},
        {"bound.x", materialFile(countingTriangle(100000), 3 * 99999), 100000, false},
        {"shared_bound.x", shared, int32_t(20 * perList), false},
    };
    for (const auto& c : cases) {
        const int32_t materials = MaterialFactory_GetUsedCount();
        int32_t id = Scene_CreateEntity(write(c.Name, c.Bytes).c_str(), c.Name, 1);
        ASSERT_GE(id, 0) << c.Name << " (" << c.Bytes.size() << " bytes)\n" << Log();
        EXPECT_EQ(Entity_GetMaterialCount(id), c.Groups) << c.Name;
        EXPECT_EQ(MaterialFactory_GetUsedCount(), materials + c.Groups) << c.Name;
        float r = 0, g = 0, b = 0, a = 0;
        MaterialFactory_GetDiffuse(Entity_GetMaterial(id, c.Groups - 1), &r, &g, &b, &a);
        EXPECT_EQ(r, c.LastGiven ? 1.0f : 0.0f) << c.Name;
        Entity_Destroy(id);
    }
    // One more counted than the plain file pays for refuses it.
    EXPECT_EQ(
        Scene_CreateEntity(
            write("over.x", materialFile(countingTriangle(100001), 3 * 99999)).c_str(), "x", 1),
        -1);
}

TEST_F(EntityTable, WorldMatrixFromPlacement) {
    int32_t id = Scene_CreateEntity(write("quad.x", xfixtures::TexturedQuad("")).c_str(), "e", 0);
    ASSERT_GE(id, 0);
    // The model-axis conversion: x to -x, y to -z, z to +y, before scale is applied per axis.
    Entity_SetRotationAxis(id, 0);
    Entity_SetScale(id, 1, 2, 3);
    Entity_SetPosition(id, 10, 20, 30);
    Scene_UpdateEntity(id, 1);
    D3DXMATRIX world;
    ASSERT_EQ(Entity_GetMatrix(id, &world), 1);
    const struct {
        D3DXVECTOR3 In, Out;
    } cases[] = {{{1, 0, 0}, {9, 20, 30}}, {{0, 0, 1}, {10, 22, 30}}, {{0, 1, 0}, {10, 20, 27}}};
    for (const auto& c : cases) {
        D3DXVECTOR3 out;
        D3DXVec3TransformCoord(&out, &c.In, &world);
        EXPECT_NEAR(out.x, c.Out.x, 1e-5);
        EXPECT_NEAR(out.y, c.Out.y, 1e-5);
        EXPECT_NEAR(out.z, c.Out.z, 1e-5);
    }
    // A rotation matrix set alone waits for the next rebuild another setter causes.
    D3DXMATRIX turn;
    D3DXMatrixRotationY(&turn, 1.0f);
    Entity_SetRotationMatrix(id, &turn);
    Scene_UpdateEntity(id, 1);
    D3DXMATRIX unchanged;
    Entity_GetMatrix(id, &unchanged);
    EXPECT_EQ(std::memcmp(&unchanged, &world, sizeof world), 0);
    Entity_SetPosition(id, 10, 20, 30);
    Scene_UpdateEntity(id, 1);
    Entity_GetMatrix(id, &unchanged);
    EXPECT_NE(std::memcmp(&unchanged, &world, sizeof world), 0);

    // The frame time is clamped before it moves anything.
    for (float t : {5000.0f, -3.0f}) {
        Scene_SetTimeElapsed(t);
        Scene_UpdateEntity(id, 0);
        EXPECT_EQ(qx::FrameTime, t > 0 ? 1000.0f : 0.0f);
    }
    EXPECT_EQ(Entity_IsVisible(99), -1);
}

} // namespace
