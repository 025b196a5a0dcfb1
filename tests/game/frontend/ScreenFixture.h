#pragma once

// A fresh program folder, fresh settings and fake music for the front end's window tests.

#include "FakeMusicPlayer.h"
#include "Form.h"
#include "Musik.h"
#include "ProgramFolder.h"
#include "Shared.h"
#include "TempProgramFolder.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace torvane::test {

class ScreenTest : public testing::Test {
protected:
    ScreenTest() {
        SetProgramFolder(folder.path());
        GameSettings() = clsGameSettings();
        Language() = clsLanguage();
        UseMusicDevices({[this] {
                             auto player = std::make_unique<media::test::FakeMusicPlayer>();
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
    ~ScreenTest() override {
        forms::UnloadAll();
        UseMusicDevices(RealMusicDevices());
    }

    // Lets windows unloaded by their own handlers go.
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    TempProgramFolder folder;
    media::test::FakeTrackCollection* tracks = nullptr;
    media::test::FakeWindowList* windows = nullptr;
};

} // namespace torvane::test
