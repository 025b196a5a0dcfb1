#pragma once

// The media generator run once into a fresh program folder, shared by the tests of
// one suite.

#include "TempProgramFolder.h"
#include "XText.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <gtest/gtest.h>

#include <filesystem>

namespace torvane::test {

inline bool runMediaGenerator(const std::filesystem::path& folder) {
    QProcess generator;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    generator.setProcessEnvironment(environment);
    generator.start(TORVANE_MEDIAGEN, {QString::fromStdString(folder.string())});
    return generator.waitForFinished(120000) && generator.exitStatus() == QProcess::NormalExit &&
           generator.exitCode() == 0;
}

class GeneratedMedia : public testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new TempProgramFolder;
        generated = runMediaGenerator(folder->path());
    }
    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(generated) << "the generator failed"; }

    static std::filesystem::path objekte() { return folder->path() / "objekte"; }
    static XModel model(const std::filesystem::path& relative) {
        auto m = readX(objekte() / relative);
        EXPECT_TRUE(m.has_value()) << relative;
        return m.value_or(XModel{});
    }

    static inline TempProgramFolder* folder = nullptr;
    static inline bool generated = false;
};

} // namespace torvane::test
