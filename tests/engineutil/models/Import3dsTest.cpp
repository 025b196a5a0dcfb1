// The 3DS import: real files from modelling tools, and small files written here for the
// limits, the material records and every kind of damage the pre-scan must refuse.
#include "models/Import3ds.h"
#include "models/Import3dsScan.h"

#include "AddressSpaceCap.h"
#include "resources/LibraryFixture.h"

#include "Writer3ds.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace test3ds;

// A triangle of the given corners, with texture coordinates.
Object triangle(const std::string& objectName = "tri") {
    // The corners are (1, 2, 3), (4, 2, 3) and (1, 5, 3). Later tests lean on these numbers: x and
    // y each span 3, z is constant, and the first corner has three different coordinates, so a
    // swap or a change of sign shows in it.
    Object o;
    o.Name = objectName;
    o.Points = {1, 2, 3, 4, 2, 3, 1, 5, 3};
    o.TexCoords = {0, 0, 1, 0, 0, 1};
    o.Faces = {0, 1, 2};
    return o;
}

// A grid object of n vertices (n >= 3) and one face.
Object cloud(uint16_t n, const std::string& objectName) {
    Object o;
    o.Name = objectName;
    for (uint16_t i = 0; i < n; ++i) {
        // Points lie in rows of 100: vertex 99 is (99, 0, 0) and vertex 100 is (0, 1, 0). The face
        // 0, 1, 100 therefore has a real area instead of lying on one line.
        o.Points.insert(o.Points.end(), {float(i % 100), float(i / 100), 0});
        o.TexCoords.insert(o.TexCoords.end(), {0, 0});
    }
    o.Faces = {0, 1, 100};
    return o;
}

// ---- loading ------------------------------------------------------------------------------

struct Loaded {
    // The start values are ones a load wouldn't produce, so a test can tell an output that was
    // never written (still -7 or null) from one that was set.
    int32_t Result = -1;
    ID3DXMesh* Mesh = nullptr;
    ID3DXBuffer* Adjacency = nullptr;
    D3DXVECTOR3 Centre{-7, -7, -7};
    float Radius = -7;
    std::vector<D3DMATERIAL8> Materials;
    std::vector<std::string> TextureNames, ObjectNames;
    uint32_t ArrayElements = 0;

    Loaded() = default;
    // Both interface pointers are owned here and released once in the destructor; a copy would
    // release them a second time.
    Loaded(const Loaded&) = delete;
    ~Loaded() {
        if (Mesh)
            Mesh->Release();
        if (Adjacency)
            Adjacency->Release();
    }

    // A vertex is 32 bytes: position (12), normal (12) and one texture coordinate pair (8), as the
    // FVF checked below gives. The position comes first, so copying 12 bytes at 32 * i is enough.
    // Mesh must not be null, and i must be below its vertex count.
    D3DXVECTOR3 Vertex(DWORD i) {
        BYTE* data;
        Mesh->LockVertexBuffer(D3DLOCK_READONLY, &data);
        D3DXVECTOR3 p;
        std::memcpy(&p, data + 32 * size_t(i), 12);
        Mesh->UnlockVertexBuffer();
        return p;
    }
};

// Takes the length from the BSTR itself, so a null string gives an empty one. Each wide character
// is cut to one char, which keeps plain ASCII names intact.
std::string narrow(BSTR text) {
    std::string out;
    for (uint32_t i = 0; i < SysStringLen(text); ++i)
        out.push_back(char(text[i]));
    return out;
}

// Load3DS into a fresh safe array of one record.
void loadSafe(Loaded& l, const std::string& path, int32_t swap = 0) {
    // The array starts with one element and goes in by address. Its size afterwards tells how many
    // records came back, and a refused load leaves it at 1.
    SAFEARRAY* array = SafeArrayCreateVectorEx(sizeof(ImportMaterial), 0, 1);
    l.Result = Load3DS(swap, 0, path.c_str(), &array, &l.Centre, &l.Radius, &l.Adjacency, &l.Mesh);
    l.ArrayElements = safeArrayVectorCount(array);
    void* data;
    SafeArrayAccessData(array, &data);
    auto* e = static_cast<ImportMaterial*>(data);
    // The last element is a spare that holds no record, so the loop stops one short: 10 elements
    // give 9 records, and the untouched array of one gives none.
    for (uint32_t i = 0; l.ArrayElements > 1 && i + 1 < l.ArrayElements; ++i) {
        l.Materials.push_back(e[i].Material);
        l.TextureNames.push_back(narrow(e[i].TextureName));
        l.ObjectNames.push_back(narrow(e[i].ObjectName));
        // The strings belong to this caller. They are freed after their text is copied and before
        // the array that holds their pointers goes.
        SysFreeString(e[i].TextureName);
        SysFreeString(e[i].ObjectName);
    }
    SafeArrayUnaccessData(array);
    SafeArrayDestroy(array);
}

