/*
 * Shows the program's modal message dialog, whose look comes from a kind number that picks a row
 * of a table setting the sound, button captions, title colour and size, and stock icon. ShowMsg
 * and ShowMsgAt store the area the dialog centres on in a file-wide variable, then RunMessage
 * builds a dialog on the stack, calls Prepare and runs it modally. On its first show after Prepare
 * the dialog sizes the text to the work area, anchors the buttons, centres itself and sets the
 * starting focus. The answer is true when the dialog ends through the Yes button.
 * InstallMessageWindow routes the program's message handler here.
 */
#include "ui/ZarnMessages.h"
#include "platform/ProgramLook.h"

#include "platform/Environment.h"
#include "platform/GradientCaption.h"
#include "platform/Shell.h"
#include "platform/Sound.h"
#include "platform/WindowFrame.h"
#include "texts/UnitTexts.h"
#include "texts/ZarnLanguage.h"
#include "ui/ZarnBitBtn.h"
#include "ui/ZarnCursor.h"
#include "ui/ZarnResources.h"
#include "util/Placement.h"
#include "util/ProcessValues.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QStyle>
#include <QVBoxLayout>

namespace quorvel {

namespace {

enum class Sound { None, Exclamation, Asterisk, Wave };
enum class Icon { None, Information, Error, Warning, Question };

// One row of the look table: a null ok hides the Yes button, close always names the other button,
// and an invalid title colour leaves the title's colour and font as they are.
struct KindLook {
    Sound sound;
    const t_RPL* ok; // nullptr: btnOk hidden
    const t_RPL* close;
    QColor titleColor; // invalid: no title change
    int titlePoints;
    Icon icon;
};

// Indexed by the kind number 0..7; Prepare ignores any other number. ConfirmExit uses row 4, the
// only row with the wave sound.
const KindLook Kinds[8] = {
    {Sound::Exclamation, nullptr, &sClose, QColor(), 0, Icon::Information},
    {Sound::Exclamation, nullptr, &sClose, QColor(), 0, Icon::Error},
    {Sound::Asterisk, &sYes, &sCancel, QColor(), 0, Icon::Warning},
    {Sound::Asterisk, &sYes, &sNo, QColor(), 0, Icon::Question},
    {Sound::Wave, &sYes, &sCancel, QColor(0x80, 0x00, 0x80), 14, Icon::Question},
    {Sound::Asterisk, nullptr, &sClose, QColor(0xff, 0x00, 0x00), 24, Icon::Warning},
    {Sound::Asterisk, &sYes, &sNo, QColor(0xff, 0x00, 0xff), 14, Icon::Question},
    {Sound::Asterisk, nullptr, &sClose, QColor(0xff, 0x00, 0xff), 14, Icon::Warning},
};

// Written by ShowMsg or ShowMsgAt just before each dialog runs and read by FormActivate to place
// it.
OwnerPlacement ownerArea;
// A tag for the sound the last Prepare played; empty for no sound or a kind outside the table.
QString lastSound;

QString Q(const t_RPL& row) {
    // Looks the row up through Tr and reads the resulting std::string as UTF-8.
    return QString::fromStdString(Tr(row));
}

// Catalogue texts break lines with CR LF (or a lone CR); the label wants LF.
QString LabelText(QString text) {
    // CR LF is replaced first so it becomes one LF rather than two.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

void MakeSound(Sound sound) {
    switch (sound) {
    case Sound::Exclamation:
        lastSound = QStringLiteral("system:2");
        PlaySystemSound(2);
        break;
    case Sound::Asterisk:
        lastSound = QStringLiteral("system:1");
        PlaySystemSound(1);
        break;
    case Sound::Wave:
        // The wave case makes sure the resources are loaded before playing from them.
        lastSound = QStringLiteral("wave:ZarnIncorrec");
        EnsureResources();
        PlayResourceSound(QStringLiteral("ZarnIncorrec"));
        break;
    case Sound::None:
        lastSound.clear();
        break;
    }
}

QPixmap StockIcon(Icon icon) {
    QStyle::StandardPixmap which;
    switch (icon) {
    case Icon::Information:
        which = QStyle::SP_MessageBoxInformation;
        break;
    case Icon::Error:
        which = QStyle::SP_MessageBoxCritical;
        break;
    case Icon::Warning:
        which = QStyle::SP_MessageBoxWarning;
        break;
    case Icon::Question:
        which = QStyle::SP_MessageBoxQuestion;
        break;
    // Icon::None gives a null pixmap, which clears the icon label.
    default:
        return {};
    }
    // 32 x 32 from the application style, the size of imgIcon.
    return QApplication::style()->standardIcon(which).pixmap(32, 32);
}

bool RunMessage(const QString& text, int kind, bool stayOnTop, MsgKeys keys = MsgKeys::StartOnYes) {
    TfrmZarnMsg form;
    // The flag is set before Prepare and exec so that it is in place when the window is first
    // shown.
    if (stayOnTop) form.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    form.Prepare(text, kind, keys);
    form.exec();
    return form.result();
}

} // namespace

QString LastMessageSound() {
    return lastSound;
}

QString WrapToWidth(const QString& text, const QFontMetrics& metrics, int maxWidth) {
    QStringList out;
    // A line that fits is kept whole, and an empty line always fits; a longer one is cut greedily
    // and each cut is moved back to just after the last slash or blank in the piece.
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (metrics.horizontalAdvance(line) <= maxWidth) {
            out << line;
            continue;
        }
        qsizetype start = 0;
        while (start < line.size()) {
            // The longest piece from `start` that fits, at least one character.
            qsizetype end = start + 1;
            // end grows while the piece from start to end inclusive fits; e.g. with room for seven
            // characters, "aaa bbb ccc" first reaches end = 7, is moved back after the blank, and
            // gives "aaa " and "bbb ccc".
            while (end < line.size() &&
                   metrics.horizontalAdvance(line.mid(start, end + 1 - start)) <= maxWidth)
                ++end;
            if (end < line.size()) {
                // i stays above start + 1, so a piece keeps at least one character, and the slash
                // or blank stays at the end of the earlier piece.
                for (qsizetype i = end; i > start + 1; --i) {
                    const QChar before = line.at(i - 1);
                    if (before == QLatin1Char('/') || before == QLatin1Char(' ')) {
                        end = i;
                        break;
                    }
                }
            }
            out << line.mid(start, end - start);
            start = end;
        }
    }
    return out.join(QLatin1Char('\n'));
}

// Widgets sit at fixed coordinates inside pnlGeneralPanel; FormActivate later sizes the dialog
// around the title label and moves pnlButton to the bottom right.
TfrmZarnMsg::TfrmZarnMsg(QWidget* parent) : QDialog(parent) {
    setFont(PixelFont(QStringLiteral("MS Sans Serif"), 11));
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);

