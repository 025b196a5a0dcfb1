/*
 * Checks the material table through its public functions and, for what those don't show, through
 * qx::TheMaterials and qx::MaterialById. A test starts from a table that holds just BlankMat at id
 * 0, so the first material it makes gets id 1 and the expected ids count up from there. Calls
 * answer with an id or with 1 and 0 for success and failure, and refusals are looked up in the
 * log. Ids and capacity depend on what was made and freed before, so the order of calls within a
 * test is part of what it checks.
 */
#include "resources/Materials.h"

#include "LibraryFixture.h"

#include <cstring>
#include <string>

namespace {

class Materials : public LibraryTest {
protected:
    // The ids expected below rest on this call: it takes id 0 for BlankMat. The base fixture is
    // set up first, so the factory starts with the fixture ready.
    void SetUp() override {
        LibraryTest::SetUp();
        MaterialFactory_Initialize();
    }
};

// Exact comparison works because 1 has an exact float value. Alpha counts too, so a transparent
// white doesn't pass.
bool isWhite(const D3DCOLORVALUE& c) {
    return c.r == 1 && c.g == 1 && c.b == 1 && c.a == 1;
}

} // namespace

TEST_F(Materials, StartWithBlankmatOnly) {
    EXPECT_EQ(MaterialFactory_GetCount(), 1);
    EXPECT_EQ(MaterialFactory_GetUsedCount(), 1);
    // 0 is also the answer for a name that isn't found, so this goes together with the counts
    // above, which show that one record exists.
    EXPECT_EQ(MaterialFactory_GetMaterialFromName("BlankMat"), 0);
    D3DMATERIAL8 m{};
    ASSERT_EQ(MaterialFactory_GetMaterialInfo(0, &m), 1);
    EXPECT_TRUE(isWhite(m.Diffuse) && isWhite(m.Emissive));
    EXPECT_EQ(m.Power, 1.0f);
}

TEST_F(Materials, CapacityGrowsBySixtyFour) {
    EXPECT_EQ(qx::TheMaterials.Capacity, 1);
    EXPECT_EQ(MaterialFactory_CreateMaterial(nullptr), 1);
    // 1 + 64 = 65 records, ids 0 to 64. The loop below fills the last 63 of them without another
    // step.
    EXPECT_EQ(qx::TheMaterials.Capacity, 65);
    for (int id = 2; id <= 64; ++id)
        ASSERT_EQ(MaterialFactory_CreateMaterial(nullptr), id);
    EXPECT_EQ(qx::TheMaterials.Capacity, 65);
    // Id 65 is the 66th record, one more than fits, so this creation takes the next step: 65 + 64
    // = 129.
    EXPECT_EQ(MaterialFactory_CreateMaterial(nullptr), 65);
    EXPECT_EQ(qx::TheMaterials.Capacity, 129);
    char name[256];
    MaterialFactory_GetName(65, name);
    // A material made with a null name is called "Material" followed by its id.
    EXPECT_STREQ(name, "Material65");
    EXPECT_EQ(MaterialFactory_GetCount(), 66);
}

// The search for a free record starts at the lowest one that may be free: freed ids come back
// lowest first, then the table grows at its end in steps of 64.
TEST_F(Materials, FreedIdsComeBackLowestFirstThenTheTableGrows) {
    for (int id = 1; id <= 6; ++id)
        ASSERT_EQ(MaterialFactory_CreateMaterial(nullptr), id);
    MaterialFactory_DeleteMaterial(5);
    MaterialFactory_DeleteMaterial(2);
    // 2 comes before 5 although 5 was freed first: the order of deletion doesn't matter, only the
    // id does.
    EXPECT_EQ(MaterialFactory_CreateMaterial(nullptr), 2);
    EXPECT_EQ(MaterialFactory_CreateMaterial2(nullptr), 5);
    EXPECT_EQ(MaterialFactory_CreateMaterial(nullptr), 7);
    // Frees an id below the ones just handed out, so the start of the search has to move back down
    // to 1. With nothing free after that, the next id is 8.
    MaterialFactory_DeleteMaterial(1);
    EXPECT_EQ(MaterialFactory_CreateMaterial(nullptr), 1);
    EXPECT_EQ(MaterialFactory_CreateMaterial(nullptr), 8);

    for (int id = 9; id < 109; ++id)
        ASSERT_EQ(MaterialFactory_CreateMaterial(nullptr), id);
    // Ids 0 to 108 are 109 records: more than 65, fewer than 129.
    EXPECT_EQ(qx::TheMaterials.Capacity, 129);
    EXPECT_EQ(MaterialFactory_GetUsedCount(), 109);
}