// The counterpart of loadSafe for the plain C form: the records come back in a malloc block with
// its own count and no spare element. Returns that count, which loadSafe's callers have to read
// from Materials.size().
int32_t loadC(Loaded& l, const std::string& path, int32_t swap = 0) {
    MAT3DSC* records = nullptr;
    // If the call leaves the count alone it stays -1, the loop below runs zero times and the
    // caller sees a number no successful load gives.
    int32_t count = -1;
    l.Result = Load3DS_C(swap, 0, path.c_str(), &records, &count, &l.Centre, &l.Radius, &l.Adjacency, &l.Mesh);
    for (int32_t i = 0; i < count; ++i) {
        l.Materials.push_back(records[i].Material);
        l.TextureNames.push_back(records[i].TextureName);
        l.ObjectNames.push_back(records[i].ObjectName);
    }
    std::free(records);
    return count;
}

// The attribute buffer has one DWORD per face. The ids are copied out before the unlock, since the
// locked pointer is not valid after it.
std::vector<DWORD> attributesOf(ID3DXMesh* mesh) {
    DWORD* data;
    mesh->LockAttributeBuffer(D3DLOCK_READONLY, &data);
    std::vector<DWORD> ids(data, data + mesh->GetNumFaces());
    mesh->UnlockAttributeBuffer();
    return ids;
}

class Import3ds : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        // The import options are global and outlast a test. They are reset before and after each
        // one, so a test may return early from a failed ASSERT with centring or the local matrix
        // still on.
        qx::TheImport3dsOptions = {};
    }
    void TearDown() override {
        qx::TheImport3dsOptions = {};
        LibraryTest::TearDown();
    }

    // Puts the bytes in the test's own folder and returns the full path the loader needs. Writing
    // a name again replaces the file, which the damage test does for each case.
    std::string write(const std::string& fileName, const Bytes& bytes) {
        folder.write(fileName, bytes);
        return (folder / fileName).string();
    }

    // The log keeps growing during a test, so callers that load several files take the count
    // before and after and compare the difference.
    size_t count(const std::string& text) const {
        size_t n = 0;
        std::string log = Log();
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++n;
        return n;
    }
};

} // namespace

std::string realFile(const char* fileName) {
    return (torvane::test::testdataDir() / "models" / "3ds" / fileName).string();
}

