#pragma once
// Changes told to a screen reader. Qt passes them on only while one runs, so
// tests watch what the program tells instead.

#include <QAccessible>
#include <QAccessibleWidget>

#include <functional>

class QLabel;
class QObject;

namespace quorvel {

void TellScreenReader(QObject* object, QAccessible::Event change);
// Shows the text, and gives a screen reader the same without the blanks that
// place it on screen (the label's own text when there are none).
void SetShownText(QLabel* label, const QString& text);
// A window that is a plain QWidget is told as a filler; windows of the class
// W are told as windows. Call from W's constructor (installs once).
template <class W> void TellAsWindow() {
    static const bool installed = [] {
        QAccessible::installFactory([](const QString&, QObject* object) -> QAccessibleInterface* {
            auto* window = dynamic_cast<W*>(object);
            return window ? new QAccessibleWidget(window, QAccessible::Window) : nullptr;
        });
        return true;
    }();
    Q_UNUSED(installed);
}
// Called with every change told, before Qt hears it; empty: none.
void SetScreenReaderWatch(std::function<void(QObject*, QAccessible::Event)> watch);

} // namespace quorvel