// Growing adds records and moves none: a renderer's pointer to a material stays good however
// many materials a load makes after it, and every record keeps its values and name.
TEST_F(Materials, RecordsStayInPlaceAsTheTableGrows) {
    const int32_t red = MaterialFactory_CreateQuickMaterial(1, 0, 0, 1, "red");
    const D3DMATERIAL8* blank = qx::MaterialById(0);
    const D3DMATERIAL8* kept = qx::MaterialById(red);
    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ(MaterialFactory_CreateMaterial(nullptr), red + 1 + i);
    // The table holds 10002 records: BlankMat, red and 10000 more. 156 steps give 1 + 64 * 156 =
    // 9985, too few, so it takes 157, which give 10049.
    EXPECT_EQ(qx::TheMaterials.Capacity, 1 + 64 * 157);
    EXPECT_EQ(qx::MaterialById(0), blank);
    EXPECT_EQ(qx::MaterialById(red), kept);
    EXPECT_EQ(kept->Diffuse.r, 1.0f);
    EXPECT_EQ(kept->Diffuse.g, 0.0f);
    // The name was given as "red": the search ignores case.
    EXPECT_EQ(MaterialFactory_GetMaterialFromName("RED"), red);
    // Id 5001 is the only free one, so the copy must land there, thousands of records away from
    // its source.
    MaterialFactory_DeleteMaterial(red + 5000);
    EXPECT_EQ(MaterialFactory_DuplicateMaterial(red, "copy"), red + 5000);
    // The start values are the opposite of the expected ones, so a call that writes nothing fails
    // the test.
    float r = 0, g = 1, b = 1, a = 0;
    MaterialFactory_GetDiffuse(red + 5000, &r, &g, &b, &a);
    EXPECT_EQ(r, 1.0f);
    EXPECT_EQ(g, 0.0f);
    EXPECT_EQ(MaterialFactory_GetCount(), red + 10001);
    EXPECT_EQ(MaterialFactory_GetUsedCount(), red + 10001);
    char name[256];
    MaterialFactory_GetName(red + 9999, name);
    EXPECT_STREQ(name, ("Material" + std::to_string(red + 9999)).c_str());
}

// Trimming gives back the free records at the table's end down to a count, with the blocks
// and directory room they took, and stops at a record in use: the table is as if they had
// never been taken, and every id below the count stays, a free one too.
TEST_F(Materials, TrimmingGivesBackTheFreeRecordsAtTheEnd) {
    for (int id = 1; id < 10000; ++id)
        ASSERT_EQ(MaterialFactory_CreateMaterial(nullptr), id);
    MaterialFactory_DeleteMaterial(50);
    // Taken while the table is at its largest, to show below that trimming shrinks the directory
    // as well as the records.
    const int32_t directory = qx::TheMaterials.BlockRoom;
    for (int id = 100; id < 10000; ++id)
        if (id != 5000)
            MaterialFactory_DeleteMaterial(id);
    qx::TrimMaterials(100);
    EXPECT_EQ(MaterialFactory_GetCount(), 5001) << "5000 is in use";
    // 5001 records need 79 steps: 1 + 64 * 78 = 4993 is too few, 1 + 64 * 79 = 5057 is enough.
    EXPECT_EQ(qx::TheMaterials.Capacity, 1 + 64 * 79);
    EXPECT_LT(qx::TheMaterials.BlockRoom, directory);
    MaterialFactory_DeleteMaterial(5000);
    qx::TrimMaterials(100);
    EXPECT_EQ(MaterialFactory_GetCount(), 100);
    // 100 records don't fit in 1 + 64 = 65, so two steps stay, 129 in all.
    EXPECT_EQ(qx::TheMaterials.Capacity, 1 + 64 * 2);
    EXPECT_EQ(qx::TheMaterials.BlockRoom, 16);
    // A count above the table's own changes nothing: trimming doesn't grow the table.
    qx::TrimMaterials(200);
    EXPECT_EQ(MaterialFactory_GetCount(), 100);
    // A free record inside the table would still match its old name, so 0 shows that record 5000
    // is really gone.
    EXPECT_EQ(MaterialFactory_GetMaterialFromName("Material5000"), 0);
    // Of ids 0 to 99 only 50 is free.
    EXPECT_EQ(MaterialFactory_GetUsedCount(), 99);

    // The free id inside the table is used before the trimmed end is taken again.
    EXPECT_EQ(MaterialFactory_CreateMaterial(nullptr), 50);
    EXPECT_EQ(MaterialFactory_CreateMaterial(nullptr), 100);
    // CreateMaterial2 leaves a brand-new record as it finds it, so the zeros checked below show
    // that nothing of the old material 101 is left.
    EXPECT_EQ(MaterialFactory_CreateMaterial2(nullptr), 101);
    D3DMATERIAL8 m{};
    ASSERT_EQ(MaterialFactory_GetMaterialInfo(101, &m), 1);
    EXPECT_EQ(m.Diffuse.r, 0.0f) << "a record taken anew is zero";
    EXPECT_EQ(m.Power, 0.0f);
}

