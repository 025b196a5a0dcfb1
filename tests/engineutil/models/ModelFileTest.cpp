// Whole model files and the files beside them, found as the file system names them.
#include "models/ModelFile.h"

#include "TempProgramFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::string contents(const qx::ModelFileImage& image) {
    return std::string(reinterpret_cast<const char*>(image.Data), image.Size);
}

class ModelFiles : public ::testing::Test {
protected:
    void SetUp() override {
        folder.write("Models/man.mdl", "model");
        folder.write("Models/manT.mdl", "textures");
        folder.write("Models/man01.MDL", "group one");
        folder.write("Models/Empty.mdl", "");
        folder.write("Models/Sub/deep.mdl", "deep");
        folder.write("other.mdl", "elsewhere");
    }
    // What a read through the model's folder and a plain read give, "missing" for a refusal.
    void expectBoth(qx::ModelFolder& beside, const std::string& path, const std::string& expected) {
        for (bool listed : {true, false}) {
            qx::ModelFileImage image;
            bool read = listed ? beside.Read(path, image) : qx::ReadModelFile(path.c_str(), image);
            EXPECT_EQ(read ? contents(image) : "missing", expected) << path << (listed ? " beside the model" : "");
            std::free(image.Data);
        }
    }
    torvane::test::TempProgramFolder folder;
};

TEST_F(ModelFiles, CompanionsAreFoundAsTheirFolderNamesThem) {
    const std::string models = (folder / "Models").string();
    qx::ModelFolder beside((models + "/man.mdl").c_str());
    struct Case {
        std::string path, expected;
    } cases[] = {
        {models + "/man.mdl", "model"},
        {models + "/manT.MDL", "textures"},
        {models + "/man01.MDL", "group one"},
        {models + "/MAN01.mdl", "group one"},
        {models + "/man02.MDL", "missing"},
        {models + "/Empty.mdl", ""},
        {models + "/Sub/deep.mdl", "deep"},
        {models + "/sub/DEEP.mdl", "deep"},
        {models + "/Sub", "missing"},
        {models + "/..", "missing"},
        {folder.path().string() + "/OTHER.mdl", "elsewhere"},
        {folder.path().string() + "\\models\\MANT.mdl", "textures"},
    };
    for (const Case& c : cases)
        expectBoth(beside, c.path, c.expected);
}

TEST_F(ModelFiles, AModelFolderInAnotherCaseIsResolvedPerFile) {
    qx::ModelFolder beside((folder.path().string() + "\\MODELS\\man.mdl").c_str());
    expectBoth(beside, folder.path().string() + "\\MODELS\\manT.MDL", "textures");
    expectBoth(beside, folder.path().string() + "\\MODELS\\man09.MDL", "missing");
}

} // namespace
