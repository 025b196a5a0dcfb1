/*
 * Runs the life cycle of the game windows: a form enters a shared list when built and leaves it
 * when destroyed. Closing a window and UnloadAll() both go through Unload(), whose unloaded()
 * signal also ends the nested loop of ShowModal().
 */
#include "Form.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <vector>

namespace torvane::forms {

namespace {
QPointer<QWidget>& childArea() {
    // The QPointer turns null when the widget is destroyed, so ChildArea() does not return a
    // dangling pointer.
    static QPointer<QWidget> area;
    return area;
}
ModalHook& modalHook() {
    static ModalHook hook;
    return hook;
}
std::vector<Form*>& liveForms() {
    static std::vector<Form*> forms;
    return forms;
}
} // namespace

void SetChildArea(QWidget* area) {
    childArea() = area;
}
QWidget* ChildArea() {
    return childArea().data();
}
void SetModalHook(ModalHook hook) {
    modalHook() = std::move(hook);
}

Form::Form(Kind kind) : QWidget(kind == Kind::Child ? ChildArea() : nullptr) {
    if (kind != Kind::MainWindow && !parentWidget())
        setWindowFlag(Qt::FramelessWindowHint);
    // The background is painted black (or the skin); controls keep the usual palette.
    setMouseTracking(true);
    liveForms().push_back(this);
}

Form::~Form() {
    std::erase(liveForms(), this);
}

void Form::Show() {
    show();
    raise();
}

void Form::Hide() {
    hide();
}

void Form::Unload() {
    if (unloaded_)
        return;
    // Set before the handler runs, so a handler that calls Unload() again returns at once.
    unloaded_ = true;
    Form_Unload();
    hide();
    emit unloaded();
    deleteLater();
}

void Form::ShowModal() {
    if (modalHook()) {
        Show();
        modalHook()(*this);
        return;
    }
    // Qt applies a change of modality only when a window is shown, so this comes before Show().
    setWindowModality(Qt::ApplicationModal);
    Show();
    // If the window unloaded while being shown, its signal has already gone out and the loop below
    // would never quit.
    if (unloaded_)
        return;
    QEventLoop loop;
    connect(this, &Form::unloaded, &loop, &QEventLoop::quit);
    loop.exec();
}

void Form::CentreOnScreen() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect area = screen->availableGeometry();
    move(area.center() - rect().center());
}

void Form::SetSkin(const std::filesystem::path& picture) {
    skin_ = QPixmap(QString::fromStdString(picture.string()));
    update();
}

void Form::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!skin_.isNull())
        painter.drawPixmap(0, 0, skin_);
}

void Form::mouseMoveEvent(QMouseEvent* event) {
    Form_MouseMove();
    event->accept();
}

void Form::closeEvent(QCloseEvent* event) {
    // Closing a window unloads it.
    event->ignore();
    Unload();
}

void UnloadAll() {
    auto forms = liveForms();
    for (Form* form : forms)
        form->Unload();
    // Carries out the deletions that deleteLater() queued, without waiting for the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace torvane::forms
