// What a load looks up element by element: frames by name for animations and bones (the first
// frame of a name, also across files and after a load that ran out of memory), textures by
// name, and the problems it meets, each kind told in one line however often the file repeats it.
#include "models/Entities.h"
#include "models/XModels.h"

#include "resources/LibraryFixture.h"

#include "D3DXTexture.h"
#include "Image.h"
#include "device/Tables.h"

#include <cstring>
#include <vector>

namespace {

constexpr const char* kIdentity = "1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;;";

class XModelLookups : public LibraryTest {
protected:
    std::string write(const std::string& name, const std::string& text) {
        folder.write(name, text);
        return (folder / name).string();
    }

    const qx::ActorModelX& modelOf(int32_t id) {
        return qx::TheXModels.Records[qx::TheEntities.Records[id].XModel];
    }

    // What the lookup must give: the first frame of the name, found one by one.
    static int32_t firstFrameNamed(const qx::ActorModelX& m, const std::string& name) {
        for (int32_t i = 0; i < m.Frames.Size(); ++i)
            if (m.Frames[i]->Name && name == m.Frames[i]->Name)
                return i;
        return -1;
    }

    size_t linesWith(const std::string& text) const {
        const std::string log = Log();
        size_t count = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++count;
        return count;
    }
};

// Forty frames, more than the index's first room, some named twice and one unnamed (named
// Frame3 by its position, as a later frame is too): an animation and a bone naming each name
// find its first frame.
TEST_F(XModelLookups, AnimationsAndBonesFindTheFirstFrameOfTheirName) {
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i)
        names.push_back(i == 3 ? "" : i == 20 ? "Frame3" : "F" + std::to_string(i % 30));
    std::string text = "xof 0303txt 0032\n";
    for (const std::string& name : names)
        text += "Frame " + name + " { }\n";
    const std::vector<std::string> wanted = {"F0", "F7", "F29", "Frame3", "F10", "Nowhere"};
    text += "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n";
    for (const std::string& name : wanted)
        text += " SkinWeights { \"" + name + "\"; 1; 0; 1; " + kIdentity + " }\n";
    text += "}\nAnimationSet Walk {\n";
    for (const std::string& name : wanted)
        text += " Animation { { " + name + " } AnimationKey { 2; 1; 0;3;0,0,0;;; } }\n";
    text += "}\n";
    const int32_t id = Scene_CreateEntity(write("frames.x", text).c_str(), "frames", 0);
    ASSERT_GE(id, 0) << Log();
    const qx::ActorModelX& m = modelOf(id);
    ASSERT_EQ(m.Frames.Size(), 40);
    const qx::XAnimationSet& walk = *m.AnimationSets[0];
    const qx::XMeshContainer& mesh = *m.MeshContainers[0];
    ASSERT_EQ(mesh.BoneCount, int32_t(wanted.size()));
    for (size_t i = 0; i < wanted.size(); ++i) {
        const int32_t first = firstFrameNamed(m, wanted[i]);
        EXPECT_EQ(qx::FindXFrameByName(m, wanted[i].c_str()), first) << wanted[i];
        EXPECT_EQ(walk.Animations[int32_t(i)]->Frame, first < 0 ? nullptr : m.Frames[first]) << wanted[i];
        if (first >= 0) {
            EXPECT_EQ(mesh.BoneMatrixRefs[i], &m.Frames[first]->CombinedMatrix) << wanted[i];
        }
    }
    EXPECT_EQ(firstFrameNamed(m, "F7"), 7);
    EXPECT_EQ(firstFrameNamed(m, "Frame3"), 3);
}

// Frames another file brings are found after the model's own of the same name; when memory
// runs out while it is read, every frame that came along is still found, the first of its
// name first.
TEST_F(XModelLookups, FramesOfAnotherFileAreFoundAfterTheModelsOwn) {
    std::string own = "xof 0303txt 0032\n", more = "xof 0303txt 0032\n";
    for (int i = 0; i < 20; ++i)
        own += "Frame A" + std::to_string(i) + " { }\n";
    for (int i = 10; i < 50; ++i)
        more += "Frame A" + std::to_string(i) + " { }\n";
    more += "AnimationSet Lift { Animation { { A5 } } Animation { { A15 } } Animation { { A45 } } }\n";
    const std::string path = write("own.x", own), morePath = write("more.x", more);
    for (int64_t nth = 0;; ++nth) {
        const int32_t id = Scene_CreateEntity(path.c_str(), "own", 0);
        ASSERT_GE(id, 0) << Log();
        qx::InjectAllocationFailure(nth);
        EXPECT_EQ(Entity_LoadAdditionalAnimations(id, morePath.c_str()), 1);
        const bool struck = nth > 0 && !qx::InjectedAllocationFailurePending();
        qx::InjectAllocationFailure(0);
        const qx::ActorModelX& m = modelOf(id);
        for (int32_t i = 0; i < 50; ++i) {
            const std::string name = "A" + std::to_string(i);
            EXPECT_EQ(qx::FindXFrameByName(m, name.c_str()), firstFrameNamed(m, name))
                << name << ", allocation " << nth << " failing";
        }
        if (nth == 0) {
            ASSERT_EQ(m.Frames.Size(), 60);
            const qx::XAnimationSet& lift = *m.AnimationSets[0];
            EXPECT_EQ(lift.Animations[0]->Frame, m.Frames[5]);
            EXPECT_EQ(lift.Animations[1]->Frame, m.Frames[15]) << "the model's own A15";
            EXPECT_EQ(lift.Animations[2]->Frame, m.Frames[55]);
        }
        Entity_Destroy(id);
        if (nth > 0 && !struck)
            break;
    }
}

