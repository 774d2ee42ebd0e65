#include "platform/ScreenReader.h"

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

void SetScreenReaderWatch(std::function<void(QObject*, QAccessible::Event)> watch) {
    Watch() = std::move(watch);
}

} // namespace quorvel
