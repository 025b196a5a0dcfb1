// torvane_screenshot: a headless game on one map, one PNG per camera.
//
//   torvane_screenshot [--map N] [--trees 0|1] [--envmap 0|1] [--water 0|1]
//                      [--folder PROGRAM_FOLDER] [--frames N]
//                      --shot X,Y,Z,FILE.png [--shot ...]
//
// Runs with QT_QPA_PLATFORM=offscreen; the engine draws through EGL without a display.

#include "Board.h"
#include "MessageBox.h"
#include "ProgramFolder.h"
#include "Shared.h"
#include "frmENGINE.h"

#include <QApplication>
#include <QStringList>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// One picture to take: the camera position and the file it is saved to. The option parser fills
// all four fields, so the defaults never reach the view.
struct Shot {
    float x = 0, y = 120, z = 0;
    QString file;
};

// Returns the exit status so that main can end with `return Usage()`; 2 marks a bad command line,
// 1 a failure while running.
int Usage() {
    std::fprintf(stderr, "usage: torvane_screenshot [--map N] [--trees 0|1] [--envmap 0|1] [--water 0|1] "
                         "[--folder DIR] [--frames N] --shot X,Y,Z,FILE.png ...\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    // Has to run before QApplication is constructed, because Qt picks its platform plugin there. A
    // non-empty value from the environment is kept.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    torvane::clsGameSettings& settings = torvane::GameSettings();
    settings.SelectedMap = 1, settings.Trees = 1, settings.EnvMapping = 1, settings.DynWater = 1;
    settings.TexQuali = "32 Bit";
    for (int player = 1; player <= 4; ++player) settings.PlayerType(player) = player == 1 ? 1 : 2;
    settings.myPlayerNumber = 1;
    torvane::GameState().currentPlayer = 1;
    std::string folder = TORVANE_PROGRAM_DIR;
    int frames = 3;
    std::vector<Shot> shots;

    const QStringList args = app.arguments();
    // Options are read as name and value pairs. A last name without a value is not visited here:
    // `--map 3 --shot` gives four arguments, the loop stops at i = 3, and the parity check below
    // (3 % 2 = 1) rejects it.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString& name = args[i];
        const QString& value = args[i + 1];
        if (name == "--map") settings.SelectedMap = value.toInt();
        else if (name == "--trees") settings.Trees = static_cast<uint8_t>(value.toInt());
        else if (name == "--envmap") settings.EnvMapping = static_cast<uint8_t>(value.toInt());
        else if (name == "--water") settings.DynWater = static_cast<uint8_t>(value.toInt());
        else if (name == "--folder") folder = value.toStdString();
        else if (name == "--frames") frames = std::max(1, value.toInt());
        else if (name == "--shot") {
            // A comma in the file name makes a fifth part and is refused. Coordinates that are not
            // numbers become 0, as toFloat does on failure.
            const QStringList parts = value.split(',');
            if (parts.size() != 4) return Usage();
            shots.push_back({parts[0].toFloat(), parts[1].toFloat(), parts[2].toFloat(), parts[3]});
        } else return Usage();
    }
    if (shots.empty() || (args.size() - 1) % 2 != 0) return Usage();

    // Installed before the engine starts, so a message raised during start-up is printed and
    // answered with OK.
    torvane::forms::SetMessageBoxHook([](const torvane::forms::MessageBoxRequest& box) {
        std::fprintf(stderr, "%s\n", box.text.c_str());
        return torvane::forms::MsgBoxResult::OK;
    });
    torvane::SetProgramFolder(folder);
    torvane::InitBauplaetze();
    torvane::frmENGINE& view = torvane::forms::Instance<torvane::frmENGINE>();
    view.StartEngine();
    if (!view.ViewRunning()) {
        std::fprintf(stderr, "the 3D view did not start\n");
        return 1;
    }
    for (const Shot& shot : shots) {
        view.CameraX = shot.x, view.CameraY = shot.y, view.CameraZ = shot.z;
        // `frames` is at least 1, even for `--frames 0` or text that is no number, so each shot
        // gets a pass with its own camera before LastFrame is read.
        for (int frame = 0; frame < frames; ++frame) view.FramePass();
        if (!view.LastFrame().save(shot.file)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(shot.file));
            return 1;
        }
        // Printed only after a successful save, so standard output lists just the files written,
        // also when a later shot fails.
        std::printf("%s\n", qPrintable(shot.file));
    }
    view.EndView();
    view.FramePass();
    return 0;
}
