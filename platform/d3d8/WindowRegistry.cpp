/*
 * Keeps one process-wide table of windows by id and composes their last frames into a picture of
 * the screen. A new frame takes three steps: NextFrameBuffer picks a buffer that nobody else
 * holds, the caller writes the pixels and the record's frame size, and DeliverFrame marks the
 * frame as presented and calls the sink. PaintScreen and GetLastFrame later read that same buffer.
 * The public functions that take an id look it up anew on each call and return false for an
 * unknown one.
 */
#include "WindowRegistry.h"
#include "WindowRegistryInternal.h"

#include "OutOfMemory.h"

#include <algorithm>
#include <map>

namespace d3d8gl {
namespace {

// PaintScreen relies on the map's key order for stacking. Map nodes do not move, so a WindowRecord
// pointer stays good while other windows come and go, until its own window is erased.
struct Registry {
    std::map<HWND, WindowRecord> windows;
    HWND nextId = 1;
    int screenWidth = 1920;
    int screenHeight = 1080;
};

Registry& registry() {
    // Built on first use, so static initialisers in other source files can already register
    // windows.
    static Registry instance;
    return instance;
}

// The frame pixel a window shows at offset `at` of an area `areaSize` pixels long: the one under
// the pixel's centre, as the window stretches the frame (nearest neighbour).
int64_t SourceAt(int64_t at, int frameSize, int64_t areaSize) {
    // Doubling both sides keeps the half-pixel centre in whole numbers. A frame of 4 shown on 2
    // pixels gives 1*4/4 = 1 and 3*4/4 = 3; a frame of 2 on 4 pixels gives 0, 0, 1, 1. For `at`
    // below areaSize the result stays below frameSize.
    return (2 * at + 1) * frameSize / (2 * areaSize);
}

} // namespace

WindowRecord* FindWindowRecord(HWND window) {
    auto& windows = registry().windows;
    auto it = windows.find(window);
    return it == windows.end() ? nullptr : &it->second;
}

std::vector<uint32_t>& NextFrameBuffer(WindowRecord& record) {
    // A use count above 1 means that someone besides the record, such as a sink, still holds the
    // last frame. The two buffers then change places, and a new one is allocated only if the other
    // is missing or held as well. After a swap the returned buffer still has older pixels and its
    // old length, so the caller must size and fill it.
    if (record.frame.use_count() > 1) {
        if (!record.previous || record.previous.use_count() > 1)
            record.previous = std::make_shared<std::vector<uint32_t>>();
        std::swap(record.frame, record.previous);
    }
    return *record.frame;
}

void DeliverFrame(HWND window, WindowRecord& record) {
    // Set before the sink runs, so a sink that calls GetLastFrame gets the frame it is being
    // handed.
    record.hasFrame = true;
    if (record.sink) {
        // The view carries a shared reference to the buffer. A sink that copies the view keeps the
        // use count above 1, which is what makes NextFrameBuffer leave these pixels alone.
        FrameView view{record.frame->data(), record.frameWidth, record.frameHeight, record.frame};
        record.sink(window, view);
    }
}

void PaintFrame(const uint32_t* frame, int frameWidth, int frameHeight, const ScreenArea& area,
                std::vector<uint32_t>& image, int width, int height) {
    if (frameWidth < 1 || frameHeight < 1 || area.width < 1 || area.height < 1)
        return;
    // Clips the area to the image in 64 bits, as x + width could overflow an int. An area at x =
    // -10, 100 wide, on an image 50 wide gives columns 0 to 49, and the first of them shows area
    // offset 10.
    const int64_t left = std::max<int64_t>(area.x, 0);
    const int64_t right = std::min<int64_t>(int64_t(area.x) + area.width, width);
    const int64_t top = std::max<int64_t>(area.y, 0);
    const int64_t bottom = std::min<int64_t>(int64_t(area.y) + area.height, height);
    // An area wholly beside the image would give the column table a negative length; one wholly
    // above or below just leaves the row loop empty.
    if (left >= right)
        return;
    // The source column depends on x alone, so it is worked out once here and reused for each row.
    std::vector<int64_t> columns(size_t(right - left));
    for (int64_t x = left; x < right; ++x)
        columns[size_t(x - left)] = SourceAt(x - area.x, frameWidth, area.width);
    for (int64_t y = top; y < bottom; ++y) {
        const uint32_t* source =
            frame + size_t(SourceAt(y - area.y, frameHeight, area.height)) * size_t(frameWidth);
        uint32_t* target = image.data() + size_t(y) * size_t(width);
        // The alpha byte is forced to 255, so the painted screen is opaque whatever alpha the
        // frame had.
        for (int64_t x = left; x < right; ++x)
            target[x] = source[columns[size_t(x - left)]] | 0xFF000000u;
    }
}

// Pixels that no window covers keep what the caller put into the image. A window whose buffer is
// shorter than its recorded frame size is passed over, as PaintFrame itself does not check the
// buffer's length.
void PaintScreen(std::vector<uint32_t>& image, int width, int height) {
    // Ids grow with each window opened, so the map's order is the order of opening.
    for (const auto& [window, record] : registry().windows)
        if (record.visible && !record.minimized && record.hasFrame &&
            record.frame->size() >= size_t(record.frameWidth) * record.frameHeight) {
            const ScreenArea client{record.screenX, record.screenY, record.clientWidth,
                                    record.clientHeight};
            PaintFrame(record.frame->data(), record.frameWidth, record.frameHeight, client, image,
                       width, height);
        }
}

HWND RegisterWindow(int clientWidth, int clientHeight, bool visible) {
    // 0 is the fallback result, which no registered window has as its id. The id advances only
    // after the record is in the map, so a failed insertion uses none up.
    return CatchOutOfMemory<HWND>(0, [&] {
        auto& reg = registry();
        WindowRecord& record = reg.windows[reg.nextId];
        record.clientWidth = clientWidth > 0 ? clientWidth : 0;
        record.clientHeight = clientHeight > 0 ? clientHeight : 0;
        record.visible = visible;
        HWND id = reg.nextId++;
        // After 0xFFFFFFFF the counter wraps to 0, which stands for no window, so it moves on to
        // 1.
        if (reg.nextId == 0)
            reg.nextId = 1;
        return id;
    });
}

// Drops the record's hold on its frame buffers; a sink's user who kept a view's storage still owns
// those pixels.
bool UnregisterWindow(HWND window) {
    return registry().windows.erase(window) > 0;
}

bool IsWindowRegistered(HWND window) {
    return FindWindowRecord(window) != nullptr;
}

bool ResizeWindow(HWND window, int clientWidth, int clientHeight) {
    WindowRecord* record = FindWindowRecord(window);
    if (!record)
        return false;
    // Negative sizes become 0, and PaintFrame draws nothing for an empty area. The stored frame
    // keeps its own size and is stretched to the new client area at the next paint.
    record->clientWidth = clientWidth > 0 ? clientWidth : 0;
    record->clientHeight = clientHeight > 0 ? clientHeight : 0;
    return true;
}

bool GetClientSize(HWND window, int* clientWidth, int* clientHeight) {
    WindowRecord* record = FindWindowRecord(window);
    if (!record)
        return false;
    if (clientWidth)
        *clientWidth = record->clientWidth;
    if (clientHeight)
        *clientHeight = record->clientHeight;
    return true;
}

bool SetWindowPosition(HWND window, int screenX, int screenY) {
    WindowRecord* record = FindWindowRecord(window);
    if (!record)
        return false;
    record->screenX = screenX;
    record->screenY = screenY;
    return true;
}

bool GetWindowPosition(HWND window, int* screenX, int* screenY) {
    WindowRecord* record = FindWindowRecord(window);
    if (!record)
        return false;
    if (screenX)
        *screenX = record->screenX;
    if (screenY)
        *screenY = record->screenY;
    return true;
}

bool SetWindowVisible(HWND window, bool visible) {
    WindowRecord* record = FindWindowRecord(window);
    if (!record)
        return false;
    record->visible = visible;
    return true;
}

bool IsWindowVisible(HWND window) {
    WindowRecord* record = FindWindowRecord(window);
    // A minimised window still counts as visible here; PaintScreen tests the two flags separately.
    return record && record->visible;
}

bool SetWindowMinimized(HWND window, bool minimized) {
    WindowRecord* record = FindWindowRecord(window);
    if (!record)
        return false;
    record->minimized = minimized;
    return true;
}

bool IsWindowMinimized(HWND window) {
    WindowRecord* record = FindWindowRecord(window);
    return record && record->minimized;
}

bool SetFrameSink(HWND window, FrameSink sink) {
    WindowRecord* record = FindWindowRecord(window);
    if (!record)
        return false;
    // The new sink is first called at the next DeliverFrame; a frame already stored is not sent
    // again.
    record->sink = std::move(sink);
    return true;
}

bool GetLastFrame(HWND window, std::vector<uint32_t>& pixels, int& width, int& height) {
    WindowRecord* record = FindWindowRecord(window);
    if (!record || !record->hasFrame)
        return false;
    // Copying may run out of memory, so the size is reported only after it succeeds: on failure
    // width and height keep the caller's values.
    const bool copied = CatchOutOfMemory(false, [&] {
        pixels.assign(record->frame->begin(),
                      record->frame->begin() + size_t(record->frameWidth) * record->frameHeight);
        return true;
    });
    if (!copied)
        return false;
    width = record->frameWidth;
    height = record->frameHeight;
    return true;
}

void SetScreenSize(int width, int height) {
    // Both sizes must be positive or neither is taken: 640 x 0 leaves the old screen size whole.
    if (width > 0 && height > 0) {
        registry().screenWidth = width;
        registry().screenHeight = height;
    }
}

void GetScreenSize(int* width, int* height) {
    if (width)
        *width = registry().screenWidth;
    if (height)
        *height = registry().screenHeight;
}

} // namespace d3d8gl
