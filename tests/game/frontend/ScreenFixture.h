/*
 * Swaps fake music devices in once the base fixture is set up, and puts the real ones back after
 * the base teardown. The fakes are built when the music code asks for them, and the factories note
 * where they are so that tests can inspect them.
 */
#pragma once

// The front end's fixture with fake music: a recording player and window list.

#include "FakeMusicPlayer.h"
#include "Form.h"
#include "FrontendFixture.h"
#include "LookProbe.h"
#include "Musik.h"
#include "Shared.h"

#include <QCoreApplication>

namespace torvane::test {

class ScreenTest : public FrontendTest {
protected:
    void SetUp() override {
        FrontendTest::SetUp();
        UseMusicDevices({[this] {
                             auto player = std::make_unique<media::test::FakeMusicPlayer>();
                             // Taken before ownership passes to the caller, so the pointer is good
                             // only while the player lives.
                             tracks = &player->collection;
                             return player;
                         },
                         [this] {
                             auto list = std::make_unique<media::test::FakeWindowList>();
                             windows = list.get();
                             return list;
                         },
                         [] { return 0.5; }});
    }
    void TearDown() override {
        FrontendTest::TearDown();
        UseMusicDevices(RealMusicDevices());
    }

    // Lets windows unloaded by their own handlers go.
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Both stay null until the matching factory has run.
    media::test::FakeTrackCollection* tracks = nullptr;
    media::test::FakeWindowList* windows = nullptr;
};

} // namespace torvane::test
