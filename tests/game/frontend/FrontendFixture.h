#pragma once

// A fresh program folder, fresh shared objects and recorded pickers, message
// boxes and process starts for every front-end test.

#include "ControlDriver.h"
#include "Language.h"
#include "MessageBox.h"
#include "TempProgramFolder.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace torvane {
class frmStartUp;
}

namespace torvane::test {

class FrontendTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A complete language file whose field n reads prefix + n.
    // A language file whose field n reads prefix + n.
    void writeLanguage(const std::string& name, const std::string& prefix,
                       int fields = clsLanguage::TextCount);
    void writeConfiguration(const std::string& bytes) { folder.write("configuration.ini", bytes); }
    // The nine records as the program writes them, with the given values replaced.
    static std::string configurationWith(const std::map<std::string, std::string>& values);

    // How the next language pickers are answered (default: choose "English").
    std::function<void(frmStartUp&)> answerPicker;
    static void choose(frmStartUp& picker, const std::string& language);

    TempProgramFolder folder;
    int pickersShown = 0;
    std::vector<forms::MessageBoxRequest> messages;
    std::vector<std::filesystem::path> started;
    int exits = 0;
};

} // namespace torvane::test
