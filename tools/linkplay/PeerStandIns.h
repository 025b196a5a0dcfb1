#pragma once

// The texts and the long run of games that link_peer plays.

namespace torvane {

// The host's launch after the settings are made: start shares, player 1 to move
// in turn 1, the server launched and broadcasting the board.
void LaunchHostGame();

// Player 1's win as his panel tells it: the board broadcast stops and every
// slot's link gets the win message.
void TellPlayerOnesWin(int points);

// The texts the link shows and compares, in English.
void UsePeerLanguage();

// Computers in slots 2-4 and a player 1 who ends his turns at once play `games`
// games in a row on a real host, each to player 1's win at a turn drawn from the
// seed or a turn limit. The tables are checked after every report; returns 0
// when every check held.
int RunSoak(int games, unsigned seed);

} // namespace torvane
