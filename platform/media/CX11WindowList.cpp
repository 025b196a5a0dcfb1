/*
 * Lists the titles of the desktop's windows through its own connection to the X server.
 * TopLevelTitles connects on first need, takes the window ids from the window manager or else the
 * root window, and reads each title as UTF-8 where offered, else from the older WM_NAME. Windows
 * without a title are left out.
 */
#include "WindowList.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <string>

namespace torvane::media {

namespace {

// A window may close between listing it and reading its title; Xlib's default
// handler would end the program for that, so during the walk an error only
// means "no title".
int IgnoreXErrors(Display*, XErrorEvent*) {
    return 0;
}

std::string Latin1ToUtf8(const std::string& latin1) {
    std::string utf8;
    utf8.reserve(latin1.size());
    for (unsigned char byte : latin1) {
        if (byte < 0x80) {
            utf8 += char(byte);
        } else {
            // Two-byte UTF-8: the top two bits go into the first byte and the low six into the
            // second, so 0xE9 becomes 0xC3 0xA9.
            utf8 += char(0xC0 | byte >> 6);
            utf8 += char(0x80 | (byte & 0x3F));
        }
    }
    return utf8;
}

class CX11WindowList final : public IWindowList {
public:
    ~CX11WindowList() override {
        if (display_)
            XCloseDisplay(display_);
    }

    std::vector<std::string> TopLevelTitles() override {
        std::vector<std::string> titles;
        if (!connect())
            return titles;
        auto previous = XSetErrorHandler(IgnoreXErrors);
        for (Window window : topLevelWindows()) {
            std::string title = titleOf(window);
            if (!title.empty())
                titles.push_back(std::move(title));
        }
        // X errors can arrive later than the requests that caused them. This round trip brings in
        // any still pending while they are ignored; without it one could reach the restored
        // handler.
        XSync(display_, False);
        XSetErrorHandler(previous);
        return titles;
    }

private:
    bool connect() {
        // The connection is kept for later calls; after a failure display_ stays null and the next
        // call tries again.
        if (display_)
            return true;
        const char* name = std::getenv("DISPLAY");
        if (!name || !*name)
            return false;
        display_ = XOpenDisplay(nullptr);
        if (!display_)
            return false;
        clientList_ = XInternAtom(display_, "_NET_CLIENT_LIST", False);
        netWmName_ = XInternAtom(display_, "_NET_WM_NAME", False);
        utf8String_ = XInternAtom(display_, "UTF8_STRING", False);
        return true;
    }

    // The window manager's list of managed windows, else the root's children.
    std::vector<Window> topLevelWindows() {
        std::vector<Window> windows;
        Window root = DefaultRootWindow(display_);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // The length is counted in 32-bit units, so up to 65536 window ids are read.
        if (XGetWindowProperty(display_, root, clientList_, 0, 1 << 16, False, XA_WINDOW, &type,
                               &format, &count, &after, &data) == Success &&
            data && type == XA_WINDOW && format == 32) {
            // Xlib delivers format 32 items as C longs, 8 bytes each on 64-bit Linux, so reading
            // them as 32-bit integers would give wrong ids.
            auto* ids = reinterpret_cast<unsigned long*>(data);
            windows.assign(ids, ids + count);
        }
        if (data)
            XFree(data);
        if (!windows.empty())
            return windows;

        // Reached when the property is absent, of another type or format, or empty.
        Window rootReturn = 0, parent = 0;
        Window* children = nullptr;
        unsigned int childCount = 0;
        if (XQueryTree(display_, root, &rootReturn, &parent, &children, &childCount) && children)
            windows.assign(children, children + childCount);
        if (children)
            XFree(children);
        return windows;
    }

    // The raw bytes of a text property and their type; empty when absent or not 8-bit.
    std::string textProperty(Window window, Atom property, Atom wanted, Atom& type) {
        std::string text;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, window, property, 0, 4096, False, wanted, &type, &format,
                               &count, &after, &data) == Success &&
            data && format == 8)
            text.assign(reinterpret_cast<char*>(data), count);
        if (data)
            XFree(data);
        return text;
    }

    std::string titleOf(Window window) {
        Atom type = None;
        std::string title = textProperty(window, netWmName_, utf8String_, type);
        // When the property has another type than the one asked for, Xlib reports the real type
        // and returns no bytes, so both are tested before WM_NAME is tried.
        if (type == utf8String_ && !title.empty())
            return title;
        // WM_NAME of type STRING is Latin-1 by the X conventions; other types are kept as sent.
        title = textProperty(window, XA_WM_NAME, AnyPropertyType, type);
        return type == XA_STRING ? Latin1ToUtf8(title) : title;
    }

    Display* display_ = nullptr;
    Atom clientList_ = None;
    Atom netWmName_ = None;
    Atom utf8String_ = None;
};

} // namespace

std::unique_ptr<IWindowList> CreateWindowList() {
    return std::make_unique<CX11WindowList>();
}

} // namespace torvane::media
