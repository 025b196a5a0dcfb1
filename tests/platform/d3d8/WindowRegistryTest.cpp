/*
 * Registers windows by size, then checks through their handles that size, visibility and last
 * frame are reported correctly until the window is unregistered.
 */
#include "WindowRegistry.h"

#include <gtest/gtest.h>

TEST(WindowRegistry, RegisteredWindowKeepsSizeUntilUnregistered) {
    HWND first = d3d8gl::RegisterWindow(320, 200);
    // The third argument makes this window hidden; the first one leaves it out and is expected to
    // be visible.
    HWND second = d3d8gl::RegisterWindow(64, 48, false);
    ASSERT_NE(first, 0u);
    ASSERT_NE(first, second);

    int w = 0, h = 0;
    ASSERT_TRUE(d3d8gl::GetClientSize(first, &w, &h));
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 200);
    EXPECT_TRUE(d3d8gl::IsWindowVisible(first));
    EXPECT_FALSE(d3d8gl::IsWindowVisible(second));

    ASSERT_TRUE(d3d8gl::ResizeWindow(first, 100, 50));
    d3d8gl::GetClientSize(first, &w, &h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 50);

    EXPECT_TRUE(d3d8gl::UnregisterWindow(first));
    EXPECT_FALSE(d3d8gl::IsWindowRegistered(first));
    EXPECT_FALSE(d3d8gl::GetClientSize(first, &w, &h));
    // Removing a window twice must report failure the second time.
    EXPECT_FALSE(d3d8gl::UnregisterWindow(first));
    d3d8gl::UnregisterWindow(second);
}

TEST(WindowRegistry, NoFrameBeforeTheFirstPresent) {
    HWND window = d3d8gl::RegisterWindow(8, 8);
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    EXPECT_FALSE(d3d8gl::GetLastFrame(window, pixels, w, h));
    d3d8gl::UnregisterWindow(window);
}
