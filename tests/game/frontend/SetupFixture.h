#pragma once

// A loaded language, a recording 3D view and the network kept on 127.0.0.1, for
// the tests of setting up and joining games; SetupTest adds fake game links.

#include "ControlDriver.h"
#include "Endpoints.h"
#include "FakeGameLinks.h"
#include "NetTestServers.h"
#include "ScreenFixture.h"
#include "SeamRecorders.h"
#include "frmMainMenu.h"
#include "frmMenuMultiplayerHost.h"
#include "frmPopupMenu.h"

namespace torvane::test {

class SetupScreenTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        writeLanguage("English", "E");
        Language().SelectedLanguage = "English";
        ASSERT_EQ(Language().LoadLanguageFile("English"), clsLanguage::LoadResult::Loaded);
        GameSettings().Last_Used_Playername = "Ann";
        NetworkEndpoints().AddTimeoutMs = 300;
    }
    void TearDown() override {
        ScreenTest::TearDown();
        settle();
    }

    frmMenuMultiplayerHost& host() { return forms::Instance<frmMenuMultiplayerHost>(); }
    frmPopupMenu& popup() { return forms::Instance<frmPopupMenu>(); }
    bool popupOpen() { return forms::IsLoaded<frmPopupMenu>() && popup().isVisible(); }
    // Opens option button's popup and clicks its entry.
    void choose(int button, int entry) {
        click(host().TextBtn(button));
        ASSERT_TRUE(popupOpen());
        click(popup().TextBtn(entry));
    }
    // Opens a name box's popup, types the name and presses Enter.
    void typeName(int button, const std::string& name) {
        click(host().TextBtn(button));
        ASSERT_TRUE(popupOpen());
        popup().TextBox->SetText(name);
        emit popup().TextBox->returnPressed();
    }
    std::vector<std::string> slotCaptions() {
        return {host().Option(1), host().Option(2), host().Option(3)};
    }

    ViewRecorder view;
};

class SetupTest : public SetupScreenTest {
protected:
    void SetUp() override {
        SetupScreenTest::SetUp();
        SetGameLinks(&links); // over the real ones the start-up wiring registered
    }

    FakeGameLinks links;
};

} // namespace torvane::test
