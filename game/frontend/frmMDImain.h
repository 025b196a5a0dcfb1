#pragma once

// The main window: the frame whose client area holds every other window, with
// the menus that are reachable at any time.

#include "Form.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <array>

namespace torvane {

class frmMDImain : public forms::Form {
    Q_OBJECT
public:
    frmMDImain();

    QMenuBar* MenuBar;
    QMenu* FileMenu;
    QAction* BackToMainMenu;
    QAction* SaveGame;
    QAction* LoadGame;
    QAction* Quit;
    QMenu* MusicMenu;
    QMenu* MusicTypeMenu;
    std::array<QAction*, 2> MusicTypes;
    QMenu* MusicVolumeMenu;
    // Indexed by per cent / 10: item i is the entry for i * 10 per cent.
    std::array<QAction*, 11> MusicVolumes;
    QAction* Information;
    // The client area the other windows are placed in.
    QWidget* ChildArea;

    // Writes the restart marker, starts this program again and ends this process.
    void BackToMainMenu_Click();
    void MusicTypes_Click(int Index);
    void MusicVolumes_Click(int Index); // Index: the per cent, 0, 10, ..., 100
    void Information_Click();
    // Saves the board, the player to move and the turn into savegame.trv.
    void SaveGame_Click();
    // Loads savegame.trv into the board and redraws it; a refused file changes nothing.
    void LoadGame_Click();
    void Quit_Click();

protected:
    void Form_Load() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void checkMusicEntries();
};

} // namespace torvane
