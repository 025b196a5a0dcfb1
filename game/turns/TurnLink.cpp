/*
 * Holds the current TurnLink as a plain pointer it never deletes, so a link must be replaced here
 * before it is destroyed.
 */
#include "TurnLink.h"

namespace torvane {

namespace {
TurnLink*& registered() {
    static TurnLink* link = nullptr;
    return link;
}
} // namespace

TurnLink* SetTurnLink(TurnLink* link) {
    TurnLink* previous = registered();
    registered() = link;
    return previous;
}

TurnLink* GetTurnLink() {
    return registered();
}

} // namespace torvane