TEST_F(Import3ds, ToolFilesLoadWithTheirFacesAndMaterials) {
    struct Case {
        const char* File;
        DWORD Vertices, Faces;
        size_t Records;
        const char* FirstObject;
        const char* FirstTexture;
        size_t Warnings; // the missing-texture-coordinate warning, once per load at most
    } cases[] = {
        {"fels.3ds", 386, 768, 1, "Default", "", 1},
        {"test1.3ds", 288, 108, 9, "Box01", "IMAGE1.JPG", 0},
        {"RotatingCube.3DS", 26, 12, 1, "Box01", "", 0},
        {"cube_with_diffuse_texture.3DS", 32, 12, 1, "Quader01", "TEST.PNG", 0},
        {"cubes_with_alpha.3DS", 130, 60, 5, "Quader01", "", 0},
    };
    for (const Case& c : cases) {
        // GTEST_SKIP leaves the whole test, so the first model that is absent ends the loop as
        // well.
        if (torvane::test::testdataDir().empty() || !std::filesystem::exists(realFile(c.File)))
            GTEST_SKIP() << "test model " << c.File << " not found beside the project";
        size_t warningsBefore = count("hasn't any Texture Coordinates");
        Loaded l;
        loadSafe(l, realFile(c.File));
        ASSERT_EQ(l.Result, 0) << c.File << "\n" << Log();
        ASSERT_NE(l.Mesh, nullptr);
        EXPECT_EQ(l.Mesh->GetNumFaces(), c.Faces) << c.File;
        // An equal vertex count also shows that building the mesh neither merged nor dropped
        // vertices.
        EXPECT_EQ(l.Mesh->GetNumVertices(), c.Vertices) << c.File; // every vertex is used
        EXPECT_EQ(l.Mesh->GetFVF(), DWORD(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1));
        // One more than the records because of the spare last element: test1.3ds has 9 records and
        // an array of 10.
        EXPECT_EQ(l.ArrayElements, c.Records + 1) << c.File;
        ASSERT_EQ(l.Materials.size(), c.Records);
        EXPECT_EQ(l.ObjectNames[0], c.FirstObject) << c.File;
        EXPECT_EQ(l.TextureNames[0], c.FirstTexture) << c.File;
        EXPECT_EQ(count("hasn't any Texture Coordinates") - warningsBefore, c.Warnings) << c.File;
        EXPECT_GT(l.Radius, 0);
        ASSERT_NE(l.Adjacency, nullptr);
        // Adjacency holds three DWORDs per face, one for each edge: the 768 faces of fels.3ds need
        // 768 * 3 * 4 = 9216 bytes.
        EXPECT_EQ(l.Adjacency->GetBufferSize(), c.Faces * 3 * sizeof(DWORD));
        // Faces are sorted by attribute id, and every id names a record.
        std::vector<DWORD> ids = attributesOf(l.Mesh);
        EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end())) << c.File;
        // With the ids in ascending order the last is the largest, so this one comparison covers
        // them all.
        EXPECT_LT(ids.back(), c.Records) << c.File;
    }
}

TEST_F(Import3ds, RealMaterialValuesComeThroughTheReader) {
    if (torvane::test::testdataDir().empty() || !std::filesystem::exists(realFile("cubes_with_alpha.3DS")))
        GTEST_SKIP() << "test models not found beside the project";
    Loaded alpha;
    loadSafe(alpha, realFile("cubes_with_alpha.3DS"));
    ASSERT_EQ(alpha.Materials.size(), 5u);
    // A given transparency becomes alpha directly, as a fraction: 17 % gives 0.17, not 0.83. Zero
    // or none is the exception and gives 1, fully opaque.
    EXPECT_NEAR(alpha.Materials[4].Diffuse.a, 0.17f, 1e-4);   // 17 % transparency
    EXPECT_NEAR(alpha.Materials[4].Emissive.a, 0.17f, 1e-4);
    EXPECT_EQ(alpha.Materials[0].Diffuse.a, 1.0f);            // none given
    // 0.752941 is 192 / 255, a colour byte scaled to the range 0 to 1.
    EXPECT_NEAR(alpha.Materials[0].Diffuse.r, 0.752941f, 1e-5); // "04 - Default"
    EXPECT_EQ(alpha.TextureNames[1], "BERETTA_.JPG");
    Loaded rock;
    loadSafe(rock, realFile("fels.3ds"));
    ASSERT_EQ(rock.Materials.size(), 1u);
    EXPECT_NEAR(rock.Materials[0].Power, 0.4f, 1e-6); // shininess strength 40 %
    // A closed box: every edge has a face across it.
    Loaded cube;
    loadSafe(cube, realFile("RotatingCube.3DS"));
    ASSERT_NE(cube.Adjacency, nullptr);
    // Twelve faces with three edges each make 36 entries. An edge with no neighbour is marked
    // 0xFFFFFFFF by D3DX, so it would fail the comparison with 12.
    auto* adjacency = static_cast<DWORD*>(cube.Adjacency->GetBufferPointer());
    for (DWORD i = 0; i < 36; ++i)
        EXPECT_LT(adjacency[i], 12u) << i;
}

