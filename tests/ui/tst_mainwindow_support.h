#pragma once
// What the main window's test files share: the window opened and activated,
// catalogue rows as QString, and answering the modal windows it opens.

#include "texts/ZarnLanguage.h"
#include "ui/ZarnMessages.h"
#include "workspace/uQuorvel.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace mainwindow_test {

inline QString Row(const quorvel::t_RPL& row, int language) {
    const std::string_view text = row.text[language];
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

inline std::unique_ptr<quorvel::TfrmQuorvel> OpenWindow() {
    auto window = std::make_unique<quorvel::TfrmQuorvel>();
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window.get())) return nullptr;
    return window;
}

// Waits (in the background) for the next modal window of type W and hands it
// to `answer`, which must close it; answers again while it stays open (a
// dialog may not take the answer before it has settled). The returned flag
// tells whether one came.
template <class W> std::shared_ptr<bool> AnswerNextModal(std::function<void(W*)> answer) {
    auto seen = std::make_shared<bool>(false);
    auto* timer = new QTimer;
    timer->setInterval(50);
    auto target = std::make_shared<QPointer<W>>();
    QObject::connect(timer, &QTimer::timeout, [timer, seen, target, answer] {
        if (*seen) {
            // Only the window found first; once it is gone, so is this.
            if (target->isNull() || !(*target)->isVisible()) {
                timer->stop();
                timer->deleteLater();
                return;
            }
        } else if (auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
                   w && w->isVisible()) {
            *target = w;
            *seen = true;
        } else {
            return;
        }
        answer(target->data());
    });
    timer->start();
    // Never left running into the next test.
    QTimer::singleShot(20000, timer, [timer] {
        timer->stop();
        timer->deleteLater();
    });
    return seen;
}

// The next message window: its text, closed with its close button.
inline std::shared_ptr<QString> CloseNextMessage() {
    auto text = std::make_shared<QString>();
    AnswerNextModal<quorvel::TfrmZarnMsg>([text](quorvel::TfrmZarnMsg* form) {
        *text = form->lblTitle->text();
        form->reject();
    });
    return text;
}

} // namespace mainwindow_test