// Problems met element by element, each repeated a thousand times, are each told once with
// their count and the first few names.
TEST_F(XModelLookups, EachKindOfProblemIsLoggedOncePerLoad) {
    std::string text = "xof 0303txt 0032\n";
    for (int i = 0; i < 1000; ++i)
        text += "Gadget" + std::to_string(i) + " { }\n";
    text += "Frame Body { Mesh Skin { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n";
    for (int i = 0; i < 1000; ++i)
        text += " SkinWeights { \"Bone" + std::to_string(i) + "\"; 1; " + std::to_string(i % 3) +
                "; 0.5; " + kIdentity + " }\n";
    text += " MeshMaterialList { 1000; 1; 0;;\n";
    for (int i = 0; i < 1000; ++i)
        text += "  Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; TextureFilename { \"gone" +
                std::to_string(i % 500) + ".bmp\"; } }\n";
    text += " } } }\n";
    const int32_t id = Scene_CreateEntity(write("problems.x", text).c_str(), "problems", 1);
    ASSERT_GE(id, 0) << Log();
    EXPECT_EQ(Entity_GetMaterialCount(id), 1000);
    const struct {
        const char* Line;
        const char* Named;
    } kinds[] = {
        {"problems.x : 1000 object(s) of 1000 unknown template(s) left out: ",
         "Gadget0, Gadget1, Gadget2, ..."},
        {"1000 bone(s) have no frame in ", "they stay as modelled: Bone0, Bone1, Bone2, ..."},
        {"Texture not found ", "gone0.bmp, "},
        {"at all. Skipping texture loading (500 in all: ", ""},
        {"Can't use this skinned mesh in hardware mode", "Switching to software.\n"},
    };
    for (const auto& kind : kinds) {
        EXPECT_EQ(linesWith(kind.Line), 1u) << kind.Line;
        EXPECT_TRUE(Logged(kind.Named)) << kind.Named;
    }
    EXPECT_LT(linesWith("\n"), 20u) << Log().substr(0, 2000);
}

// A skin whose bones all move the corner its 400 faces share would make every count of a
// face's bones a product of what the file holds: the file is refused with one line.
TEST_F(XModelLookups, SkinsGrowingPastTheFileAreRefused) {
    std::string text = "xof 0303txt 0032\nMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 400;";
    for (int i = 0; i < 400; ++i)
        text += i ? ", 3;0,1,2;" : " 3;0,1,2;";
    text += ";\n";
    for (int b = 0; b < 400; ++b)
        text += " SkinWeights { \"B\"; 1; 0; 1; " + std::string(kIdentity) + " }\n";
    EXPECT_EQ(Scene_CreateEntity(write("product.x", (text + "}\n")).c_str(), "product", 0), -1);
    EXPECT_EQ(linesWith("product.x refused: a skin's bones name its vertices too often"), 1u) << Log();
}

// A thousand materials naming one texture beside the model load it once and all show it.
TEST_F(XModelLookups, MaterialsNamingOneTextureLoadItOnce) {
    REQUIRE_DEVICE();
    d3dx::Image image(2, 2, 0xFFFF0000u);
    auto bytes = d3dx::encodeBmp(image, false);
    folder.write("tex.bmp", std::string(bytes.begin(), bytes.end()));
    std::string text = "xof 0303txt 0032\nMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n"
                       " MeshMaterialList { 1000; 1; 0;;\n";
    for (int i = 0; i < 1000; ++i)
        text += "  Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; TextureFilename { \"C:\\\\art\\\\tex.bmp\"; } }\n";
    text += " } }\n";
    const int32_t id = Scene_CreateEntity(write("textured.x", text).c_str(), "textured", 1);
    ASSERT_GE(id, 0) << Log();
    ASSERT_EQ(Entity_GetMaterialCount(id), 1000);
    const int32_t texture = Entity_GetTexture(id, 0);
    EXPECT_NE(texture, 0) << Log();
    for (int32_t g = 0; g < 1000; ++g)
        ASSERT_EQ(Entity_GetTexture(id, g), texture) << "group " << g;
    EXPECT_EQ(linesWith("Loading texture"), 1u);
    EXPECT_EQ(linesWith("Texture found in"), 1u);
}

} // namespace
