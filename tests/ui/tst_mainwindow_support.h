#pragma once
// What the main window's test files share: the window opened and activated,
// catalogue rows as QString, and answering the modal windows it opens.

#include "texts/ZarnLanguage.h"
#include "ui/ZarnMessages.h"
#include "workspace/uQuorvel.h"

#include <QApplication>
#include <QLabel>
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
    if (!QTest::qWaitForWindowActive(window.get()))
        return nullptr;
    return window;
}

// Waits (in the background) for the next modal window of type W and hands it
// to `answer`, which must close it. The returned flag tells whether one came.
template <class W> std::shared_ptr<bool> AnswerNextModal(std::function<void(W*)> answer) {
    auto seen = std::make_shared<bool>(false);
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, seen, answer] {
        if (auto* w = qobject_cast<W*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            *seen = true;
            answer(w);
        }
    });
    timer->start();
    // Never left running into the next test.
    QTimer::singleShot(20000, timer, [timer] { timer->stop(); timer->deleteLater(); });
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
