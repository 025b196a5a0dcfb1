/*
 * Keeps the links in use behind a pointer that falls back to a do-nothing object, never to null.
 */
#include "GameLinks.h"

namespace torvane {

namespace {
GameLinks silent;
GameLinks* current = &silent;
} // namespace

GameLinks& Links() {
    return *current;
}

GameLinks* SetGameLinks(GameLinks* links) {
    // The silent object is reported as null, so handing the result back restores it.
    GameLinks* previous = current == &silent ? nullptr : current;
    current = links ? links : &silent;
    return previous;
}

} // namespace torvane
