/*
 * Builds the main window: a menu bar above the area where the other screens stand. The constructor
 * creates the entries, and Form_Load gives them their texts in the current language, apart from
 * the fixed volume captions. The music entries change the Musik window, set the check marks from
 * its values again and save the settings. Going back to the main menu starts a new process and
 * ends this one, and loading a game passes its checks before the save is applied.
 */
#include "frmMDImain.h"

#include "BoardObserver.h"
#include "ConfigurationFile.h"
#include "Controls.h"
#include "FieldFile.h"
#include "GameLinks.h"
#include "MessageBox.h"
#include "Musik.h"
#include "PanelServices.h"
#include "ProcessControl.h"
#include "ProgramFolder.h"
#include "SaveGame.h"
#include "Shared.h"
#include "ViewServices.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace torvane {

using forms::ToQt;

namespace {
// The volume entries' fixed captions; "80 % " has always had its trailing blank.
const std::array<const char*, 11> volumeCaptions = {"0 %",  "10 %", "20 %",  "30 %", "40 %", "50 %",
                                                    "60 %", "70 %", "80 % ", "90 %", "100 %"};

QAction* checkable(QMenu* menu) {
    QAction* action = menu->addAction(QString());
    action->setCheckable(true);
    return action;
}
} // namespace

frmMDImain::frmMDImain() : Form(Kind::MainWindow) {
    setWindowTitle("TORVANE");
    setWindowIcon(QIcon(QString::fromStdString((ProgramFolder() / "skins" / "icon.png").string())));

    MenuBar = new QMenuBar(this);
    FileMenu = MenuBar->addMenu(QString());
    BackToMainMenu = FileMenu->addAction(QString());
    FileMenu->addSeparator();
    SaveGame = FileMenu->addAction(QString());
    LoadGame = FileMenu->addAction(QString());
    // Both start disabled; EnableSaveAndLoad switches them when a game is launched.
    SaveGame->setEnabled(false);
    LoadGame->setEnabled(false);
    FileMenu->addSeparator();
    Quit = FileMenu->addAction(QString());

    MusicMenu = MenuBar->addMenu(QString());
    MusicTypeMenu = MusicMenu->addMenu(QString());
    for (int i = 0; i < 2; ++i) {
        MusicTypes[i] = checkable(MusicTypeMenu);
        connect(MusicTypes[i], &QAction::triggered, this, [this, i] { MusicTypes_Click(i); });
    }
    MusicVolumeMenu = MusicMenu->addMenu(QString());
    for (int i = 0; i < 11; ++i) {
        MusicVolumes[i] = checkable(MusicVolumeMenu);
        MusicVolumes[i]->setText(volumeCaptions[i]);
        // Passes the percentage, not the entry's place in the menu: entry 7 sends 70.
        connect(MusicVolumes[i], &QAction::triggered, this,
                [this, i] { MusicVolumes_Click(i * 10); });
    }
    Information = MenuBar->addAction(QString());

    connect(BackToMainMenu, &QAction::triggered, this, &frmMDImain::BackToMainMenu_Click);
    connect(Quit, &QAction::triggered, this, &frmMDImain::Quit_Click);
    connect(Information, &QAction::triggered, this, &frmMDImain::Information_Click);
    connect(SaveGame, &QAction::triggered, this, &frmMDImain::SaveGame_Click);
    connect(LoadGame, &QAction::triggered, this, &frmMDImain::LoadGame_Click);

    // The screens are 1000 x 700 pixels placed one pixel in from the corner.
    ChildArea = new QWidget(this);
    ChildArea->setMinimumSize(1002, 702);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setMenuBar(MenuBar);
    layout->addWidget(ChildArea);
    forms::SetChildArea(ChildArea);
}

void frmMDImain::Form_Load() {
    const clsLanguage& text = Language();
    FileMenu->setTitle(ToQt(text.L_MDI_FILE_FILEMENU));
    BackToMainMenu->setText(ToQt(text.L_MDI_FILE_BACKTOMAINMENU));
    SaveGame->setText(ToQt(text.L_MDI_FILE_SAVEGAME));
    LoadGame->setText(ToQt(text.L_MDI_FILE_LOADGAME));
    Quit->setText(ToQt(text.L_MDI_FILE_QUIT));
    MusicMenu->setTitle(ToQt(text.L_MDI_MUSIC_MUSICMENU));
    MusicTypeMenu->setTitle(ToQt(text.L_MDI_MUSIC_MUSICTYPE));
    MusicTypes[0]->setText(ToQt(text.L_MDI_MUSIC_STYLE0));
    MusicTypes[1]->setText(ToQt(text.L_MDI_MUSIC_STYLE1));
    MusicVolumeMenu->setTitle(ToQt(text.L_MDI_MUSIC_VOLUME));
    Information->setText(ToQt(text.L_MDI_INFO));
    checkMusicEntries();
    setWindowState(Qt::WindowMaximized);
}

