#include "XFile.h"

#include "AddressSpaceCap.h"
#include "CompressedXFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <tuple>
#include <vector>

namespace {

std::span<const uint8_t> bytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

std::string testFile(const char* name) {
    return std::string(TORVANE_TESTDATA_DIR) + "/models/x/" + name;
}

#define REQUIRE_TESTDATA(name)                                                                     \
    if (!std::filesystem::exists(testFile(name)))                                                  \
    GTEST_SKIP() << "test model " << name << " not found in " TORVANE_TESTDATA_DIR

std::unique_ptr<xfile::File> read(const std::string& text, std::string* error = nullptr) {
    xfile::TemplateRegistry templates = xfile::TemplateRegistry::Standard();
    return xfile::File::Read(bytes(text), templates, error);
}

// A flat, comparable description of an object tree: types, names, data, references.
void describe(const xfile::DataObject& o, std::string& out, bool withData) {
    out += o.GetTypeName() + " '" + o.GetName() + "' " + std::to_string(o.GetData().size()) + " {";
    // String members are pointers that differ per read: compare the data only without them.
    if (withData && o.GetTypeName() != "TextureFilename" && o.GetTypeName() != "SkinWeights")
        out.append(reinterpret_cast<const char*>(o.GetData().data()), o.GetData().size());
    for (const auto& c : o.Children()) {
        if (c.Object)
            describe(*c.Object, out, withData);
        else
            out += "ref " + c.ReferenceName + (c.Reference ? "+" : "-");
    }
    out += "}";
}

TEST(XFile, PacksDataAsTheTemplatesLayItOut) {
    auto file = read("xof 0303txt 0032\n"
                     "Frame Top { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 4,5,6,1;; }\n"
                     "  Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n"
                     "    MeshMaterialList { 1; 1; 0;; { Red } } } }\n"
                     "Material Red { 1;0;0;1;; 5.0; 0;0;0;; 0;0;0;; TextureFilename { \"red.bmp\"; } }\n"
                     "AnimationSet Walk { Animation { { Top } AnimationKey { 2; 1; 10; 3; 1,2,3;;; } } }\n");
    ASSERT_TRUE(file);
    ASSERT_EQ(file->Objects().size(), 3u);
    const xfile::DataObject& frame = *file->Objects()[0];
    EXPECT_EQ(frame.GetTypeName(), "Frame");
    EXPECT_EQ(frame.GetName(), "Top");
    const xfile::DataObject& matrix = *frame.Children()[0].Object;
    ASSERT_EQ(matrix.GetData().size(), 64u);
    float m[16];
    std::memcpy(m, matrix.GetData().data(), 64);
    EXPECT_EQ(m[12], 4.0f);
    EXPECT_EQ(m[14], 6.0f);
    const xfile::DataObject& mesh = *frame.Children()[1].Object;
    // nVertices, 3 vectors, nFaces, one face of (count, 3 indices).
    EXPECT_EQ(mesh.GetData().size(), 4u + 36 + 4 + 16);
    const auto& list = *mesh.Children()[0].Object;
    ASSERT_EQ(list.Children().size(), 1u);
    EXPECT_EQ(list.Children()[0].ReferenceName, "Red");
    EXPECT_EQ(list.Children()[0].Reference, file->Objects()[1].get());

    const auto& texture = *file->Objects()[1]->Children()[0].Object;
    const char* name;
    std::memcpy(&name, texture.GetData().data(), sizeof(name));
    EXPECT_STREQ(name, "red.bmp");

    // AnimationKey: type, count, then (time, value count, values) per key.
    const auto& key = *file->Objects()[2]->Children()[0].Object->Children()[1].Object;
    uint32_t words[5];
    ASSERT_EQ(key.GetData().size(), 4u * 2 + 4 * 2 + 12);
    std::memcpy(words, key.GetData().data(), 20);
    EXPECT_EQ(words[0], 2u);
    EXPECT_EQ(words[1], 1u);
    EXPECT_EQ(words[2], 10u);
    EXPECT_EQ(words[3], 3u);
}

TEST(XFile, SkipsObjectsOfUnknownTemplates) {
    auto file = read("xof 0303txt 0032\nStrange { 1; { 2; } }\nFrame A { Strange { } Odd { } }\n");
    ASSERT_TRUE(file);
    ASSERT_EQ(file->Objects().size(), 1u);
    EXPECT_EQ(file->Objects()[0]->GetName(), "A");
    EXPECT_TRUE(file->Objects()[0]->Children().empty());
    // What was left out is told, each template once with its count.
    const auto& skipped = file->SkippedObjects();
    ASSERT_EQ(skipped.size(), 2u);
    EXPECT_EQ(skipped[0].TemplateName, "Strange");
    EXPECT_EQ(skipped[0].Count, 2);
    EXPECT_EQ(skipped[1].TemplateName, "Odd");
    EXPECT_EQ(skipped[1].Count, 1);
}

TEST(XFile, TemplateNamesMatchWhateverTheirCase) {
    auto file = read("xof 0303txt 0032\nmaterial Red { 1;0;0;1;; 0; 0;0;0;; 0;0;0;;\n"
                     " TextureFileName { \"red.bmp\"; } }\n");
    ASSERT_TRUE(file);
    ASSERT_EQ(file->Objects().size(), 1u);
    const xfile::DataObject& material = *file->Objects()[0];
    EXPECT_EQ(material.GetTypeName(), "Material");
    ASSERT_EQ(material.Children().size(), 1u);
    const xfile::DataObject& texture = *material.Children()[0].Object;
    EXPECT_EQ(texture.GetTypeName(), "TextureFilename");
    const char* name = nullptr;
    std::memcpy(&name, texture.GetData().data(), sizeof name);
    EXPECT_STREQ(name, "red.bmp");
    EXPECT_TRUE(file->SkippedObjects().empty());
}

// Objects whose template is named in another letter case take, of the templates spelled so,
// the first in name order, the file's own before the standard ones; an exact name wins.
TEST(XFile, NamesInAnotherCaseTakeTheFirstTemplateSpelledSo) {
    const std::string head = "xof 0303txt 0032\n"
                             "template thING { <0badf00d-0000-0000-0000-000000000001> DWORD a; }\n"
                             "template THING { <0badf00d-0000-0000-0000-000000000002> DWORD a; DWORD b; }\n"
                             "template Thing { <0badf00d-0000-0000-0000-000000000003> WORD a; }\n"
                             "template MATERIAL { <0badf00d-0000-0000-0000-000000000004> WORD a; }\n";
    const struct {
        const char* Object;
        const char* Type;
        size_t DataSize;
    } cases[] = {
        {"thing { 1; 2; }", "THING", 8},         // THING < Thing < thING in byte order
        {"Thing { 1; }", "Thing", 2},            // exactly named
        {"thING { 1; }", "thING", 4},            // exactly named
        {"material { 1; }", "MATERIAL", 2},      // the file's own before the standard Material
        {"Material { 1;0;0;1;; 0; 0;0;0;; 0;0;0;; }", "Material", 44},
    };
    for (int round = 0; round < 2; ++round)
        for (const auto& c : cases) {
            std::string error;
            auto file = read(head + c.Object + "\n", &error);
            ASSERT_TRUE(file) << c.Object << ": " << error;
            ASSERT_EQ(file->Objects().size(), 1u) << c.Object;
            EXPECT_EQ(file->Objects()[0]->GetTypeName(), c.Type) << c.Object;
            EXPECT_EQ(file->Objects()[0]->GetData().size(), c.DataSize) << c.Object;
        }
}

// Objects of many templates no one knows, mixed: each template once, in the order its first
// object came, with the number of its objects.
TEST(XFile, SkippedTemplatesAreCountedInTheOrderTheyCame) {
    std::string text = "xof 0303txt 0032\n";
    for (int i = 0; i < 300; ++i)
        text += "Odd" + std::to_string(i % 100) + " { }\n" + (i % 3 == 0 ? "Strange { }\n" : "");
    auto file = read(text);
    ASSERT_TRUE(file);
    const auto& skipped = file->SkippedObjects();
    ASSERT_EQ(skipped.size(), 101u);
    EXPECT_EQ(skipped[0].TemplateName, "Odd0");
    EXPECT_EQ(skipped[0].Count, 3);
    EXPECT_EQ(skipped[1].TemplateName, "Strange");
    EXPECT_EQ(skipped[1].Count, 100);
    EXPECT_EQ(skipped[100].TemplateName, "Odd99");
    EXPECT_EQ(skipped[100].Count, 3);
}

// An array takes its count from the last single value of that name before it; an array of the
// same name does not count, and a name no earlier value has refuses the object.
TEST(XFile, ArraysTakeTheirCountFromTheLastValueOfTheirName) {
    const std::string head = "xof 0303txt 0032\ntemplate T { <0badf00d-0000-0000-0000-000000000005>\n";
    const struct {
        const char* Members;
        const char* Object;
        size_t DataSize; // 0: refused
    } cases[] = {
        {"DWORD n; array WORD a[n];", "T { 2; 1, 2; }", 4 + 4},
        {"DWORD n; DWORD n; array WORD a[n];", "T { 5; 1; 7; }", 4 + 4 + 2},
        {"DWORD n; array DWORD n[n]; array WORD a[n];", "T { 1; 9; 3, 4; }", 4 + 4 + 2},
        {"DWORD m; DWORD n; array WORD a[m][n];", "T { 2; 3; 1,2,3,4,5,6; }", 4 + 4 + 12},
        {"array WORD a[n]; DWORD n;", "T { 1; 1; }", 0},
        {"DWORD m; array WORD a[n];", "T { 1; 1; }", 0},
    };
    for (const auto& c : cases) {
        std::string error;
        auto file = read(head + c.Members + " }\n" + c.Object + "\n", &error);
        if (c.DataSize == 0) {
            EXPECT_FALSE(file) << c.Members;
            EXPECT_EQ(error, "array dimension names no earlier count") << c.Members;
            continue;
        }
        ASSERT_TRUE(file) << c.Members << ": " << error;
        EXPECT_EQ(file->Objects()[0]->GetData().size(), c.DataSize) << c.Members;
    }
}

TEST(XFile, RefusesMalformedFilesWhole) {
    std::string deep = "xof 0303txt 0032\n";
    for (int i = 0; i < 100; ++i)
        deep += "Frame {";
    const struct {
        const char* Why;
        std::string Text;
    } cases[] = {
        {"short", "xof"},
        {"wrong magic", "xof 0303abc 0032Frame {}"},
        {"wrong version", "xof 0401txt 0032Frame {}"},
        {"truncated object", "xof 0303txt 0032\nFrame A { Frame B {"},
        {"count larger than the file", "xof 0303txt 0032\nMesh { 100000000; 1;2;3;; }"},
        {"text where a number belongs", "xof 0303txt 0032\nHeader { one; 0; 1; }"},
        {"unterminated string", "xof 0303txt 0032\nTextureFilename { \"abc; }"},
        {"nested too deep", deep},
        {"binary name past the end", std::string("xof 0303bin 0032\x01\x00\xff\xff\xff\x7f", 22)},
        {"binary list past the end", std::string("xof 0303bin 0032\x06\x00\x10\x00\x00\x00", 22)},
        {"compressed size lie", std::string("xof 0303bzip0032\xff\xff\xff\x7f\x10\x00\x10\x00" "CK", 26)},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(read(c.Text, &error)) << c.Why;
        EXPECT_FALSE(error.empty()) << c.Why;
    }
}

// Declarations are remembered by their bytes: a declaration read again, one that differs from
// it only late, and a broken one each read as if for the first time.
TEST(XFile, TemplateDeclarationsReadAgainReadAlike) {
    const std::string head = "xof 0303txt 0032\ntemplate Pair { <12345678-1234-1234-1234-123456789abc>\n"
                             "  DWORD count; array WORD values[count]; ";
    const std::string asFloat = head + "FLOAT last; [...] }\nPair P { 2; 7, 8; 1.5; }\n";
    const std::string asDouble = head + "DOUBLE last; }\nPair P { 2; 7, 8; 1.5; }\n";
    const std::string broken = head + "FLOAT last }\nPair P { 2; 7, 8; 1.5; }\n";
    for (int round = 0; round < 2; ++round) {
        for (const auto& [text, size, open] : {std::tuple(asFloat, 4u + 4 + 4, true), std::tuple(asDouble, 4u + 4 + 8, false)}) {
            xfile::TemplateRegistry templates = xfile::TemplateRegistry::Standard();
            auto file = xfile::File::Read(bytes(text), templates);
            ASSERT_TRUE(file) << "round " << round;
            ASSERT_EQ(file->Objects().size(), 1u);
            EXPECT_EQ(file->Objects()[0]->GetData().size(), size) << "round " << round;
            const xfile::Template* pair = templates.Find("Pair");
            ASSERT_NE(pair, nullptr);
            EXPECT_EQ(pair->Open, open);
            EXPECT_EQ(pair->Id.Data1, 0x12345678u);
            ASSERT_EQ(pair->Members.size(), 3u);
            EXPECT_EQ(pair->Members[1].Dimensions.at(0).Member, "count");
            EXPECT_EQ(pair->Members[2].Name, "last");
        }
        std::string error;
        EXPECT_FALSE(read(broken, &error)) << "round " << round;
        EXPECT_EQ(error, "template member without ';'");
    }
}

// Binary tokens written the way the format lays them out.
struct BinaryBody {
    std::string Bytes;
    BinaryBody& token(uint16_t t) { return raw(&t, 2); }
    BinaryBody& name(const std::string& text) {
        uint32_t n = uint32_t(text.size());
        token(1).raw(&n, 4);
        Bytes += text;
        return *this;
    }
    BinaryBody& integers(std::vector<uint32_t> values) {
        uint32_t n = uint32_t(values.size());
        return token(6).raw(&n, 4).raw(values.data(), 4 * values.size());
    }
    template <typename F> BinaryBody& floats(std::vector<F> values) {
        uint32_t n = uint32_t(values.size());
        return token(7).raw(&n, 4).raw(values.data(), sizeof(F) * values.size());
    }
    BinaryBody& raw(const void* data, size_t size) {
        Bytes.append(static_cast<const char*>(data), size);
        return *this;
    }
};

// Vertex positions fill FLOAT members straight from binary lists, whatever the lists' size,
// split and kind: the data is what the text form of the same mesh gives.
TEST(XFile, BinaryListsFillFloatMembersAsTextDoes) {
    auto text = read("xof 0303txt 0032\nMesh { 3; 0.5;0;-2;, 1;0;0;, 0;1.25;0;; 1; 3;0,1,2;; }\n");
    ASSERT_TRUE(text);
    const auto expected = text->Objects()[0]->GetData();
    const std::vector<float> positions{0.5f, 0, -2, 1, 0, 0, 0, 1.25f, 0};
    const struct {
        const char* Why;
        const char* Floats; // the header's float size
        std::function<void(BinaryBody&)> Vertices;
    } cases[] = {
        {"one list", "0032", [&](BinaryBody& b) { b.floats(positions); }},
        {"split inside a vector", "0032",
         [&](BinaryBody& b) {
             b.floats(std::vector<float>(positions.begin(), positions.begin() + 4));
             b.floats(std::vector<float>(positions.begin() + 4, positions.end()));
         }},
        {"64-bit floats", "0064",
         [&](BinaryBody& b) { b.floats(std::vector<double>(positions.begin(), positions.end())); }},
        {"whole numbers in an integer list", "0032",
         [&](BinaryBody& b) {
             b.floats(std::vector<float>{0.5f, 0, -2}).integers({1, 0, 0, 0}).floats(std::vector<float>{1.25f, 0});
         }},
    };
    for (const auto& c : cases) {
        BinaryBody body;
        body.name("Mesh").token(10).integers({3});
        c.Vertices(body);
        body.integers({1, 3, 0, 1, 2}).token(11);
        auto file = read(std::string("xof 0303bin ") + c.Floats + body.Bytes);
        ASSERT_TRUE(file) << c.Why;
        const auto data = file->Objects()[0]->GetData();
        EXPECT_TRUE(std::equal(data.begin(), data.end(), expected.begin(), expected.end())) << c.Why;
    }
}

// A file's own template is registered under exactly its name, even when a known template's
// name differs from it only in case; only a name that no template has exactly falls back to
// one regardless of case. Read twice, so the second reading takes the declarations from the
// remembered bytes.
TEST(XFile, FilesOwnTemplatesKeepTheirExactNames) {
    const std::string head = "xof 0303txt 0032\n";
    const std::string mesh =
        "template MESH { <0badf00d-1234-1234-1234-123456789abc> DWORD a; DWORD b; }\n";
    const std::string thing =
        "template Thing { <0badf00d-1234-1234-1234-123456789abd> DWORD a; }\n";
    const std::string point =
        "template THING { <0badf00d-1234-1234-1234-123456789abe> FLOAT x; FLOAT y; FLOAT z; }\n";
    const struct {
        const char* Why;
        std::string Text;
        std::vector<std::pair<std::string, size_t>> Objects; // template, data size
    } cases[] = {
        {"own MESH beside the standard Mesh",
         head + mesh + "MESH m { 1; 2; }\nMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }\n",
         {{"MESH", 8}, {"Mesh", 4 + 36 + 4 + 16}}},
        {"two own templates differing in case",
         head + thing + point + "Thing t { 7; }\nTHING u { 1.0; 2.0; 3.0; }\n",
         {{"Thing", 4}, {"THING", 12}}},
    };
    for (int round = 0; round < 2; ++round)
        for (const auto& c : cases) {
            std::string error;
            auto file = read(c.Text, &error);
            ASSERT_TRUE(file) << c.Why << ": " << error;
            ASSERT_EQ(file->Objects().size(), c.Objects.size()) << c.Why;
            for (size_t i = 0; i < c.Objects.size(); ++i) {
                EXPECT_EQ(file->Objects()[i]->GetTypeName(), c.Objects[i].first)
                    << c.Why << " " << i;
                EXPECT_EQ(file->Objects()[i]->GetData().size(), c.Objects[i].second)
                    << c.Why << " " << i;
            }
        }
}

// A template is its GUID: a declaration under another name with a GUID already known is
// another spelling of that template, and its objects are that template's, under its name; a
// name with a new GUID stays a template of its own. Read twice, as above.
TEST(XFile, TemplatesSpelledAnotherWayWithAKnownGuidAreThatTemplate) {
    const std::string mesh =
        "<3D82AB44-62DA-11cf-AB39-0020AF71E433> DWORD nVertices; array Vector"
        " vertices[nVertices]; DWORD nFaces; array MeshFace faces[nFaces]; [...] }\n";
    const std::string triangle = " m { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }\n";
    const std::string texture = "<A42790E1-7810-11cf-8F52-0040333594A3> STRING filename; }\n";
    const struct {
        const char* Why;
        std::string Text;
        std::string Type;
        size_t DataSize;
    } cases[] = {
        {"mesh with the GUID of Mesh", "template mesh { " + mesh + "mesh" + triangle, "Mesh", 60},
        {"Mesh as the standard spells it", "template Mesh { " + mesh + "Mesh" + triangle, "Mesh",
         60},
        {"TextureFileName with the GUID of TextureFilename",
         "template TextureFileName { " + texture + "TextureFileName { \"wood.bmp\"; }\n",
         "TextureFilename", sizeof(char*)},
        {"TextureFilename as the standard spells it",
         "template TextureFilename { " + texture + "TextureFilename { \"wood.bmp\"; }\n",
         "TextureFilename", sizeof(char*)},
        {"TextureFileName with a GUID of its own",
         "template TextureFileName { <0badf00d-1234-1234-1234-123456789abc> DWORD a; DWORD b; }\n"
         "TextureFileName { 1; 2; }\n",
         "TextureFileName", 8},
        {"two templates with the nil GUID",
         "template A { <00000000-0000-0000-0000-000000000000> DWORD a; }\n"
         "template B { <00000000-0000-0000-0000-000000000000> DWORD a; DWORD b; }\n"
         "B { 1; 2; }\n",
         "B", 8},
    };
    for (int round = 0; round < 2; ++round)
        for (const auto& c : cases) {
            std::string error;
            auto file = read("xof 0303txt 0032\n" + c.Text, &error);
            ASSERT_TRUE(file) << c.Why << ": " << error;
            ASSERT_EQ(file->Objects().size(), 1u) << c.Why;
            EXPECT_EQ(file->Objects()[0]->GetTypeName(), c.Type) << c.Why;
            EXPECT_EQ(file->Objects()[0]->GetData().size(), c.DataSize) << c.Why;
        }
}

// A declaration that gives a standard GUID to members of its own is a template of its own,
// read as declared, and the standard template keeps the GUID: a re-spelling with the standard
// members (whatever they are called) after it is still the standard template, and a mesh
// beside them reads. Read twice, as above.
TEST(XFile, TemplatesGivingAKnownGuidOtherMembersAreTemplatesOfTheirOwn) {
    const std::string mesh = "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }\n";
    const struct {
        const char* Standard;
        const char* Guid;
        std::string Members; // the standard members under other names
        std::string Data;
        size_t DataSize;
    } cases[] = {
        {"Mesh", "3D82AB44-62DA-11cf-AB39-0020AF71E433",
         "DWORD n; array Vector v[n]; DWORD m; array MeshFace f[m]; [...]",
         "3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;", 60},
        {"Material", "3D82AB4D-62DA-11cf-AB39-0020AF71E433",
         "ColorRGBA c; FLOAT p; ColorRGB s; ColorRGB e; [...]", "1;0;0;1;; 1; 0;0;0;; 0;0;0;;", 44},
        {"FrameTransformMatrix", "F6F23F41-7686-11cf-8F52-0040333594A3", "Matrix4x4 m;",
         "1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;;", 64},
        {"TextureFilename", "A42790E1-7810-11cf-8F52-0040333594A3", "STRING name;", "\"wood.bmp\";",
         sizeof(char*)},
        {"MeshMaterialList", "F6F23F42-7686-11cf-8F52-0040333594A3",
         "DWORD count; DWORD n; array DWORD faces[n]; [Material]", "1; 1; 0;;", 12},
    };
    for (int round = 0; round < 2; ++round)
        for (const auto& c : cases) {
            const std::string declared = std::string(" { <") + c.Guid + "> ";
            std::string text =
                "xof 0303txt 0032\ntemplate Own" + declared + "DWORD a; DWORD b; }\n";
            text += "template Respelled" + declared + c.Members + " }\n";
            text += "Own { 7; 8; }\nRespelled { " + c.Data + " }\n" + mesh;
            std::string error;
            auto file = read(text, &error);
            ASSERT_TRUE(file) << c.Standard << ": " << error;
            const auto& objects = file->Objects();
            ASSERT_EQ(objects.size(), 3u) << c.Standard;
            EXPECT_EQ(objects[0]->GetTypeName(), "Own") << c.Standard;
            ASSERT_EQ(objects[0]->GetData().size(), 8u) << c.Standard;
            uint32_t own[2];
            std::memcpy(own, objects[0]->GetData().data(), 8);
            EXPECT_EQ(own[1], 8u) << c.Standard;
            EXPECT_EQ(objects[1]->GetTypeName(), c.Standard) << c.Standard;
            EXPECT_EQ(objects[1]->GetData().size(), c.DataSize) << c.Standard;
            EXPECT_EQ(objects[2]->GetTypeName(), "Mesh") << c.Standard;
            EXPECT_EQ(objects[2]->GetData().size(), 60u) << c.Standard;
        }
}

// The same in a binary file, whose templates come as tokens.
TEST(XFile, BinaryFilesOwnTemplatesKeepTheirExactNames) {
    BinaryBody body;
    const uint32_t guid[4] = {0x0badf00d, 0x12341234, 0x34123412, 0x78563412};
    body.token(31).name("MESH").token(10).token(5).raw(guid, 16);
    body.token(41).name("a").token(20).token(41).name("b").token(20).token(11);
    body.name("MESH").name("m").token(10).integers({1, 2}).token(11);
    auto file = read("xof 0303bin 0032" + body.Bytes);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->Objects().size(), 1u);
    EXPECT_EQ(file->Objects()[0]->GetTypeName(), "MESH");
    const auto data = file->Objects()[0]->GetData();
    ASSERT_EQ(data.size(), 8u);
    uint32_t values[2];
    std::memcpy(values, data.data(), 8);
    EXPECT_EQ(values[1], 2u);
}