    auto* frame = new WindowFrame(this, WindowFrame::Border::Single, WindowFrame::SystemMenu);
    frame->caption()->setStartColor(ActiveCaptionColor());
    frame->caption()->setFontColor(Qt::yellow);
    frame->caption()->setFont(PixelFont(QStringLiteral("Times New Roman"), 19, true));
    frame->relayout();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pnlGeneralPanel = new QWidget(this);
    layout->addWidget(pnlGeneralPanel);

    imgIcon = new QLabel(pnlGeneralPanel);
    imgIcon->setGeometry(8, 8, 32, 32);
    lblTitle = new QLabel(pnlGeneralPanel);
    // Plain text, so a message is never read as markup.
    lblTitle->setTextFormat(Qt::PlainText);
    lblTitle->move(48, 10);
    lblTitle->setFont(PixelFont(QStringLiteral("Times New Roman"), 16));
    QPalette title = lblTitle->palette();
    title.setColor(QPalette::WindowText, Qt::blue);
    lblTitle->setPalette(title);

    pnlButton = new QWidget(pnlGeneralPanel);
    pnlButton->resize(175, 30);
    btnOk = new TZarnBitBtn(pnlButton);
    btnOk->setGeometry(0, 0, 75, 25);
    btnOk->setText(QStringLiteral("Yes"));
    btnOk->setFont(PixelFont(QStringLiteral("MS Sans Serif"), 13));
    btnOk->setFontColor(QColor(0x00, 0x80, 0x00));
    btnOk->setFontColorMove(QColor(0x00, 0x80, 0x80));
    btnOk->setFocusPolicy(Qt::StrongFocus);
    // The focused button is the one Return presses.
    btnOk->setAutoDefault(true);
    // Both buttons are filtered so that eventFilter can turn arrow keys into focus moves.
    btnOk->installEventFilter(this);
    // Yes goes through btnOkClick so result_ is set; Close only rejects.
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    btnClose = new TZarnBitBtn(pnlButton);
    btnClose->setGeometry(80, 0, 90, 25);
    btnClose->setText(QStringLiteral("Cancel"));
    btnClose->setFont(PixelFont(QStringLiteral("MS Sans Serif"), 11));
    btnClose->setFontColor(Qt::red);
    btnClose->setFontColorMove(QColor(0xff, 0x00, 0xff));
    btnClose->setFocusPolicy(Qt::StrongFocus);
    btnClose->setAutoDefault(true);
    btnClose->installEventFilter(this);
    setTabOrder(btnOk, btnClose);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    FormCreate();
}

