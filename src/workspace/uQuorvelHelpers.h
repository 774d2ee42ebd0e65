#pragma once
// Small helpers the main window's files share: catalogue texts as QString,
// fonts and colours by the names the windows use, bare layouts.

#include <QBoxLayout>
#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>
#include <QWidget>

#include <string_view>

#include "platform/ProgramLook.h"
#include "texts/ZarnLanguage.h"
#include "ui/ZarnFormProgress.h"

namespace quorvel::mainwindow {

// Catalogue texts are UTF-8 with "\r" as their line break.
inline QString Text(std::string_view text) {
    QString result = Utf8(text);
    result.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return result;
}

inline QString Text(const t_RPL& row) {
    return Text(TrView(row));
}

inline QString RowAt(const t_RPL& row, int language) {
    return Text(row.text[language]);
}

inline QHBoxLayout* Row(QWidget* parent) {
    auto* layout = new QHBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

inline QVBoxLayout* Column(QWidget* parent) {
    auto* layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// Colours by the names the windows use.
inline const QColor clNavy{0x00, 0x00, 0x80};
inline const QColor clTeal{0x00, 0x80, 0x80};
inline const QColor clOlive{0x80, 0x80, 0x00};
inline const QColor clPurple{0x80, 0x00, 0x80};
inline const QColor clSilver{0xc0, 0xc0, 0xc0};
inline const QColor clAqua{0x00, 0xff, 0xff};

} // namespace quorvel::mainwindow