// An array size must be a DWORD: one outside 0 to 2^32 - 1 refuses the template's block as a
// data member's number out of range refuses its file.
TEST(XFile, TemplateArraySizesMustFitADWord) {
    const struct {
        const char* Size;
        bool Read;
    } cases[] = {
        {"-5", false}, {"-1", false}, {"4294967296", false}, {"99999999999999999999", false},
        {"0", true},   {"3", true},   {"4294967295", true}};
    for (const auto& c : cases) {
        std::string text =
            std::string("xof 0303txt 0032\ntemplate T { <12345678-1234-1234-1234-123456789abc>"
                        " array DWORD a[") +
            c.Size + "]; }\n";
        std::string error;
        EXPECT_EQ(bool(read(text, &error)), c.Read) << c.Size;
        EXPECT_EQ(error, c.Read ? "" : "number out of range for its member") << c.Size;
        xfile::TemplateRegistry block;
        EXPECT_EQ(block.RegisterTemplates(text.substr(17)), c.Read) << c.Size;
    }
}

TEST(XFile, RefusesNumbersBeyondTheirIntegerMembers) {
    for (const char* number : {"1e30", "-1e19", "9223372036854775808"}) {
        std::string error;
        EXPECT_FALSE(read(std::string("xof 0303txt 0032\nMesh { ") + number + "; }", &error))
            << number;
        EXPECT_EQ(error, "number out of range for its member") << number;
    }
    // Within 64 bits a number keeps its integer value, cut to the member's width.
    auto file = read("xof 0303txt 0032\nHeader { 65537; -1; 4294967297; }");
    ASSERT_TRUE(file);
    const auto data = file->Objects()[0]->GetData();
    uint16_t major, minor;
    uint32_t flags;
    std::memcpy(&major, data.data(), 2);
    std::memcpy(&minor, data.data() + 2, 2);
    std::memcpy(&flags, data.data() + 4, 4);
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 0xFFFF);
    EXPECT_EQ(flags, 1u);
}

