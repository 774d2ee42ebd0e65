/*
 * An application-wide event filter records, for each tracked window as it is shown, the window
 * that was active at that moment. When the tracked window hides, the filter posts a check that
 * reactivates the recorded window unless some other visible window is already active. The map
 * holds guarded pointers, so a recorded window destroyed in the meantime is skipped.
 */
#include "platform/FocusReturn.h"

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace quorvel {

namespace {

bool Tracked(const QWidget* widget) {
    if (!widget->isWindow()) return false;
    switch (widget->windowType()) {
    case Qt::Popup: // menus and drop-down lists hand the focus back themselves
    case Qt::ToolTip:
    case Qt::SplashScreen:
    case Qt::Desktop:
        return false;
    default:
        return true;
    }
}

class FocusReturn : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show && event->type() != QEvent::Hide)
            return QObject::eventFilter(watched, event);
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !Tracked(widget)) return QObject::eventFilter(watched, event);
        if (event->type() == QEvent::Show) {
            // Also drops what a window destroyed unseen left under this address.
            before_.remove(widget);
            QWidget* active = QApplication::activeWindow();
            // A window shown while it is itself active, or while none is, gets no entry, so hiding
            // it activates nothing.
            if (active && active != widget) before_.insert(widget, active);
        } else if (QPointer<QWidget> back = before_.take(widget)) {
            QPointer<QWidget> closed = widget;
            // Posted: the window manager, where there is one, may already have chosen.
            QTimer::singleShot(0, this, [back, closed] {
                if (!back || !back->isVisible()) return;
                QWidget* active = QApplication::activeWindow();
                // Another visible window, not the one just closed, already has activation, so it
                // is left alone.
                if (active && active->isVisible() && active != closed) return;
                back->activateWindow();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QHash<QObject*, QPointer<QWidget>> before_;
};

} // namespace

void InstallFocusReturn(QApplication& app) {
    // Installs the filter at most once per process; the filter is parented to the application,
    // which deletes it.
    static FocusReturn* filter = nullptr;
    if (filter) return;
    filter = new FocusReturn(&app);
    app.installEventFilter(filter);
}

} // namespace quorvel
