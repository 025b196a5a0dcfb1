/*
 * Runs the start-up in a fixed order: leftovers of killed writes are cleared, settings and
 * endpoints are read, the game is wired, the language is loaded and the windows open. Most steps
 * run through skipOnFailure under their own label and hand results on through local flags, whose
 * initial values decide what holds when a step fails. A closed language picker is the one outcome
 * that makes Main return false.
 */
#include "mdlMain.h"

#include "ConfigurationFile.h"
#include "Endpoints.h"
#include "FieldFile.h"
#include "GameWiring.h"
#include "MessageBox.h"
#include "Musik.h"
#include "ProgramFolder.h"
#include "Shared.h"
#include "SkipOnFailure.h"
#include "frmMDImain.h"
#include "frmMainMenu.h"
#include "frmStartUp.h"

namespace torvane {

namespace {

// True when this run was started by the program itself: the marker then goes.
// A marker with other content stays where it is.
bool restartedByItself() {
    const auto marker = ProgramFolder() / "launched.tmp";
    auto bytes = readWholeFile(marker);
    if (!bytes)
        return false;
    auto first = FieldReader(std::move(*bytes)).next();
    if (!first || !first->ok || first->text != "1")
        return false;
    // Passing an error code keeps a failed deletion from throwing, so the run still counts as a
    // restart.
    std::error_code ignored;
    std::filesystem::remove(marker, ignored);
    return true;
}

// Shows the picker and waits; false when it was closed without a choice.
bool askForLanguage() {
    frmStartUp& picker = forms::Instance<frmStartUp>();
    bool chosen = false;
    // Confirm emits the signal before it unloads the picker, so the flag is set by the time
    // ShowModal returns; closing the window in another way leaves it false.
    QObject::connect(&picker, &frmStartUp::confirmed, [&chosen] { chosen = true; });
    picker.ShowModal();
    return chosen;
}

std::string languageProblem(clsLanguage::LoadResult result, const std::string& name) {
    const std::string quoted = "\"" + name + "\"";
    std::string what;
    switch (result) {
    case clsLanguage::LoadResult::Missing:
        what = "There is no language file for " + quoted + ".";
        break;
    case clsLanguage::LoadResult::NotText:
        what = "The language file for " + quoted + " is not a text file.";
        break;
    default:
        what = "The language file for " + quoted +
               " cannot be used: its building names and lobby choices must all be there, "
               "none empty and no two alike.";
        break;
    }
    return what + "\nPlease choose another language.";
}

// Loads the selected language; while it fails, says so and asks again.
bool loadLanguage(bool askFirst) {
    if (askFirst && !askForLanguage())
        return false;
    while (true) {
        // SelectedLanguage is read anew in each round, because Confirm has written the name just
        // picked into it. On a restart the first round uses the name already stored there, and a
        // failure asks the user even then.
        clsLanguage& language = Language();
        auto result = language.LoadLanguageFile(language.SelectedLanguage);
        if (result == clsLanguage::LoadResult::Loaded)
            return true;
        forms::MsgBox(languageProblem(result, fieldSafe(language.SelectedLanguage)),
                      forms::MsgBoxButtons::OK, "Torvane");
        if (!askForLanguage())
            return false;
    }
}

} // namespace

bool Main() {
    skipOnFailure("start-up:", "shared objects", [] {
        Language();
        GameSettings();
        GameState();
    });
    skipOnFailure("start-up:", "removing what killed writes left", [] {
        removeStaleTempFiles(ProgramFolder(),
                             {"configuration.ini", "menu.trv", "savegame.trv", "launched.tmp"});
    });
    skipOnFailure("start-up:", "reading configuration.ini", ReadConfigurationFile);
    skipOnFailure("start-up:", "network endpoints", ReadEndpointEnvironment);
    WireGame();
    // Stays false if the marker cannot be read, so the user is asked.
    bool restarted = false;
    skipOnFailure("start-up:", "reading launched.tmp", [&] { restarted = restartedByItself(); });
    // Starts as true so that a step failing before it assigns the flag does not look like a closed
    // picker; start-up then goes on.
    bool languageChosen = true;
    skipOnFailure("start-up:", "loading the language",
                  [&] { languageChosen = loadLanguage(!restarted); });
    if (!languageChosen)
        return false;
    // Comes after the language step, so a start given up in the picker returns before the settings
    // are rewritten.
    skipOnFailure("start-up:", "writing configuration.ini", [] {
        if (!WriteConfigurationFile())
            qWarning() << "start-up: configuration.ini could not be written";
    });
    skipOnFailure("start-up:", "main window", [] { forms::Instance<frmMDImain>().Show(); });
    skipOnFailure("start-up:", "main menu", [] { forms::Instance<frmMainMenu>().Show(); });
    skipOnFailure("start-up:", "music", [] {
        Musik& musik = forms::Instance<Musik>();
        musik.Show();
        musik.InMenu = 1;
        musik.SetVolume(static_cast<float>(musik.MusicVolume));
        musik.Hide();
    });
    return true;
}

} // namespace torvane