TEST(XFile, TextBinaryAndCompressedCubesReadAlike) {
    REQUIRE_TESTDATA("test_cube_compressed.x");
    // The text file rounds its numbers to six places: it matches the others in shape; the
    // compressed file is the binary one, byte for byte.
    std::string shapes[3], descriptions[3];
    const char* names[] = {"test_cube_text.x", "test_cube_binary.x", "test_cube_compressed.x"};
    for (int i = 0; i < 3; ++i) {
        xfile::TemplateRegistry templates = xfile::TemplateRegistry::Standard();
        std::string error;
        auto file = xfile::File::ReadFile(testFile(names[i]), templates, &error);
        ASSERT_TRUE(file) << names[i] << ": " << error;
        for (const auto& o : file->Objects()) {
            describe(*o, shapes[i], false);
            describe(*o, descriptions[i], true);
        }
    }
    EXPECT_GT(descriptions[1].size(), 1000u);
    EXPECT_TRUE(shapes[0] == shapes[1]) << shapes[0] << "\n" << shapes[1];
    EXPECT_TRUE(descriptions[1] == descriptions[2]);
}

// A compressed file is inflated into one image of its size, held once while it is read: 48 MB
// of text, stored in some 50 KB, reads within 96 MB of address space.
TEST(XFile, CompressedFilesAreInflatedIntoOneImageOfTheirSize) {
    std::string text = "xof 0303txt 0032\nHeader { 1; 0; 1; }\n";
    text += std::string((size_t(48) << 20) - text.size(), ' ');
    const std::string stored = torvane::test::CompressedXFile(text);
    text.clear();
    text.shrink_to_fit();
    std::string error;
    std::unique_ptr<xfile::File> file;
    {
        torvane::test::AddressSpaceCap cap(size_t(96) << 20);
        file = read(stored, &error);
    }
    ASSERT_TRUE(file) << error;
    EXPECT_LT(stored.size(), size_t(100) << 10);
    ASSERT_EQ(file->Objects().size(), 1u);
    EXPECT_EQ(file->Objects()[0]->GetTypeName(), "Header");
}