TEST_F(Import3ds, VertexLimitIsSixtyFourThousandInAll) {
    Loaded fits;
    // Each object fits the format's 16-bit vertex count with room to spare, so it is the sum that
    // is tested: 32000 + 32000 = 64000 loads, and one vertex more doesn't.
    loadSafe(fits, write("fits.3ds", file3ds(objectChunk(cloud(32000, "a")) + objectChunk(cloud(32000, "b")))));
    EXPECT_EQ(fits.Result, 0);
    ASSERT_NE(fits.Mesh, nullptr) << Log();
    Loaded over;
    loadSafe(over, write("over.3ds", file3ds(objectChunk(cloud(32000, "a")) + objectChunk(cloud(32001, "b")))));
    // Too many vertices still return 0. A caller has to look at the mesh pointer, not at the
    // result, to know whether something was loaded.
    EXPECT_EQ(over.Result, 0);
    EXPECT_EQ(over.Mesh, nullptr);
    EXPECT_EQ(over.Radius, -7); // nothing written
    EXPECT_TRUE(Logged("Can't load mesh that contains more than 64000 vertices")) << Log();
}

TEST_F(Import3ds, MaterialRecordsFollowTheGroups) {
    Object box = triangle("box");
    // A fourth point lets the box have three faces: face 0 is wood, face 1 is glass, and face 2 is
    // left over for the default record.
    box.Points.insert(box.Points.end(), {9, 9, 9});
    box.TexCoords.insert(box.TexCoords.end(), {0, 0});
    box.Faces = {0, 1, 2, 0, 2, 3, 1, 2, 3};
    box.Groups = {{"wood", {0}}, {"glass", {1}}}; // face 2 belongs to no group
    Object single = triangle("one");
    single.Groups = {{"glass", {0}}};
    Object plain = triangle("plain");
    Object lost = triangle("lost");
    lost.Groups = {{"missing", {0}}};
    std::string path = write("groups.3ds", file3ds(materialChunk("wood", 0, "WOOD.TIF") + materialChunk("glass", -50, "wood.tiff") +
                                                   objectChunk(box) + objectChunk(single) + objectChunk(plain) + objectChunk(lost)));
    Loaded l;
    loadSafe(l, path);
    ASSERT_EQ(l.Result, 0) << Log();
    // An object with several groups gets _0, _1 and so on after its name, while one with a single
    // group keeps the bare name. The empty third name is the box's leftover face, and the last is
    // the group whose material isn't in the file.
    std::vector<std::string> names = {"box_0", "box_1", "", "one", "plain", ""};
    EXPECT_EQ(l.ObjectNames, names);
    // The .TIF ending is replaced by .jpg, but .tiff is another ending and stays as written.
    EXPECT_EQ(l.TextureNames[0], "WOOD.jpg");
    EXPECT_EQ(l.TextureNames[1], "wood.tiff");
    EXPECT_EQ(l.Materials[0].Diffuse.a, 1.0f);  // transparency 0
    EXPECT_EQ(l.Materials[1].Ambient.a, 0.5f);  // transparency -50 %
    // 0.4, 0.25 and 0.5 are not passed in above; they are the values materialChunk writes by
    // itself for shininess strength, emissive red and diffuse green.
    EXPECT_NEAR(l.Materials[0].Power, 0.4f, 1e-6);
    EXPECT_NEAR(l.Materials[0].Emissive.r, 0.25f, 1e-6);
    EXPECT_NEAR(l.Materials[0].Diffuse.g, 0.5f, 1e-6);
    // The group without a material and the face outside every group keep their own default
    // records (white, no names), and every face is written once.
    EXPECT_EQ(l.Materials[2].Diffuse.r, 1.0f);
    EXPECT_EQ(l.Materials[5].Ambient.g, 1.0f);
    EXPECT_EQ(l.Mesh->GetNumFaces(), 6u);
    std::vector<DWORD> ids = attributesOf(l.Mesh);
    // The faces are 3 + 1 + 1 + 1 = 6 and each has its own record, so the ids run from 0 to 5
    // without a gap.
    EXPECT_EQ(ids, (std::vector<DWORD>{0, 1, 2, 3, 4, 5}));

    Loaded c;
    EXPECT_EQ(loadC(c, path), 5); // no record for the object without groups
    EXPECT_EQ(c.Result, 0);
    EXPECT_EQ(c.ObjectNames, (std::vector<std::string>{"box_0", "box_1", "", "one", ""}));
    // Load3DS_C numbers an object without groups by its place in the file: "plain" is third.
    std::vector<DWORD> cIds = attributesOf(c.Mesh);
    // Sorted so that the comparison doesn't depend on face order. "plain" has index 2 among the
    // objects, and the box's leftover face has record 2, so that id appears twice; "one" and
    // "lost" follow with 3 and 4.
    std::sort(cIds.begin(), cIds.end());
    EXPECT_EQ(cIds, (std::vector<DWORD>{0, 1, 2, 2, 3, 4}));
}

