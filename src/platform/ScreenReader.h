#pragma once
// Changes told to a screen reader. Qt passes them on only while one runs, so
// tests watch what the program tells instead.

#include <QAccessible>

#include <functional>

class QObject;

namespace quorvel {

void TellScreenReader(QObject* object, QAccessible::Event change);
// Called with every change told, before Qt hears it; empty: none.
void SetScreenReaderWatch(std::function<void(QObject*, QAccessible::Event)> watch);

} // namespace quorvel