void TfrmZarnMsg::FormCreate() {
    // FormActivate never makes the window smaller than this, however short the text.
    setMinimumSize(218, 114);
    setWindowIcon(ApplicationIcon());
    TrimSystemMenu(this, false, AboutCommand);
    SetSlotCursor(this, crArrow3D);
    SetSlotCursor(pnlGeneralPanel, crArrow3D);
    SetSlotCursor(btnOk, crHand3D);
    SetSlotCursor(btnClose, crHand3D);
    btnOk->setIcon(ButtonGlyphIcon(9));
    btnOk->setIconSize(QSize(18, 18));
    btnClose->setIcon(ButtonGlyphIcon(0));
    btnClose->setIconSize(QSize(18, 18));
}

void TfrmZarnMsg::Prepare(const QString& text, int kind, MsgKeys keys) {
    result_ = false;
    QPixmap icon;
    // A kind outside 0..7 keeps the captions set so far, shows no icon and plays no sound.
    if (kind >= 0 && kind < 8) {
        const KindLook& k = Kinds[kind];
        MakeSound(k.sound);
        btnOk->setVisible(k.ok != nullptr);
        if (k.ok) btnOk->setText(Q(*k.ok));
        btnClose->setText(Q(*k.close));
        // A title colour row also forces a bold font at the row's point size.
        if (k.titleColor.isValid()) {
            QPalette p = lblTitle->palette();
            p.setColor(QPalette::WindowText, k.titleColor);
            lblTitle->setPalette(p);
            QFont f = lblTitle->font();
            f.setPointSize(k.titlePoints);
            f.setBold(true);
            lblTitle->setFont(f);
        }
        icon = StockIcon(k.icon);
    } else {
        lastSound.clear();
    }
    lblTitle->setText(LabelText(text));
    imgIcon->setPixmap(icon);
    // The next show redoes the sizing and placement for the new text.
    activated_ = false;

    // With Yes hidden the focus must start on the only button; isVisibleTo answers even before the
    // dialog is shown.
    keys_ = btnOk->isVisibleTo(this) ? keys : MsgKeys::StartOnSecond;
    // Padding that lines the text up on screen means nothing read aloud.
    const QString spoken = lblTitle->text().simplified();
    lblTitle->setAccessibleName(spoken);
    setAccessibleDescription(spoken);
}

void TfrmZarnMsg::showEvent(QShowEvent* event) {
    // Runs on every show, but FormActivate does its work only once per Prepare.
    QDialog::showEvent(event);
    FormActivate();
}

