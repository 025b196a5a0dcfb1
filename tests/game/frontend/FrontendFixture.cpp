/*
 * Puts each front-end test into a known state and takes it back out. SetUp points the program at a
 * temporary folder, renews the shared objects, keeps the network on loopback and then wires the
 * game; hooks turn pickers, message boxes, process starts and exits into records that the tests
 * read.
 */
#include "FrontendFixture.h"

#include "ContactGuard.h"
#include "Endpoints.h"
#include "Form.h"
#include "GameWiring.h"
#include "ProcessControl.h"
#include "ProgramFolder.h"
#include "Shared.h"
#include "frmStartUp.h"

namespace torvane::test {

void FrontendTest::SetUp() {
    SetProgramFolder(folder.path());
    Language() = clsLanguage();
    GameSettings() = clsGameSettings();
    GameState() = clsGameState();
    // Nothing a test opens leaves this machine or takes the game's own ports.
    net::RestrictToLoopback(true);
    Endpoints local;
    // Port 0 lets the system pick a free port, so tests don't collide with a running game.
    local.ProbePort = 0;
    local.GamePort = 0;
    local.ListenAddress = "127.0.0.1";
    local.ScanBase = "127.0.0";
    local.Interfaces = [] { return std::vector<net::InterfaceAddress>{}; };
    NetworkEndpoints() = local;
    WireGame();
    answerPicker = [](frmStartUp& picker) { choose(picker, "English"); };
    // The hook looks up answerPicker at each call, so a test can replace the answer after SetUp.
    forms::SetModalHook([this](forms::Form& form) {
        if (auto* picker = qobject_cast<frmStartUp*>(&form)) {
            ++pickersShown;
            answerPicker(*picker);
        }
    });
    forms::SetMessageBoxHook([this](const forms::MessageBoxRequest& request) {
        messages.push_back(request);
        return forms::MsgBoxResult::OK;
    });
    Process().startDetached = [this](const std::filesystem::path& program) {
        started.push_back(program);
        return true;
    };
    // Unlike a real exit this returns, so the code after the call still runs in a test.
    Process().exitNow = [this] { ++exits; };
}

void FrontendTest::TearDown() {
    // Windows go while the game is still wired. The hooks are cleared afterwards because they hold
    // a pointer to this fixture, which is about to be destroyed.
    forms::UnloadAll();
    UnwireGame();
    forms::SetModalHook({});
    forms::SetMessageBoxHook({});
    Process() = SystemProcessControl();
}

void FrontendTest::writeLanguage(const std::string& name, const std::string& prefix,
                                 int fields) {
    std::string file;
    for (int n = 1; n <= fields; ++n)
        file += "\"" + prefix + std::to_string(n) + "\"\r\n";
    folder.write("languages/" + name + ".lng", file);
}

std::string FrontendTest::configurationWith(const std::map<std::string, std::string>& values) {
    // A vector keeps the records in file order, which a map would sort by key. A given key that is
    // not listed here is ignored.
    const std::vector<std::pair<std::string, std::string>> defaults = {
        {"language", ""}, {"musicvolume", "0"}, {"musictype", "0"},
        {"lastname", ""}, {"lastavatar", ""},   {"envmapping", "0"},
        {"trees", "0"},   {"dynwater", "0"},    {"texquality", ""}};
    std::string file;
    for (const auto& [key, value] : defaults) {
        auto given = values.find(key);
        file += "\"" + key + "\",\"" + (given != values.end() ? given->second : value) + "\"\r\n";
    }
    return file;
}

void FrontendTest::choose(frmStartUp& picker, const std::string& language) {
    picker.cmbLangSel->SetText(language);
    click(*picker.TextBtn);
}

} // namespace torvane::test
