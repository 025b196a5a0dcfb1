#pragma once

// A game window. Each window class derives from Form and exists once for the
// whole program: Instance<T>() creates it and runs its load handler on first
// use, Unload() destroys it, and the next Instance<T>() loads it afresh.
//
// Child windows sit at fixed pixel positions inside the main window's client
// area (see SetChildArea); without one (tests) they are frameless top-level
// windows of their own.

#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <filesystem>
#include <functional>

namespace torvane::forms {

class Form : public QWidget {
    Q_OBJECT
public:
    // Child: inside the child area. TopLevel: a borderless window of its own.
    // MainWindow: a framed window of its own.
    enum class Kind { Child, TopLevel, MainWindow };
    explicit Form(Kind kind = Kind::Child);
    ~Form() override;

    void Show();
    void Hide();
    // Runs the unload handler, hides the window and destroys it once control is
    // back in the event loop, so a window may unload itself from its own handlers.
    void Unload();
    bool IsUnloaded() const { return unloaded_; }

    // Shows the window and waits, running the event queue, until it unloads.
    void ShowModal();

    // Position in pixels inside the child area (or on the screen).
    void Place(int x, int y) { move(x, y); }
    // Centres a top-level window on its screen.
    void CentreOnScreen();

    // A full-window picture drawn under the controls; black when it cannot be loaded.
    void SetSkin(const std::filesystem::path& picture);

    // Called by Instance<T>() once the object exists (virtual calls need a finished object).
    void RunLoad() { Form_Load(); }

signals:
    void unloaded();

protected:
    virtual void Form_Load() {}
    virtual void Form_Unload() {}
    // The mouse moved over the window's background (not over a control that takes it).
    virtual void Form_MouseMove() {}

    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QPixmap skin_;
    bool unloaded_ = false;
};

// The widget child windows are placed in; the main window sets it.
void SetChildArea(QWidget* area);
QWidget* ChildArea();

// Tests answer modal windows instead of running a nested event loop: with a hook
// set, ShowModal() shows the window and calls the hook, which drives its controls.
using ModalHook = std::function<void(Form&)>;
void SetModalHook(ModalHook hook);

// Unloads every window still loaded and destroys them (between tests).
void UnloadAll();

namespace detail {
template <class T> inline QPointer<T> instance;
} // namespace detail

// The program-wide instance of window T, loaded on first use.
template <class T> T& Instance() {
    QPointer<T>& slot = detail::instance<T>;
    if (slot.isNull() || slot->IsUnloaded()) {
        slot = new T();
        slot->RunLoad();
    }
    return *slot;
}

// True while window T is loaded (asking does not load it).
template <class T> bool IsLoaded() {
    const QPointer<T>& slot = detail::instance<T>;
    return !slot.isNull() && !slot->IsUnloaded();
}

template <class T> void Unload() {
    if (IsLoaded<T>())
        detail::instance<T>->Unload();
}

} // namespace torvane::forms
