#pragma once

// The front end's fixture with fake music: a recording player and window list.

#include "FakeMusicPlayer.h"
#include "Form.h"
#include "FrontendFixture.h"
#include "Musik.h"
#include "Shared.h"

#include <QCoreApplication>
#include <QImage>
#include <QWidget>

#include <algorithm>

namespace torvane::test {

// Pixels of a control as it draws that are light grey or white: the platform's
// light look, which the screens' dark skins must not show.
inline int LightPixels(QWidget& control) {
    const QImage image = control.grab().toImage();
    int light = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            light += std::min({c.red(), c.green(), c.blue()}) > 160;
        }
    return light;
}

class ScreenTest : public FrontendTest {
protected:
    void SetUp() override {
        FrontendTest::SetUp();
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
    void TearDown() override {
        FrontendTest::TearDown();
        UseMusicDevices(RealMusicDevices());
    }

    // Lets windows unloaded by their own handlers go.
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    media::test::FakeTrackCollection* tracks = nullptr;
    media::test::FakeWindowList* windows = nullptr;
};

} // namespace torvane::test
