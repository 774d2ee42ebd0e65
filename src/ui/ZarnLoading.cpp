/*
 * Shows a fixed-size splash window with the application icon and a large word while the program
 * starts. ShowLoadingWindow creates at most one window through the guarded frmLoading pointer,
 * paints it at once and pumps events. FreeLoadingWindow clears the pointer, hides the window and
 * defers its deletion. A bevelled panel draws the frame, and layout margins keep the content
 * inside it.
 */
#include "ui/ZarnLoading.h"

#include "platform/ShadowLabel.h"
#include "texts/ZarnLanguage.h"
#include "ui/ZarnCursor.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QScreen>

namespace quorvel {

// Nulls itself when the window is deleted; ShowLoadingWindow uses it to avoid opening a second
// window.
QPointer<TfrmLoading> frmLoading;

namespace {

constexpr int kClientWidth = 345;
constexpr int kClientHeight = 108;
// The width, in pixels, of the border between the two bevels. It is shared by the paint inset and
// the layout margins.
constexpr int kPanelBorder = 10;
constexpr int kIconSize = 64;

// A panel with the classic raised outer bevel, a border and a lowered inner bevel.
class BevelledPanel : public QWidget {
public:
    BevelledPanel(QWidget* parent, bool innerLowered)
        : QWidget(parent), innerLowered_(innerLowered) {
        setAutoFillBackground(true);
    }

protected:
    // With innerLowered_ false, only the filled background shows. On the 345 by 108 panel, the
    // inner frame runs from 11 to 333 across and from 11 to 96 down.
    void paintEvent(QPaintEvent*) override {
        if (!innerLowered_) return;
        QPainter painter(this);
        const QColor light = Qt::white, dark = QColor(0x80, 0x80, 0x80);
        auto frame = [&](QRect r, const QColor& topLeft, const QColor& bottomRight) {
            painter.setPen(topLeft);
            painter.drawLine(r.topLeft(), r.topRight());
            painter.drawLine(r.topLeft(), r.bottomLeft());
            painter.setPen(bottomRight);
            painter.drawLine(r.bottomLeft(), r.bottomRight());
            painter.drawLine(r.topRight(), r.bottomRight());
        };
        const QRect outer = rect();
        frame(outer, light, dark);
        const int inset = 1 + kPanelBorder;
        frame(outer.adjusted(inset, inset, -inset, -inset), dark, light);
    }

private:
    bool innerLowered_;
};

void SetBackground(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

} // namespace

TfrmLoading::TfrmLoading(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFixedSize(kClientWidth, kClientHeight);
    QFont formFont(QStringLiteral("MS Sans Serif"));
    formFont.setPixelSize(11);
    setFont(formFont);

    auto* formLayout = new QHBoxLayout(this);
    formLayout->setContentsMargins(0, 0, 0, 0);
    pnlGeneralPanel = new BevelledPanel(this, true);
    pnlGeneralPanel->setObjectName(QStringLiteral("pnlGeneralPanel"));
    SetBackground(pnlGeneralPanel, QColor(0x80, 0x80, 0x00)); // olive
    formLayout->addWidget(pnlGeneralPanel);

    auto* panelLayout = new QHBoxLayout(pnlGeneralPanel);
    // Outer bevel, border, inner bevel.
    const int inset = 1 + kPanelBorder + 1;
    // The 12-pixel margins keep the white panel just inside the inner bevel line, which sits at
    // pixel 11.
    panelLayout->setContentsMargins(inset, inset, inset, inset);
    pnlGeneralWork = new QWidget(pnlGeneralPanel);
    pnlGeneralWork->setObjectName(QStringLiteral("pnlGeneralWork"));
    SetBackground(pnlGeneralWork, Qt::white);
    panelLayout->addWidget(pnlGeneralWork);

    imgIcon = new QLabel(pnlGeneralWork);
    imgIcon->setObjectName(QStringLiteral("imgIcon"));
    // Placed by hand and kept out of workLayout. The work panel is 321 pixels wide; after its
    // margins, 301 remain, so the 231-pixel label leaves 70 pixels of stretch on the left for the
    // 64-pixel icon at x 10.
    imgIcon->setGeometry(10, 10, kIconSize, kIconSize);
    imgIcon->setAlignment(Qt::AlignCenter);

    auto* workLayout = new QHBoxLayout(pnlGeneralWork);
    workLayout->setContentsMargins(kPanelBorder, kPanelBorder, kPanelBorder, kPanelBorder);
    workLayout->addStretch(1);
    lblLoading = new ShadowLabel(QString(), pnlGeneralWork);
    lblLoading->setObjectName(QStringLiteral("lblLoading"));
    lblLoading->setFixedWidth(231);
    lblLoading->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    lblLoading->setShadowColor(Qt::yellow);
    lblLoading->setShadowSize(2);
    lblLoading->setShadowPosition(ShadowLabel::ShadowPosition::UpperRight);
    lblLoading->setFontColor(Qt::red);
    QFont loadingFont(QStringLiteral("Times New Roman"));
    loadingFont.setBold(true);
    // The settings have not been read yet at the usual start, so this is English;
    // the Russian word is longer and needs the smaller size.
    if (LanguageIndex == 1) {
        lblLoading->setText(QStringLiteral("Загрузка  "));
        loadingFont.setPixelSize(48); // 36 points at 96 dots an inch
    } else {
        lblLoading->setText(QStringLiteral("Loading"));
        loadingFont.setPixelSize(64);
    }
    lblLoading->setFont(loadingFont);
    workLayout->addWidget(lblLoading);

    FormCreate();
}

void TfrmLoading::FormCreate() {
    // Centred on the whole screen (not the work area), before it is first shown.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // Uses the fixed size: on a screen 1920 pixels wide, x is (1920 − 345) / 2 = 787.
        move(area.left() + (area.width() - width()) / 2,
             area.top() + (area.height() - height()) / 2);
    }
    SetSlotCursor(this, crWait3D);
    SetSlotCursor(pnlGeneralPanel, crWait3D);
    SetSlotCursor(pnlGeneralWork, crWait3D);
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull()) {
        // Scaled so that its height is the image's, keeping its proportions.
        const QSize available = icon.actualSize(QSize(1024, 1024));
        QSize target(kIconSize, kIconSize);
        // A 48 by 32 icon gives a target of 96 by 64; a zero height keeps the 64 by 64 square.
        if (available.height() > 0)
            target.setWidth(available.width() * kIconSize / available.height());
        imgIcon->setPixmap(
            icon.pixmap(available).scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
}

void ShowLoadingWindow() {
    // Returns at once when a splash is already up; otherwise it paints and pumps events so the
    // window appears before startup work blocks the thread.
    if (frmLoading) return;
    frmLoading = new TfrmLoading();
    frmLoading->show();
    frmLoading->repaint();
    QCoreApplication::processEvents();
}

void FreeLoadingWindow() {
    TfrmLoading* splash = frmLoading.data();
    if (!splash) return;
    // The pointer is cleared first, so a ShowLoadingWindow call while deletion is pending creates
    // a fresh window.
    frmLoading = nullptr;
    splash->hide();
    // Activation events may still be on their way to it.
    splash->deleteLater();
}

} // namespace quorvel
