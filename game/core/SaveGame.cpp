/*
 * Turns the running game into a one-record text file and back. Saving checks player and turn,
 * captures the board, formats it and hands the text to an atomic write; loading reads and checks
 * the whole file and applies it only when everything passed. ReadSaveGameText is where file
 * content is checked, so ApplySaveGame repeats no checks and must be given a save that went
 * through it.
 */
#include "SaveGame.h"

#include "FieldFile.h"
#include "ProgramFolder.h"
#include "Shared.h"

namespace torvane {

namespace {
// Enough for 32767, the largest turn an int16_t holds.
constexpr size_t MaxTurnDigits = 5;
}

std::filesystem::path SaveGamePath() {
    return ProgramFolder() / "savegame.trv";
}

std::string WriteSaveGameText(const SaveGameFile& save) {
    // Player 2 in turn 14 appends 214 to the board text: one digit for the player, the rest for
    // the turn. The turn needs no padding because it comes last.
    const std::string text = WriteBoardStateText(save.Board) +
                             static_cast<char>('0' + save.CurrentPlayer % 10) +
                             std::to_string(save.CurrentTurn);
    return RecordWriter().quoted(text).endRecord().text();
}

Result<SaveGameFile> ReadSaveGameText(std::string_view fileBytes) {
    using R = Result<SaveGameFile>;
    FieldReader reader{std::string(fileBytes)};
    std::vector<Field> record = reader.nextRecord();
    if (record.size() != 1 || !record[0].quoted || !record[0].ok)
        return R::failure("the save game is not one quoted field");
    // nextRecord has taken just the first record, so leftover bytes must be caught separately.
    if (!reader.atEnd())
        return R::failure("the save game holds more than one record");

    const std::string& text = record[0].text;
    // The board text takes 765 characters; a player digit and one to five turn digits make 767 to
    // 771.
    if (text.size() < BoardStateTextLength + 2 ||
        text.size() > BoardStateTextLength + 1 + MaxTurnDigits)
        return R::failure("the save game is " + std::to_string(text.size()) +
                          " characters, not 767 to 771");
    auto board = ReadBoardStateText(std::string_view(text).substr(0, BoardStateTextLength));
    if (!board)
        return R::failure(board.error());
    const char player = text[BoardStateTextLength];
    if (player < '1' || player > '4')
        return R::failure("current player not 1-4");
    const int32_t turn = SmallNumber(std::string_view(text).substr(BoardStateTextLength + 1));
    // Five digits can still spell 99999, so the range is checked before the cast to int16_t.
    if (turn < 1 || turn > 32767)
        return R::failure("turn not a number 1-32767");
    return SaveGameFile{*board, static_cast<uint8_t>(player - '0'), static_cast<int16_t>(turn)};
}

Status SaveGame() {
    const clsGameState& state = GameState();
    if (state.currentPlayer < 1 || state.currentPlayer > 4)
        return Status::failure("nobody is to move; nothing to save");
    if (state.currentTurn < 1)
        return Status::failure("the game has not begun; nothing to save");
    SaveGameFile save{CaptureBoardState(), state.currentPlayer, state.currentTurn};
    if (!writeFileAtomic(SaveGamePath(), WriteSaveGameText(save)))
        return Status::failure("the save game could not be written");
    return {};
}

Result<SaveGameFile> ReadSaveGame() {
    auto bytes = readWholeFile(SaveGamePath());
    if (!bytes)
        return Result<SaveGameFile>::failure("no save game to load");
    return ReadSaveGameText(*bytes);
}

void ApplySaveGame(const SaveGameFile& save) {
    ApplyWinParts(save.Board);
    ApplyBoardTables(save.Board);
    GameState().currentPlayer = save.CurrentPlayer;
    GameState().currentTurn = save.CurrentTurn;
}

Status LoadGame() {
    auto save = ReadSaveGame();
    if (!save)
        return Status::failure(save.error());
    ApplySaveGame(*save);
    return {};
}

} // namespace torvane