// A frame object giving `references` references to itself, as densely as text allows.
std::string frameOf(uint64_t references) {
    std::string text = "xof 0303txt 0032\nFrame f {";
    text.reserve(text.size() + 3 * references + 4);
    for (uint64_t i = 0; i < references; ++i)
        text += "{f}";
    return text + " }\n";
}

// The compressed frame whose references are `beyond` more than its stored size lets it give
// (a count that changes the stored size is tried again until the two agree); empty if none.
std::string compressedFrameAtTheBound(uint64_t beyond) {
    uint64_t references = xfile::kReferencesAnyFile;
    for (int attempt = 0; attempt < 20; ++attempt) {
        std::string stored = torvane::test::CompressedXFile(frameOf(references));
        const uint64_t wanted = xfile::MaxReferences(stored.size()) + beyond;
        if (wanted == references)
            return stored;
        references = wanted;
    }
    return {};
}

// A reference holds far more than the three bytes it takes to write, but only inflating makes
// it cheap: a plain file of a million reads whole, and a compressed file gives as many as its
// stored size lets it: exactly that many read, one more refuses the file, and sixteen million,
// compressed into some 80 KB, are refused within 384 MB, 4.6 KB per stored byte.
TEST(XFile, ReferencesBeyondWhatAFileMayGiveRefuseIt) {
    std::string error;
    auto file = read(frameOf(1000000), &error);
    ASSERT_TRUE(file) << error;
    EXPECT_EQ(file->Objects()[0]->Children().size(), 1000000u);
    file.reset();

    const std::string atTheBound = compressedFrameAtTheBound(0);
    ASSERT_FALSE(atTheBound.empty());
    file = read(atTheBound, &error);
    ASSERT_TRUE(file) << error;
    EXPECT_EQ(file->Objects()[0]->Children().size(), xfile::MaxReferences(atTheBound.size()));
    EXPECT_GT(file->Objects()[0]->Children().size(), xfile::kReferencesAnyFile);
    file.reset();
    const std::string beyond = compressedFrameAtTheBound(1);
    ASSERT_FALSE(beyond.empty());
    EXPECT_FALSE(read(beyond, &error));
    EXPECT_EQ(error, "more references than a file may give");

    const std::string stored = torvane::test::CompressedXFile(frameOf(size_t(16) << 20));
    EXPECT_LT(stored.size(), size_t(100) << 10);
    error.clear();
    {
        torvane::test::AddressSpaceCap cap(size_t(384) << 20);
        file = read(stored, &error);
    }
    EXPECT_FALSE(file);
    EXPECT_EQ(error, "more references than a file may give");
}

