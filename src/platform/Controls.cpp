#include "platform/Controls.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QStyle>
#include <QStyleOption>
#include <QToolButton>

#include <cmath>

#include "platform/ProgramLook.h"

namespace quorvel {

void RightJustifyMenuItem(QMenuBar* menuBar, QAction* item, bool on) {
    if (!on || !menuBar || !item) return;
    auto* corner = qobject_cast<QMenuBar*>(menuBar->cornerWidget(Qt::TopRightCorner));
    if (!corner) {
        corner = new QMenuBar(menuBar);
        corner->setObjectName(QStringLiteral("RightJustifiedItems"));
        corner->setNativeMenuBar(false);
        menuBar->setCornerWidget(corner, Qt::TopRightCorner);
    }
    menuBar->removeAction(item);
    corner->addAction(item);
    corner->setVisible(true);
}

QPixmap SizeGripPixmap(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QStyleOptionSizeGrip option;
    option.rect = pixmap.rect();
    option.corner = Qt::BottomRightCorner;
    option.palette = QApplication::palette();
    option.state = QStyle::State_Enabled;
    QApplication::style()->drawControl(QStyle::CE_SizeGrip, &option, &painter);
    return pixmap;
}

bool LoadSystemBitmap(QLabel* image, int index) {
    if (!image || index != SizeGripBitmap) return false;
    image->setPixmap(SizeGripPixmap(16));
    return true;
}

void DrawIconScaled(const QPixmap& icon, QLabel* image, bool transparent) {
    if (!image || icon.isNull() || icon.height() == 0) return;
    const float ratio = static_cast<float>(image->height()) / static_cast<float>(icon.height());
    const int w = static_cast<int>(std::nearbyint(static_cast<float>(icon.width()) * ratio));
    const int h = static_cast<int>(std::nearbyint(static_cast<float>(icon.height()) * ratio));
    QPixmap canvas(image->size());
    canvas.fill(transparent ? QColor(Qt::transparent) : QColor(Qt::white));
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!transparent) painter.fillRect(QRect(0, 0, w, h), Qt::white);
    painter.drawPixmap(QRect(0, 0, w, h), icon);
    painter.end();
    image->setPixmap(canvas);
}

void CloneSpeedButton(QToolButton* destination, QToolButton* source, const QString& caption,
                      const QString& hint) {
    destination->setCursor(Qt::PointingHandCursor);
    destination->setEnabled(source->isEnabled());
    destination->setAutoRaise(source->autoRaise());
    destination->setFont(source->font());
    destination->setToolButtonStyle(source->toolButtonStyle());
    destination->setIconSize(source->iconSize());
    destination->setContentsMargins(source->contentsMargins());
    destination->setAttribute(Qt::WA_TranslucentBackground,
                              source->testAttribute(Qt::WA_TranslucentBackground));
    destination->setVisible(source->isVisibleTo(source->parentWidget()));
    if (QAction* action = source->defaultAction())
        QObject::connect(destination, &QToolButton::clicked, action, &QAction::trigger);
    else
        QObject::connect(destination, &QToolButton::clicked, source, &QToolButton::click);
    destination->setText(caption);
    SetHint(destination, hint);
    destination->setIcon(source->icon());
}

void SetProgressBarColors(QProgressBar* bar, const QColor& barColor, const QColor& background) {
    QPalette p = bar->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Highlight, barColor);
        p.setColor(group, QPalette::Base, background);
        p.setColor(group, QPalette::Window, background);
    }
    bar->setPalette(p);
    bar->setAutoFillBackground(true);
}

QString ButtonGlyphName(int kind) {
    static const char* const names[] = {"BBABORT",  "BBALL", "BBCANCEL", "BBCLOSE", "BBHELP",
                                        "BBIGNORE", "BBNO",  "BBOK",     "BBRETRY", "BBYES"};
    if (kind < 0 || kind >= static_cast<int>(std::size(names))) return {};
    return QString::fromLatin1(names[kind]);
}

QPixmap LoadButtonGlyph(int kind) {
    const QString name = ButtonGlyphName(kind);
    if (name.isEmpty()) return {};
    return QPixmap(QStringLiteral(":/glyphs/") + name + QStringLiteral(".png"));
}

} // namespace quorvel
