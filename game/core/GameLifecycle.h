#pragma once

// The 3D view's start and end as events. game/frontend, which sees every
// subsystem, listens: at the start it enables what belongs to other windows
// (timers, Save and Load), at the end it stops the turn timers, the waiting bar
// and the link's broadcasts and brings the menu back. Silent while nothing is
// registered.

namespace torvane {

class GameLifecycle {
public:
    virtual ~GameLifecycle() = default;
    // StartEngine's step 16: the view is up and the frames run.
    virtual void ViewStarted() = 0;
    // Step 18 ran: the engine is gone.
    virtual void ViewEnded() = 0;
};

GameLifecycle* SetGameLifecycle(GameLifecycle* listener);
GameLifecycle* GetGameLifecycle();

} // namespace torvane