// Names the file repeats: objects of one name keep their file order, a group takes the first
// material of its name, and a material named twice goes by the name it gives last.
TEST_F(Import3ds, RepeatedNamesKeepFileOrderAndTheFirstMaterial) {
    Object first = triangle("twin"), second = triangle("twin");
    // Different points from the first twin, so that vertex 3, the first one of the second object,
    // shows which twin was written first.
    second.Points = {7, 8, 9, 7, 8, 10, 7, 9, 9};
    first.Groups = {{"red", {0}}};
    second.Groups = {{"blue", {0}}};
    Object renamed = triangle("other");
    renamed.Groups = {{"first name", {0}}};
    // Two names in one material: it must be found as "blue" and no longer as "first name", which
    // leaves the group of "other" without a material.
    const Bytes twiceNamed = chunk(0xAFFF, chunk(0xA000, name("first name")) + chunk(0xA000, name("blue")) +
                                               colour(0xA020, 0, 0, 1));
    // Pure green, where the first "red" has a green of 0.5. A lookup that took the later material
    // would give 1 in the check below.
    const Bytes secondRed = chunk(0xAFFF, chunk(0xA000, name("red")) + colour(0xA020, 0, 1, 0));
    Loaded l;
    loadSafe(l, write("twins.3ds", file3ds(materialChunk("red") + objectChunk(first) + secondRed + twiceNamed +
                                           objectChunk(second) + objectChunk(renamed))));
    ASSERT_EQ(l.Result, 0) << Log();
    ASSERT_NE(l.Mesh, nullptr);
    EXPECT_EQ(l.Vertex(0).x, 1.0f);
    EXPECT_EQ(l.Vertex(3).x, 7.0f) << "the second twin after the first";
    ASSERT_EQ(l.Materials.size(), 3u);
    EXPECT_EQ(l.ObjectNames, (std::vector<std::string>{"twin", "twin", ""})); // no material, no names
    EXPECT_NEAR(l.Materials[0].Diffuse.g, 0.5f, 1e-6) << "the first red";
    EXPECT_EQ(l.Materials[1].Diffuse.b, 1.0f) << "blue, named last";
    EXPECT_EQ(l.Materials[2].Diffuse.r, 1.0f) << "no material goes by its first name: white";
    EXPECT_EQ(l.Materials[2].Diffuse.g, 1.0f);
}

