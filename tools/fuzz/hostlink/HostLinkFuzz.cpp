// Bytes arriving on a launched host's slot link: cut by the slot's framer and
// handed to the game server as its link would. Nothing may crash, and the tables
// may change only by a report that reads whole and comes from the player to move.
#include "Form.h"
#include "GameMessages.h"
#include "MessageFramer.h"
#include "NewGame.h"
#include "Shared.h"
#include "frmConHost.h"

#include <QApplication>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace torvane;

namespace {

QApplication& application() {
    static int argc = 1;
    static char name[] = "fuzz_hostlink";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

void check(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    application();
    ResetForNewGame();
    InitBauplaetze();
    clsGameSettings& settings = GameSettings();
    for (int player = 1; player <= 4; ++player)
        settings.PlayerType(player) = 1;
    frmConHost& host = forms::Instance<frmConHost>();
    host.Launch();
    GameState().currentPlayer = 2;
    GameState().currentTurn = 1;

    MessageFramer framer(LinkSide::Host);
    FramerOutput out = framer.Feed(std::string_view(reinterpret_cast<const char*>(data), size));
    FramerOutput rest = framer.Flush();
    out.Messages.insert(out.Messages.end(), rest.Messages.begin(), rest.Messages.end());
    for (const Frame& frame : out.Messages) {
        if (frame.Kind != MessageKind::TurnReport)
            continue;
        const BoardState before = CaptureBoardState();
        const bool toMove = GameState().currentPlayer == 2;
        auto read = ReadTurnReportMessage(frame.Bytes, 2);
        host.ProtocolPlayerTurn(frame.Bytes, 2);
        const BoardState after = CaptureBoardState();
        if (!toMove || !read) {
            check(after == before);
            continue;
        }
        BoardState expected = read->Board;
        expected.WinParts = before.WinParts;
        expected.WinParts[1] = read->SenderWinPart();
        check(after == expected);
    }
    return 0;
}
