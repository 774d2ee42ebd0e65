#pragma once
// What the main window's test files share: the window opened and activated,
// catalogue rows as QString, and answering the message windows it opens.

#include "texts/ZarnLanguage.h"
#include "ui/ZarnMessages.h"
#include "workspace/uQuorvel.h"

#include "UiTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace mainwindow_test {

inline QString Row(const quorvel::t_RPL& row, int language) {
    const std::string_view text = row.text[language];
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The settings kept in `dir`, and the program named as start-up names it.
inline void UseSettingsIn(const QTemporaryDir& dir) {
    quorvel::SettingsFileName =
        QDir(dir.path()).filePath(QStringLiteral("quorvel.ini")).toStdString();
    quorvel::ProgramName = "Quorvel";
}

inline std::unique_ptr<quorvel::TfrmQuorvel> OpenWindow() {
    auto window = std::make_unique<quorvel::TfrmQuorvel>();
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window.get())) return nullptr;
    return window;
}

// The next modal window of type W handed to `answer`, which must close it.
template <class W> std::shared_ptr<bool> AnswerNextModal(std::function<void(W*)> answer) {
    return uitest::WhenModal<W>(answer, true);
}

// The next message window: its text, closed with its close button.
inline std::shared_ptr<QString> CloseNextMessage(const QString& screenshot = {}) {
    auto text = std::make_shared<QString>();
    AnswerNextModal<quorvel::TfrmZarnMsg>([text, screenshot](quorvel::TfrmZarnMsg* form) {
        *text = form->lblTitle->text();
        if (!screenshot.isEmpty()) uitest::Shoot(form, screenshot);
        form->reject();
    });
    return text;
}

} // namespace mainwindow_test
