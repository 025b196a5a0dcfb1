// Lookups in the entity and model tables, each scenario checked against a scan
// (LookupScenarios.h): entities by name, compared exactly, and MD2 and MDL models by the path
// they were loaded from; and the entities of a path sharing its model while one of them is
// in use.
#include "models/Entities.h"
#include "models/MD2Models.h"
#include "models/MDLModels.h"

#include "LookupScenarios.h"
#include "MD2Fixtures.h"
#include "MDLFixtures.h"
#include "XFixtures.h"
#include "resources/LibraryFixture.h"

namespace {

using lookups::Family;

class ModelLookups : public LibraryTest {
protected:
    void TearDown() override {
        ReleaseAll();
        LibraryTest::TearDown();
    }
    // A model file per name, written once: names in other case are other files.
    std::string fileFor(const std::string& name, const std::string& extension,
                        const std::string& bytes) {
        if (!folder.exists(name + extension))
            folder.write(name + extension, bytes);
        return (folder / (name + extension)).string();
    }
    size_t loads() const {
        const std::string log = Log();
        size_t count = 0;
        for (size_t at = log.find("Create Entity Load"); at != std::string::npos;
             at = log.find("Create Entity Load", at + 1))
            ++count;
        return count;
    }
};

TEST_F(ModelLookups, EntitiesByNameAnswerAsAScan) {
    const std::string quad = fileFor("quad", ".x", xfixtures::TexturedQuad(""));
    const Family entities{
        "entities by name",
        false,
        false,
        0,
        [&](const std::string& n) { return Scene_CreateEntity(quad.c_str(), n.c_str(), 0); },
        [](int32_t id) { Entity_Destroy(id); },
        [](int32_t id, const std::string& n) { return Entity_SetName(id, n.c_str()) == 1; },
        [](const std::string& n) { return Entity_GetEntityIDByName(n.c_str()); }};
    for (const lookups::Scenario& scenario : lookups::Scenarios()) {
        qx::UnloadAllEntities();
        lookups::Run(entities, scenario);
    }
}

TEST_F(ModelLookups, ModelsByPathAnswerAsAScan) {
    const std::string md2 = md2fixtures::Md2Builder{}.Bytes();
    mdlfixtures::MdlBuilder mdlFile;
    const std::string mdl = mdlFile.Bytes();
    const Family families[] = {
        {"MD2 models by path", false, false, 0,
         [&](const std::string& n) { return qx::LoadMD2Model(fileFor(n, ".md2", md2).c_str(), 0); },
         [](int32_t id) { MD2_Delete(&qx::TheMD2Models.Records[id]); }, nullptr,
         [&](const std::string& n) { return qx::FindMD2Model(fileFor(n, ".md2", md2).c_str()); }},
        {"MDL models by path", false, false, 0,
         [&](const std::string& n) { return qx::LoadMDLModel(fileFor(n, ".mdl", mdl).c_str(), 0); },
         [](int32_t id) { MDL_Delete(&qx::TheMDLModels.Records[id]); }, nullptr,
         [&](const std::string& n) { return qx::FindMDLModel(fileFor(n, ".mdl", mdl).c_str()); }},
    };
    for (const Family& family : families)
        for (const lookups::Scenario& scenario : lookups::Scenarios()) {
            qx::UnloadAllMD2Models();
            qx::UnloadAllMDLModels();
            lookups::Run(family, scenario);
        }
}

// An entity of a path in use shares its model; once every entity of the path is gone the next
// loads the file again, and the path in other letters' case is another file.
TEST_F(ModelLookups, EntitiesOfAPathInUseShareItsModel) {
    const std::string quad = fileFor("quad", ".x", xfixtures::TexturedQuad(""));
    const std::string upper = fileFor("QUAD", ".x", xfixtures::TexturedQuad(""));
    std::vector<int32_t> ids;
    for (int i = 0; i < 4; ++i)
        ids.push_back(Scene_CreateEntity(quad.c_str(), "noname", 0));
    EXPECT_EQ(loads(), 1u);
    Entity_Destroy(ids[0]);
    Entity_Destroy(ids[2]);
    EXPECT_EQ(Scene_CreateEntity(quad.c_str(), "noname", 0), ids[0]);
    EXPECT_EQ(loads(), 1u);
    EXPECT_EQ(Scene_CreateEntity(upper.c_str(), "noname", 0), ids[2]);
    EXPECT_EQ(loads(), 2u);
    for (int32_t id : {ids[0], ids[1], ids[3]})
        Entity_Destroy(id);
    EXPECT_EQ(Scene_CreateEntity(quad.c_str(), "noname", 0), ids[0]);
    EXPECT_EQ(loads(), 3u);
}

} // namespace