TEST_F(Materials, DeletedRecordsComeBackAsBlankmat) {
    for (int i = 0; i < 4; ++i)
        MaterialFactory_CreateQuickMaterial(0.5f, 0.25f, 0, 1, "quick");
    EXPECT_EQ(MaterialFactory_DeleteMaterial(3), 1);
    D3DMATERIAL8 m{};
    EXPECT_EQ(MaterialFactory_GetMaterialInfo(3, &m), 0);
    EXPECT_TRUE(Logged("MATERIAL FACTORY : MaterialFactory_GetMaterialInfo : MaterialID doens't "
                       "represent any existing material => 3"));
    EXPECT_EQ(MaterialFactory_CreateMaterial2("again"), 3);
    ASSERT_EQ(MaterialFactory_GetMaterialInfo(3, &m), 1);
    // CreateMaterial2 gives a reused record BlankMat's white and a power of 1, unlike a brand-new
    // one.
    EXPECT_TRUE(isWhite(m.Diffuse) && isWhite(m.Specular));
    EXPECT_EQ(m.Power, 1.0f);
    // A brand-new record from CreateMaterial2 keeps its zero values.
    int32_t fresh = MaterialFactory_CreateMaterial2(nullptr);
    MaterialFactory_GetMaterialInfo(fresh, &m);
    EXPECT_EQ(m.Diffuse.r, 0.0f);
}

TEST_F(Materials, DeletingBlankmatIsRefusedSilently) {
    // The whole log is compared, so a line of any wording would fail the test.
    std::string before = Log();
    EXPECT_EQ(MaterialFactory_DeleteMaterial(0), 0);
    EXPECT_EQ(Log(), before);
    EXPECT_EQ(MaterialFactory_DeleteMaterial(7), 0);
    EXPECT_TRUE(Logged("MATERIAL FACTORY : MaterialFactory_DeleteMaterial : MaterialId index out "
                       "of range => 7"));
}

TEST_F(Materials, QuickAndLightMaterials) {
    int32_t light = MaterialFactory_CreateLightMaterial(1, 0.5f, 0, 1, 0.2f, "lamp");
    D3DMATERIAL8 m{};
    MaterialFactory_GetMaterialInfo(light, &m);
    // The last number scales the colour for ambient, specular and emissive: 1 * 0.2 = 0.2 and 0.5
    // * 0.2 = 0.1. Diffuse keeps the full colour, and the emissive alpha stays 1.
    EXPECT_FLOAT_EQ(m.Ambient.r, 0.2f);
    EXPECT_FLOAT_EQ(m.Specular.g, 0.1f);
    EXPECT_FLOAT_EQ(m.Emissive.b, 0.0f);
    EXPECT_FLOAT_EQ(m.Emissive.a, 1.0f);
    EXPECT_FLOAT_EQ(m.Diffuse.g, 0.5f);
    int32_t copy = MaterialFactory_DuplicateMaterial(light, "copy");
    D3DMATERIAL8 c{};
    MaterialFactory_GetMaterialInfo(copy, &c);
    // The structure is 17 floats with no padding between them, so comparing bytes compares just
    // the values.
    EXPECT_EQ(std::memcmp(&m, &c, sizeof m), 0);
    EXPECT_EQ(MaterialFactory_GetMaterialFromName("LAMP"), light);
    // A failed duplicate answers -1, since 0 is a real id.
    EXPECT_EQ(MaterialFactory_DuplicateMaterial(99, "nothing"), -1);
}