TEST_F(Import3ds, SwapMirrorsEachFormItsOwnWay) {
    Object o = triangle();
    std::string path = write("swap.3ds", file3ds(objectChunk(o)));
    Loaded plain, safe, c;
    loadSafe(plain, path, 0);
    loadSafe(safe, path, 1);
    loadC(c, path, 1);
    ASSERT_TRUE(plain.Mesh && safe.Mesh && c.Mesh) << Log();
    // Searches all vertices, so the test doesn't depend on their order. Exact comparison works
    // because the coordinates are small whole numbers that are just moved or negated.
    auto has = [](Loaded& l, D3DXVECTOR3 p) {
        for (DWORD i = 0; i < l.Mesh->GetNumVertices(); ++i) {
            D3DXVECTOR3 v = l.Vertex(i);
            if (v.x == p.x && v.y == p.y && v.z == p.z)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(has(plain, {1, 2, 3}));
    // Load3DS exchanges y and z, so (1, 2, 3) becomes (1, 3, 2). Load3DS_C exchanges them and also
    // negates x, giving (-1, 3, 2).
    EXPECT_TRUE(has(safe, {1, 3, 2}));
    EXPECT_TRUE(has(c, {-1, 3, 2}));
}

TEST_F(Import3ds, OptionsCentreTheMeshAndApplyTheLocalMatrix) {
    Object o = triangle();
    // Nine values for the axes, here the identity, then three for the origin.
    o.Matrix = {1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 20, 30}; // moved by (10, 20, 30)
    std::string path = write("options.3ds", file3ds(objectChunk(o)));
    EXPECT_EQ(Load3DS_SetCenter(1), 1);
    Loaded centred;
    loadSafe(centred, path);
    ASSERT_NE(centred.Mesh, nullptr) << Log();
    // The reported centre is that of the moved mesh, near zero, while the radius below is still
    // measured from the positions before the move.
    EXPECT_NEAR(centred.Centre.x, 0, 1e-5);
    EXPECT_NEAR(centred.Centre.y, 0, 1e-5);
    EXPECT_GT(centred.Radius, 1.0f); // the sphere of the positions before centring
    // The limits start inverted, so the first vertex replaces both. Opposite limits add up to zero
    // when the box is centred: x from 1 to 4 becomes -1.5 to 1.5.
    D3DXVECTOR3 lo{1e9, 1e9, 1e9}, hi{-1e9, -1e9, -1e9};
    for (DWORD i = 0; i < 3; ++i) {
        D3DXVECTOR3 v = centred.Vertex(i);
        lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
        hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
    EXPECT_NEAR(lo.x + hi.x, 0, 1e-5);
    EXPECT_NEAR(lo.y + hi.y, 0, 1e-5);
    // Centring is turned off again before the local matrix is tried, or it would move the vertices
    // checked next.
    Load3DS_SetCenter(0);

    EXPECT_EQ(Load3DS_SetLocalMat(1), 1);
    Loaded local;
    loadSafe(local, path);
    ASSERT_NE(local.Mesh, nullptr);
    // The inverse of the matrix is applied: an origin of (10, 20, 30) is subtracted, so x goes
    // from 1 to -9 and z from 3 to -27.
    EXPECT_EQ(local.Vertex(0).x, 1 - 10.0f);
    EXPECT_EQ(local.Vertex(0).z, 3 - 30.0f);
    // A singular matrix is left out with a log line.
    o.Matrix = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1};
    Loaded singular;
    loadSafe(singular, write("singular.3ds", file3ds(objectChunk(o))));
    ASSERT_NE(singular.Mesh, nullptr);
    EXPECT_EQ(singular.Vertex(0).x, 1.0f);
    EXPECT_TRUE(Logged("singular local matrix")) << Log();
}

TEST_F(Import3ds, ObjectsWithoutTextureCoordinatesGetZeroesAndOneWarning) {
    Object a = triangle("a"), b = triangle("b");
    a.TexCoords.clear();
    b.TexCoords.clear();
    Loaded l;
    loadSafe(l, write("bare.3ds", file3ds(objectChunk(a) + objectChunk(b))));
    ASSERT_NE(l.Mesh, nullptr) << Log();
    EXPECT_EQ(count("hasn't any Texture Coordinates"), 1u);
    BYTE* data;
    l.Mesh->LockVertexBuffer(D3DLOCK_READONLY, &data);
    for (DWORD i = 0; i < l.Mesh->GetNumVertices(); ++i) {
        float uv[2];
        // Texture coordinates follow position and normal, at byte 24 of the 32.
        std::memcpy(uv, data + 32 * i + 24, 8);
        EXPECT_EQ(uv[0], 0.0f);
        EXPECT_EQ(uv[1], 0.0f);
    }
    l.Mesh->UnlockVertexBuffer();
}

TEST_F(Import3ds, CallerMistakesReadNothing) {
    Loaded l;
    SAFEARRAY* array = SafeArrayCreateVectorEx(sizeof(ImportMaterial), 0, 1);
    // Result 1 marks a call that could not be carried out: no path, a wrong array, no file, or a
    // file without a mesh object. A damaged file is reported differently, with result 0 and a null
    // mesh.
    EXPECT_EQ(Load3DS(0, 0, nullptr, &array, &l.Centre, &l.Radius, &l.Adjacency, &l.Mesh), 1);
    EXPECT_EQ(l.Radius, -7);
    EXPECT_EQ(l.Mesh, nullptr);
    std::string path = write("ok.3ds", file3ds(objectChunk(triangle())));
    // Elements of 72 bytes don't match the record. The path is a good file, so the array alone is
    // the cause of the refusal.
    SAFEARRAY* wrong = SafeArrayCreateVectorEx(76 - 4, 0, 1);
    EXPECT_EQ(Load3DS(0, 0, path.c_str(), &wrong, &l.Centre, &l.Radius, &l.Adjacency, &l.Mesh), 1);
    EXPECT_EQ(l.Mesh, nullptr);
    EXPECT_TRUE(Logged("wrong shape")) << Log();
    EXPECT_EQ(Load3DS(0, 0, (folder / "absent.3ds").string().c_str(), &array, &l.Centre, &l.Radius, &l.Adjacency,
                      &l.Mesh),
              1);
    EXPECT_EQ(Load3DS(0, 0, write("empty.3ds", file3ds("")).c_str(), &array, &l.Centre, &l.Radius, &l.Adjacency,
                      &l.Mesh),
              1); // no mesh object
    SafeArrayDestroy(array);
    SafeArrayDestroy(wrong);
}

TEST_F(Import3ds, DamagedFilesAreRefusedWhole) {
    Object badCorner = triangle();
    // Three points have the indices 0 to 2, so 3 is the first one outside. The bad group works the
    // same way: face 1 in an object that has only face 0.
    badCorner.Faces = {0, 1, 3};
    Object badGroup = triangle();
    badGroup.Groups = {{"m", {0, 1}}};
    Object fewTexCoords = triangle();
    fewTexCoords.TexCoords = {0, 0, 1, 1};
    // 64 letters and the terminating zero need 65 bytes, one more than the name may take.
    Object longName = triangle(std::string(64, 'n'));
    // A chunk's size includes its own 6-byte header, so 0 is impossible, and a walk that moved on
    // by the size would stay on the same chunk for ever.
    Bytes zeroSize = chunk(0x4D4D, u16(0x3D3D) + u32(0) + Bytes(12, 'x'));
    Bytes good = file3ds(objectChunk(triangle()));
    Bytes truncated = good.substr(0, good.size() - 5);
    // The count promises 50 points, or 600 bytes, and 24 follow. The chunk sizes around it agree
    // with each other, so the count has to be checked against the chunk.
    Bytes cutPoints = file3ds(chunk(0x4000, name("p") + chunk(0x4100, chunk(0x4110, u16(50) + Bytes(24, '\0')))));
    struct Case {
        const char* What;
        Bytes File;
    } cases[] = {
        {"corner outside the points", file3ds(objectChunk(badCorner))},
        {"group face outside the faces", file3ds(materialChunk("m") + objectChunk(badGroup))},
        {"fewer texture coordinates than points", file3ds(objectChunk(fewTexCoords))},
        {"object name without room for its terminator", file3ds(objectChunk(longName))},
        {"chunk of size 0", zeroSize},
        {"file cut short", truncated},
        {"point list shorter than its count", cutPoints},
        {"not a 3ds file", Bytes("hello, this is text")},
    };
    for (const Case& c : cases) {
        size_t before = count("refused");
        Loaded l;
        loadSafe(l, write("bad.3ds", c.File));
        // Refusal shows in the null mesh, the array still at one element, and exactly one new log
        // line; the result stays 0.
        EXPECT_EQ(l.Result, 0) << c.What;
        EXPECT_EQ(l.Mesh, nullptr) << c.What;
        EXPECT_EQ(l.ArrayElements, 1u) << c.What;
        EXPECT_EQ(count("refused"), before + 1) << c.What << "\n" << Log();
    }
}

TEST_F(Import3ds, ScanHandsTheReaderOnlyCheckedChunks) {
    Object o = triangle();
    o.Groups = {{"m", {0}}};
    Bytes file = file3ds(materialChunk("m", 10, "t.bmp") + objectChunk(o) + chunk(0xB000, Bytes(40, 'k')));
    qx::Scan3dsResult scan = qx::Scan3dsFile({reinterpret_cast<const uint8_t*>(file.data()), file.size()});
    ASSERT_TRUE(scan.Refusal.empty()) << scan.Refusal;
    ASSERT_EQ(scan.Objects.size(), 1u);
    EXPECT_EQ(scan.Objects[0].Vertices, 3u);
    EXPECT_EQ(scan.Objects[0].Groups[0].Material, "m");
    // The keyframer and the version chunk stay behind; the image scans clean again.
    EXPECT_LT(scan.Image.size(), file.size() - 46);
    qx::Scan3dsResult again = qx::Scan3dsFile(scan.Image);
    EXPECT_TRUE(again.Refusal.empty());
    EXPECT_EQ(again.Image, scan.Image);
}

// Groups find their materials by name, the first of each name wherever it lies in the file;
// a material no group names goes no further than the scan, which checks it.
TEST_F(Import3ds, OnlyMaterialsAGroupNamesReachTheReader) {
    Object early = triangle("early");
    early.Groups = {{"m", {0}}};
    Object late = triangle("late");
    late.Groups = {{"later", {0}}};
    // The first "m" must win over the second, "later" must be found although it comes after the
    // object that names it, and "unused" must be dropped.
    const Bytes file = file3ds(materialChunk("m", 0, "first.bmp") + materialChunk("m", 0, "second.bmp") +
                               objectChunk(early) + objectChunk(late) + materialChunk("later", 0, "later.bmp") +
                               materialChunk("unused", 0, "unused.bmp"));
    Loaded l;
    ASSERT_EQ(loadC(l, write("named.3ds", file)), 2) << Log();
    EXPECT_EQ(l.TextureNames, (std::vector<std::string>{"first.bmp", "later.bmp"}));
    const qx::Scan3dsResult scan = qx::Scan3dsFile({reinterpret_cast<const uint8_t*>(file.data()), file.size()});
    const std::string image(scan.Image.begin(), scan.Image.end());
    EXPECT_EQ(image.find("second.bmp"), std::string::npos);
    EXPECT_EQ(image.find("unused"), std::string::npos);
    // The percentage has one byte where a 16-bit value belongs. No group names this material, yet
    // the file is refused, so the check covers materials that never reach the reader.
    const Bytes cutShort = chunk(0xAFFF, chunk(0xA000, name("unused")) + chunk(0xA084, chunk(0x0030, Bytes(1, '\0'))));
    Loaded refused;
    loadSafe(refused, write("broken.3ds", file3ds(cutShort + objectChunk(triangle()))));
    EXPECT_EQ(refused.Mesh, nullptr);
    EXPECT_TRUE(Logged("broken.3ds refused: a material percentage is cut short")) << Log();
}

// 20,000 empty material chunks (120 KB) would cost the reader some 2.9 KB each, and the time
// of a sorted list; the file loads in 16 MB of address space more than the test holds, in a
// process of its own.
TEST_F(Import3ds, MaterialsNoGroupNamesCostNothingToRead) {
    Object o = triangle();
    o.Groups = {{"m", {0}}};
    Bytes empties;
    // Each is a bare 6-byte header. At 2.9 KB apiece the reader would need about 58 MB for them,
    // far over the 16 MB allowed.
    for (int i = 0; i < 20000; ++i)
        empties += chunk(0xAFFF, "");
    const std::string path = write("empties.3ds", file3ds(empties + materialChunk("m", 0, "m.bmp") + objectChunk(o)));
    // In this style the child process starts the test program afresh and runs this test from its
    // beginning, so it writes its own copy of the file before the limit applies.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto loadInLittleMemory = [&] {
        bool loaded = false;
        {
            // The inner block ends the load's objects first and the cap after them, so the cleanup
            // below runs without the limit.
            torvane::test::AddressSpaceCap cap(size_t(16) << 20);
            Loaded l;
            // The order matters: loadC fills l before its fields are read, and a count of 1
            // guarantees that TextureNames[0] exists.
            loaded = loadC(l, path) == 1 && l.Result == 0 && l.Mesh && l.TextureNames[0] == "m.bmp";
        }
        std::filesystem::remove_all(folder.path()); // the process ends without the fixture's end
        // The exit code is all that reaches the parent process, so every condition is folded into
        // it.
        std::exit(loaded ? 0 : 1);
    };
    EXPECT_EXIT(loadInLittleMemory(), ::testing::ExitedWithCode(0), "");
}