// Type 2 has no entry: it checks neither type and leaves the volume menu enabled;
// a volume off the menu's steps checks no volume entry.
void frmMDImain::checkMusicEntries() {
    const Musik& musik = forms::Instance<Musik>();
    for (int i = 0; i < 2; ++i)
        MusicTypes[i]->setChecked(std::min<int>(musik.MusicType, 2) == i);
    for (int i = 0; i < 11; ++i)
        MusicVolumes[i]->setChecked(musik.MusicVolume == i * 10);
    // Type 1 is the outside player, and MusicBox sets the volume of its own tracks only.
    MusicVolumeMenu->setEnabled(musik.MusicType != 1);
}

void frmMDImain::BackToMainMenu_Click() {
    const auto marker = ProgramFolder() / "launched.tmp";
    // Written before the new process starts, so that the file is already there when that one runs;
    // a failed start removes it again.
    writeFileAtomic(marker, RecordWriter().quoted("1").endRecord().text());
    if (!Process().startDetached(OwnExecutable())) {
        // Ending now would leave the player with no program at all; stay in this one.
        std::error_code ignored;
        // The error_code overload does not throw, so a marker that cannot be removed still leaves
        // this program running.
        std::filesystem::remove(marker, ignored);
        return;
    }
    Process().exitNow();
}

void frmMDImain::MusicTypes_Click(int Index) {
    Musik& musik = forms::Instance<Musik>();
    // Stopping comes first: after a change to type 1 nothing of the game's own plays on, and with
    // type 0 the next tick finds its track stopped and starts one.
    musik.StopLied();
    musik.MusicType = static_cast<uint8_t>(Index);
    // Qt has already toggled the clicked entry's own mark, so clicking the checked one would leave
    // none. Setting all marks from Musik's values puts that right.
    checkMusicEntries();
    SaveSettings();
}

void frmMDImain::MusicVolumes_Click(int Index) {
    Musik& musik = forms::Instance<Musik>();
    musik.SetVolume(static_cast<float>(Index));
    musik.MusicVolume = static_cast<uint8_t>(Index);
    checkMusicEntries();
    SaveSettings();
}

void frmMDImain::Information_Click() {
    forms::MsgBox("Torvane\nv 1.0", forms::MsgBoxButtons::OK, Language().L_MDI_INFO);
}

void frmMDImain::SaveGame_Click() {
    // The torvane:: is needed, because inside the class SaveGame names the menu action.
    if (const Status saved = torvane::SaveGame(); !saved)
        forms::MsgBox(saved.error());
}

void frmMDImain::LoadGame_Click() {
    const auto save = ReadSaveGame();
    // An unreadable save ends here, before anything of the current game is touched.
    if (!save) {
        forms::MsgBox(save.error());
        return;
    }
    // After the view has ended only the tables take the loaded game.
    ViewServices* view = GetViewServices();
    const bool playing = view && view->ViewRunning();
    if (playing) {
        // Asked only while the view runs. An empty string means the load may go on; any other text
        // is the reason shown to the player.
        if (const std::string refusal = Links().PrepareLoad(); !refusal.empty()) {
            forms::MsgBox(refusal);
            return;
        }
    }
    // A game whose player to move is not in this game would wait for him for ever.
    if (GameSettings().PlayerType(save->CurrentPlayer) == 0) {
        forms::MsgBox("The saved game's player " + std::to_string(save->CurrentPlayer) +
                      " does not take part in this game.");
        return;
    }
    // The last check is behind us; from here on the loaded game replaces the current one.
    ApplySaveGame(*save);
    HideBuildingPanels();
    if (!playing)
        return;
    if (BoardObserver* board = GetBoardObserver())
        board->SetTurnLabel(GameState().currentTurn);
    // view cannot be null here, since playing is true only with a view.
    view->UpdateSettings(false);
    // Follows PrepareLoad: both run only while playing, and this one last, when tables, turn label
    // and view have the loaded game.
    Links().ResumeAfterLoad();
}

void frmMDImain::Quit_Click() {
    Process().exitNow();
}

void frmMDImain::closeEvent(QCloseEvent* event) {
    // Closing the main window ends the program, whatever runs; a running view ends first.
    event->ignore();
    if (ViewServices* view = GetViewServices()) view->EndView();
    Process().exitNow();
}

} // namespace torvane