TEST_F(Materials, NamesMatchFreeRecordsToo) {
    int32_t id = MaterialFactory_CreateMaterial("stone");
    MaterialFactory_DeleteMaterial(id);
    EXPECT_EQ(MaterialFactory_GetMaterialFromName("stone"), id);
    // 0 is BlankMat's id too, so only the log line tells a missing name from a found BlankMat.
    EXPECT_EQ(MaterialFactory_GetMaterialFromName("nothing"), 0);
    EXPECT_TRUE(Logged("MATERIAL FACTORY : MaterialFactory_GetMaterialFromName : the material "
                       "'nothing' isn't in the material factory."));
    EXPECT_EQ(MaterialFactory_GetMaterialFromName(nullptr), 0);
    EXPECT_TRUE(Logged("you didn't specify any name"));
    std::string longName(400, 'x');
    // The record is free at this point and still takes a name. Of the 400 characters 255 are kept,
    // which with the closing zero fill a buffer of 256.
    MaterialFactory_SetName(id, longName.c_str());
    char name[256];
    MaterialFactory_GetName(id, name);
    EXPECT_EQ(std::string(name), std::string(255, 'x'));
}

TEST_F(Materials, SettersGettersAndTheirOutOfRangeLines) {
    int32_t id = MaterialFactory_CreateMaterial(nullptr);
    EXPECT_EQ(MaterialFactory_SetDiffuse(id, 0.1f, 0.2f, 0.3f, 0.4f), 1);
    float r, g, b, a, power;
    EXPECT_EQ(MaterialFactory_GetDiffuse(id, &r, &g, &b, &a), 1);
    EXPECT_FLOAT_EQ(b, 0.3f);
    MaterialFactory_SetPower(id, 12);
    MaterialFactory_GetPower(id, &power);
    EXPECT_EQ(power, 12.0f);

    // The wording differs from function to function and is matched as it stands. The lambdas
    // capture nothing, so they convert to plain function pointers.
    struct Case {
        int32_t (*call)();
        const char* line;
    } cases[] = {
        {[] {
             float p;
             return MaterialFactory_GetPower(-1, &p);
         },
         "MATERIAL FACTORY : MaterialFactory_GetPower : Materialid Inde out of ranger => -1"},
        {[] { return MaterialFactory_SetPower(50, 1); },
         "MATERIAL FACTORY : MaterialFactory_SetPower : MaterialId index out of range => 50"},
        {[] {
             float c;
             return MaterialFactory_GetEmissive(50, &c, &c, &c, &c);
         },
         "MATERIAL FACTORY : MaterialFactory_GetEmissive : Materialid Index out of range => 50"},
        {[] { return MaterialFactory_SetAmbient(50, 1, 1, 1, 1); },
         "MATERIAL FACTORY : MaterialFactory_SetAmbient : MaterialID index out of range => 50"},
        {[] { return MaterialFactory_SetName(50, "x"); },
         "MATERIAL FACTORY : MaterialFactory_SetName : MaterialID index out of range => 50"},
    };
    // The table holds two records but has room for 65, so refusing id 50 shows that the range ends
    // at the count and not at the capacity.
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), 0);
        EXPECT_TRUE(Logged(c.line)) << c.line;
    }
    D3DMATERIAL8 out;
    out.Power = 5;
    EXPECT_EQ(MaterialFactory_GetMaterialInfo(50, &out), 0);
    // A refused call still writes to the output: the 5 is replaced by zero.
    EXPECT_EQ(out.Power, 0.0f);
    EXPECT_EQ(MaterialFactory_GetQuickInfo(50, &out), 0);
}

TEST_F(Materials, UnloadEmptiesTheTable) {
    MaterialFactory_CreateMaterial(nullptr);
    EXPECT_EQ(MaterialFactory_UnloadAll(), 1);
    // BlankMat goes too, so id 0 is free for an ordinary material afterwards.
    EXPECT_EQ(MaterialFactory_GetCount(), 0);
    EXPECT_EQ(qx::TheMaterials.Capacity, 0);
    EXPECT_TRUE(Logged("MATERIAL FACTORY : All materials unloaded."));

    // Creations alone make the table again, from id 0.
    for (int id = 0; id < 70; ++id)
        ASSERT_EQ(MaterialFactory_CreateQuickMaterial(0, 0, float(id), 1, nullptr), id);
    // Each material's blue is its own id, so 69 shows that the values belong to this very record.
    float r, g, b = 0, a;
    MaterialFactory_GetDiffuse(69, &r, &g, &b, &a);
    EXPECT_EQ(b, 69.0f);
}
