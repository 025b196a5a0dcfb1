// The registry's records as the device sees them: Present writes straight into a window's frame
// buffer (reused from frame to frame) and then hands it to the sink.
#pragma once

#include "WindowRegistry.h"

namespace d3d8gl {

struct WindowRecord {
    int clientWidth = 0;
    int clientHeight = 0;
    int screenX = 0;
    int screenY = 0;
    bool visible = true;
    bool minimized = false;
    FrameSink sink;
    // The last frame presented, and the buffer the one before it went to (read into again
    // unless a sink still keeps it).
    std::shared_ptr<std::vector<uint32_t>> frame = std::make_shared<std::vector<uint32_t>>();
    std::shared_ptr<std::vector<uint32_t>> previous;
    int frameWidth = 0;
    int frameHeight = 0;
    bool hasFrame = false;
};

WindowRecord* FindWindowRecord(HWND window);
// The buffer the next frame is read into; the last frame stays untouched while a sink keeps it.
std::vector<uint32_t>& NextFrameBuffer(WindowRecord& record);
// Marks the record's frame as presented and hands it to the sink.
void DeliverFrame(HWND window, WindowRecord& record);
// A rectangle on the screen: its top-left corner and its size.
struct ScreenArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Paints what the screen shows into a width x height image: the last frame of every visible,
// not minimised window over the window's client area, windows opened later over earlier ones.
void PaintScreen(std::vector<uint32_t>& image, int width, int height);
// Paints a frame of frameWidth x frameHeight pixels into the image, stretched over the area the
// way a window shows it (nearest neighbour); what lies outside the image is left out.
void PaintFrame(const uint32_t* frame, int frameWidth, int frameHeight, const ScreenArea& area,
                std::vector<uint32_t>& image, int width, int height);

} // namespace d3d8gl
