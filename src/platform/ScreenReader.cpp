/*
 * Passes each change to a watch function kept in one static slot, so tests see it, then hands it
 * to Qt. SetShownText gives a label a spoken name that is trimmed and has its inner blanks reduced
 * to single spaces.
 */
#include "platform/ScreenReader.h"

#include <QLabel>

#include <utility>

namespace quorvel {

namespace {

std::function<void(QObject*, QAccessible::Event)>& Watch() {
    static std::function<void(QObject*, QAccessible::Event)> watch;
    return watch;
}

} // namespace

void TellScreenReader(QObject* object, QAccessible::Event change) {
    if (Watch()) Watch()(object, change);
    QAccessibleEvent event(object, change);
    QAccessible::updateAccessibility(&event);
}

void SetShownText(QLabel* label, const QString& text) {
    label->setText(text);
    const QString spoken = text.simplified();
    // An empty name stands for "nothing differs", so the reader speaks the label's text itself.
    label->setAccessibleName(spoken == text ? QString() : spoken);
}

void SetScreenReaderWatch(std::function<void(QObject*, QAccessible::Event)> watch) {
    Watch() = std::move(watch);
}

} // namespace quorvel
