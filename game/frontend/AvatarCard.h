#pragma once

// Avatar cards: a 100 x 100 bitmap in a player's colour with his name on a
// black panel, for players who have no picture of their own. Cards are drawn
// off-screen and saved as avatare/tmpAvNNN.bmp in the program folder.

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <string>

namespace torvane {

// The name as the card shows it: the first 15 characters in lines of five,
// joined by CR LF, and the height of the text block in pixels (30, 47 or 65).
struct AvatarCardText {
    std::string text;
    int height = 0;
};
AvatarCardText MakeAvatarCardText(const std::string& name);

// The card of player 1-4 (red, green, blue, yellow); a null image for any other number.
QImage DrawAvatarCard(int player, const std::string& name);

// The run's card counter: 1-999, then 1 again, starting at 1 in every run.
// A number whose file is the picture the settings name as the last used
// avatar is passed over, so a new card never overwrites the player's own.
class AvatarCardCounter {
public:
    std::filesystem::path NextCard(const std::filesystem::path& folder,
                                   const std::string& keepPicture);
    void Reset() { counter_ = 0; }

private:
    int counter_ = 0;
};

// Draws player Spielernummer's card, saves it and sets that player's avatar
// path in the game settings. Players other than 1-4 get nothing. False when
// the card could not be saved.
bool GenerateAvatar(uint8_t Spielernummer, const std::string& Spielername);

// The counter GenerateAvatar uses (tests start it afresh).
AvatarCardCounter& AvatarCards();

} // namespace torvane