// The tally loaders count on per file is one for all objects of a file and starts afresh with
// the next file.
TEST(XFile, ObjectsOfAFileCountOnOneTally) {
    const std::string text = "xof 0303txt 0032\nFrame a { }\nFrame b { }\n";
    auto first = read(text), second = read(text);
    ASSERT_TRUE(first && second);
    const xfile::DataObject &a = *first->Objects()[0], &b = *first->Objects()[1];
    EXPECT_TRUE(a.CountOnFileTally(6, 10));
    EXPECT_FALSE(b.CountOnFileTally(5, 10));
    EXPECT_TRUE(b.CountOnFileTally(4, 10));
    EXPECT_FALSE(a.CountOnFileTally(1, 10));
    EXPECT_TRUE(a.CountOnFileTally(0, 10));
    EXPECT_FALSE(a.CountOnFileTally(UINT64_MAX, UINT64_MAX)) << "the sum may not wrap";
    EXPECT_TRUE(second->Objects()[0]->CountOnFileTally(10, 10));
}

// What loaders build of a file's objects draws on one allowance of the file, as much as its
// stored size may build (counted before inflating) less what the reader holds, and the next
// file starts afresh.
TEST(XFile, ObjectsOfAFileDrawOnWhatItsStoredSizeMayBuild) {
    const std::string text =
        "xof 0303txt 0032\nFrame a { }\nFrame b { }\n" + std::string(size_t(1) << 20, ' ');
    const std::string stored = torvane::test::CompressedXFile(text);
    auto first = read(stored), second = read(stored);
    ASSERT_TRUE(first && second);
    const xfile::DataObject &a = *first->Objects()[0], &b = *first->Objects()[1];
    const uint64_t allowance = xfile::MaxBuiltBytes(stored.size()), held = 64 << 10;
    EXPECT_LT(allowance, xfile::MaxBuiltBytes(text.size()));
    EXPECT_FALSE(a.ChargeBuilt(allowance)) << "the reader holds some";
    EXPECT_TRUE(a.BuiltTooMuch());
    EXPECT_TRUE(b.BuiltTooMuch()) << "one file, one allowance";
    EXPECT_TRUE(b.ChargeBuilt(allowance - held));
    EXPECT_FALSE(a.ChargeBuilt(held));
    EXPECT_TRUE(a.ChargeBuilt(0));
    const xfile::DataObject& fresh = *second->Objects()[0];
    EXPECT_FALSE(fresh.BuiltTooMuch());
    EXPECT_TRUE(fresh.ChargeBuilt(allowance - held));
    EXPECT_FALSE(fresh.BuiltTooMuch());
}