void TfrmZarnMsg::FormActivate() {
    if (activated_) return;
    activated_ = true;
    lblTitle->adjustSize();
    // A text wider than the work area wraps, and one taller is cut, so that the
    // window and its buttons stay on the screen; a text that fits keeps one line.
    const QRect work = WorkAreaRect();
    // The room beside the label: its left offset, an 8-pixel right margin and four frame edges,
    // e.g. 48 + 8 + 4 × 2 = 64 with 2-pixel edges; the height adds the label's top, 40 for the
    // buttons, the caption and four edges.
    const int extraWidth = lblTitle->x() + 8 + 4 * EdgeWidth();
    const int extraHeight = lblTitle->y() + 40 + CaptionHeight() + 4 * EdgeHeight();
    // Wrapping is tried only after the one-line layout is too wide for the work area.
    if (lblTitle->width() + extraWidth > work.width()) {
        lblTitle->setText(
            WrapToWidth(lblTitle->text(), lblTitle->fontMetrics(), work.width() - extraWidth));
        lblTitle->adjustSize();
    }
    if (lblTitle->height() + extraHeight > work.height())
        lblTitle->resize(lblTitle->width(), qMax(0, work.height() - extraHeight));
    const int height = lblTitle->height() + extraHeight;
    const int width = lblTitle->width() + extraWidth;
    resize(qMax(width, minimumWidth()), qMax(height, minimumHeight()));
    pnlGeneralPanel->updateGeometry();
    // The layout is activated so pnlGeneralPanel has its new size before the button panel is
    // anchored 175 by 30 from its bottom right.
    if (layout()) layout()->activate();
    pnlButton->move(pnlGeneralPanel->width() - 175, pnlGeneralPanel->height() - 30);
    // Centres the dialog over ownerArea, which ShowMsg leaves with a height of 0.
    move(CenterOverOwnerArea(ownerArea, size()));
    if (WindowFrame* frame = WindowFrame::of(this))
        frame->caption()->setCaption(QString::fromStdString(ProgramName));
    setWindowTitle(QString::fromStdString(ProgramName));
    (keys_ == MsgKeys::StartOnYes ? btnOk : btnClose)->setFocus(Qt::OtherFocusReason);
}

bool TfrmZarnMsg::eventFilter(QObject* watched, QEvent* event) {
    // With two buttons every arrow key moves the focus to the other one.
    if (event->type() == QEvent::KeyPress && (watched == btnOk || watched == btnClose) &&
        btnOk->isVisibleTo(this)) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
            (watched == btnOk ? btnClose : btnOk)->setFocus(Qt::TabFocusReason);
            // Returning true consumes the key so the button does not act on it as well.
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmZarnMsg::btnOkClick() {
    result_ = true;
    accept();
}

void TfrmZarnMsg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    // F1 opens the about box and leaves the dialog open.
    if (event->key() == Qt::Key_F1) {
        CallAboutProc();
        return;
    }
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // With only Close shown, Return answers Close wherever the focus is.
    if (enter && !btnOk->isVisibleTo(this)) {
        reject(); // Close is the only answer
        return;
    }
    // With both buttons, QDialog presses the focused auto-default button on Return.
    QDialog::keyPressEvent(event);
}

bool ShowMsg(const QString& text, int kind, bool stayOnTop) {
    // A fresh placement, so nothing from an earlier ShowMsgAt carries over.
    ownerArea = OwnerPlacement{};
    ownerArea.Height = 0; // no owner: centred on the work area
    return RunMessage(text, kind, stayOnTop);
}

bool ShowMsgAt(const OwnerPlacement& owner, const QString& text, int kind, bool stayOnTop,
               MsgKeys keys) {
    ownerArea = owner;
    return RunMessage(text, kind, stayOnTop, keys);
}

bool ConfirmExit(const OwnerPlacement& owner) {
    // Kind 4: the wave sound, Yes and Cancel, and a bold 14-point title; true means Yes.
    return ShowMsgAt(owner, Q(sConfirmExit), 4, false);
}

void InstallMessageWindow() {
    // Every message sent to the handler is shown through ShowMsg, centred on the work area.
    SetMessageHandler([](const QString& text, int kind, bool stayOnTop) {
        return ShowMsg(text, kind, stayOnTop);
    });
}

} // namespace quorvel
