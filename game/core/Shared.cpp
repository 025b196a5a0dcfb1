/*
 * Hands out three function-local statics, so the order in which source files initialise cannot
 * matter.
 */
#include "Shared.h"

namespace torvane {

clsLanguage& Language() {
    static clsLanguage language;
    return language;
}

clsGameSettings& GameSettings() {
    static clsGameSettings settings;
    return settings;
}

clsGameState& GameState() {
    static clsGameState state;
    return state;
}

} // namespace torvane