// A file of `count` copies of `item` between `head` and `tail`.
std::string repeatedIn(const std::string& head, const std::string& item, size_t count,
                       const std::string& tail) {
    std::string text = head;
    text.reserve(head.size() + item.size() * count + tail.size());
    for (size_t i = 0; i < count; ++i)
        text += item;
    return text + tail;
}

// What the reader holds is drawn on what the file may build: compressed files of small objects
// of a known template, strings, template members, numbers held as doubles, and a template that
// holds itself, whose every level asks for room for all its members, held some 10 to 30 bytes
// for a byte they took inflated. Each is refused within what its stored size may build and its
// inflated image beside; the same shapes plain, fewer, read whole.
TEST(XFile, WhatTheReaderHoldsFollowsWhatTheFileStores) {
    const std::string header = "xof 0303txt 0032\n",
                      guid = "<11111111-2222-3333-4444-555555555555>";
    const struct {
        const char* Shape;
        std::function<std::string(size_t)> Text;
        size_t Crafted, Plain; // how many in each; none plain for a file no one may read
    } cases[] = {
        {"objects of a known template",
         [&](size_t n) { return repeatedIn(header, "Vector{0;0;0;}", n, ""); }, 2000000, 100000},
        {"strings",
         [&](size_t n) {
             return repeatedIn(header + "template S {" + guid +
                                   " DWORD n; array STRING s[n]; }\nS{" + std::to_string(n) +
                                   ";\"\"",
                               ",\"\"", n - 1, ";;}");
         },
         5000000, 200000},
        {"template members",
         [&](size_t n) { return repeatedIn(header + "template T {" + guid, " DWORD a;", n, "}"); },
         2000000, 100000},
        {"numbers held as doubles",
         [&](size_t n) {
             return repeatedIn(header + "template D {" + guid +
                                   " DWORD n; array DOUBLE d[n]; }\nD{" + std::to_string(n) + ";0",
                               ",0", n - 1, ";;}");
         },
         25000000, 1000000},
        {"a template holding itself",
         [&](size_t n) {
             return repeatedIn(header + "template N {" + guid + " N inner;", " DWORD a;", n,
                               "}\nN{");
         },
         100000, 0},
    };
    for (const auto& c : cases) {
        std::string text = c.Text(c.Crafted);
        const size_t inflated = text.size();
        const std::string stored = torvane::test::CompressedXFile(text);
        text = {};
        std::string error;
        {
            torvane::test::AddressSpaceCap cap(xfile::MaxBuiltBytes(stored.size()) + inflated +
                                               (size_t(32) << 20));
            EXPECT_FALSE(read(stored, &error)) << c.Shape;
        }
        EXPECT_EQ(error, xfile::kBuildsBeyondItsSize)
            << c.Shape << " (" << stored.size() << " bytes)";
        if (c.Plain > 0) {
            auto file = read(c.Text(c.Plain), &error);
            EXPECT_TRUE(file) << c.Shape << ": " << error;
        }
    }
}

TEST(XFile, ReadsEveryRealTestFile) {
    REQUIRE_TESTDATA("Testwuson.X");
    for (const char* name : {"Testwuson.X", "anim_test.x", "fromtruespace_bin32.x",
                             "kwxport_test_cubewithvcolors.x", "malformed_skinweights_oob.x"}) {
        xfile::TemplateRegistry templates = xfile::TemplateRegistry::Standard();
        std::string error;
        auto file = xfile::File::ReadFile(testFile(name), templates, &error);
        ASSERT_TRUE(file) << name << ": " << error;
        EXPECT_FALSE(file->Objects().empty()) << name;
    }
}

} // namespace
