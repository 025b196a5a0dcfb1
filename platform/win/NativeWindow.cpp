#include "NativeWindow.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>

namespace win {

struct NativeWindow::Handles {
    Display* X = nullptr;
    Window Handle = 0;
    Atom CloseRequest = 0;
    EGLDisplay Egl = EGL_NO_DISPLAY;
    EGLContext Context = EGL_NO_CONTEXT;
    EGLSurface Surface = EGL_NO_SURFACE;
};

namespace {

EGLDisplay x11EglDisplay(Display* x) {
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay egl =
        getPlatformDisplay ? getPlatformDisplay(EGL_PLATFORM_X11_KHR, x, nullptr) : EGL_NO_DISPLAY;
    return egl != EGL_NO_DISPLAY && eglInitialize(egl, nullptr, nullptr) ? egl : EGL_NO_DISPLAY;
}

bool chooseConfig(EGLDisplay egl, EGLConfig& config) {
    const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                             EGL_RED_SIZE,     8,              EGL_GREEN_SIZE,      8,
                             EGL_BLUE_SIZE,    8,              EGL_NONE};
    EGLint found = 0;
    return eglBindAPI(EGL_OPENGL_API) && eglChooseConfig(egl, wanted, &config, 1, &found) &&
           found == 1;
}

// A window in the visual the EGL configuration draws in, white until the first frame.
Window createWindow(NativeWindow::Handles& p, EGLConfig config, const char* title, int w, int h) {
    EGLint visualId = 0;
    eglGetConfigAttrib(p.Egl, config, EGL_NATIVE_VISUAL_ID, &visualId);
    XVisualInfo wanted{};
    wanted.visualid = VisualID(visualId);
    int count = 0;
    XVisualInfo* visual = XGetVisualInfo(p.X, VisualIDMask, &wanted, &count);
    if (!visual)
        return 0;
    const Window root = DefaultRootWindow(p.X);
    XSetWindowAttributes attributes{};
    attributes.colormap = XCreateColormap(p.X, root, visual->visual, AllocNone);
    attributes.background_pixel = WhitePixel(p.X, DefaultScreen(p.X));
    attributes.border_pixel = 0;
    attributes.event_mask = StructureNotifyMask | ExposureMask;
    const Window window = XCreateWindow(p.X, root, 0, 0, unsigned(w), unsigned(h), 0,
                                        visual->depth, InputOutput, visual->visual,
                                        CWColormap | CWBackPixel | CWBorderPixel | CWEventMask,
                                        &attributes);
    XFree(visual);
    XStoreName(p.X, window, title);
    p.CloseRequest = XInternAtom(p.X, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(p.X, window, &p.CloseRequest, 1);
    XMapWindow(p.X, window);
    XFlush(p.X);
    return window;
}

// Makes a context current for a while and puts the caller's back afterwards.
class CurrentContextSwitch {
public:
    CurrentContextSwitch()
        : display_(eglGetCurrentDisplay()), draw_(eglGetCurrentSurface(EGL_DRAW)),
          read_(eglGetCurrentSurface(EGL_READ)), context_(eglGetCurrentContext()) {}
    ~CurrentContextSwitch() {
        if (context_ != EGL_NO_CONTEXT)
            eglMakeCurrent(display_, draw_, read_, context_);
    }

private:
    EGLDisplay display_;
    EGLSurface draw_, read_;
    EGLContext context_;
};

} // namespace

NativeWindow::NativeWindow(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}

NativeWindow::~NativeWindow() {
    destroy();
    if (handles_->Egl != EGL_NO_DISPLAY)
        eglTerminate(handles_->Egl);
    if (handles_->X)
        XCloseDisplay(handles_->X);
}

std::unique_ptr<NativeWindow> NativeWindow::Open(const char* title, int clientWidth,
                                                 int clientHeight) {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name || clientWidth < 1 || clientHeight < 1)
        return nullptr;
    auto handles = std::make_unique<Handles>();
    handles->X = XOpenDisplay(nullptr);
    if (!handles->X)
        return nullptr;
    std::unique_ptr<NativeWindow> window(new NativeWindow(std::move(handles)));
    Handles& p = *window->handles_;
    EGLConfig config = nullptr;
    p.Egl = x11EglDisplay(p.X);
    if (p.Egl == EGL_NO_DISPLAY || !chooseConfig(p.Egl, config))
        return nullptr;
    p.Handle = createWindow(p, config, title ? title : "", clientWidth, clientHeight);
    if (!p.Handle)
        return nullptr;
    p.Surface = eglCreateWindowSurface(p.Egl, config, EGLNativeWindowType(p.Handle), nullptr);
    p.Context = eglCreateContext(p.Egl, config, EGL_NO_CONTEXT, nullptr);
    if (p.Surface == EGL_NO_SURFACE || p.Context == EGL_NO_CONTEXT)
        return nullptr;
    return window;
}

void NativeWindow::Show(const uint32_t* pixels, int width, int height) {
    Handles& p = *handles_;
    if (!IsOpen() || !pixels || width < 1 || height < 1)
        return;
    CurrentContextSwitch keepCallers;
    if (!eglMakeCurrent(p.Egl, p.Surface, p.Surface, p.Context))
        return;
    EGLint w = 0, h = 0;
    eglQuerySurface(p.Egl, p.Surface, EGL_WIDTH, &w);
    eglQuerySurface(p.Egl, p.Surface, EGL_HEIGHT, &h);
    glViewport(0, 0, w, h);
    glClearColor(1, 1, 1, 1); // the window's white wherever the stretched frame falls short
    glClear(GL_COLOR_BUFFER_BIT);
    // Rows arrive top first: start at the top edge and step downwards.
    glWindowPos2i(0, h);
    glPixelZoom(float(w) / float(width), -float(h) / float(height));
    glDrawPixels(width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    eglSwapBuffers(p.Egl, p.Surface);
    eglMakeCurrent(p.Egl, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

void NativeWindow::HandleEvents() {
    Handles& p = *handles_;
    while (IsOpen() && XPending(p.X)) {
        XEvent event;
        XNextEvent(p.X, &event);
        if (event.type == ClientMessage && Atom(event.xclient.data.l[0]) == p.CloseRequest)
            destroy();
    }
}

int NativeWindow::ConnectionFd() const {
    return ConnectionNumber(handles_->X);
}

bool NativeWindow::IsOpen() const {
    return handles_->Handle != 0;
}

unsigned long NativeWindow::Id() const {
    return handles_->Handle;
}

void NativeWindow::destroy() {
    Handles& p = *handles_;
    if (p.Egl != EGL_NO_DISPLAY && eglGetCurrentContext() == p.Context)
        eglMakeCurrent(p.Egl, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (p.Surface != EGL_NO_SURFACE)
        eglDestroySurface(p.Egl, p.Surface);
    if (p.Context != EGL_NO_CONTEXT)
        eglDestroyContext(p.Egl, p.Context);
    p.Surface = EGL_NO_SURFACE;
    p.Context = EGL_NO_CONTEXT;
    if (p.Handle) {
        XDestroyWindow(p.X, p.Handle);
        XFlush(p.X);
    }
    p.Handle = 0;
}

} // namespace win
