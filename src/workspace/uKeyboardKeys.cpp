#include "workspace/uKeyboardKeys.h"

#include "platform/Environment.h"
#include "platform/GradientCaption.h"
#include "platform/ProgramLook.h"
#include "platform/WindowFrame.h"
#include "texts/JpegLosslessTexts.h"
#include "texts/MainWindowTexts.h"
#include "texts/UnitTexts.h"
#include "texts/ZarnLanguage.h"
#include "ui/ZarnBitBtn.h"
#include "ui/ZarnCursor.h"
#include "ui/ZarnResources.h"
#include "util/ProcessValues.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QSizeGrip>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace quorvel {

namespace {

constexpr int DesignHeight = 242;
constexpr int EnglishWidth = 483;
constexpr int RussianWidth = 599; // the Russian texts are longer
constexpr int MinimumHeight = 121;
constexpr int KeyColumnWidth = 85;
constexpr int MinimumColumnWidth = 22;
const QColor InfoBackground(0xFF, 0xFF, 0xE1); // the system's tooltip background
const QColor Maroon(0x80, 0x00, 0x00);

QWidget* Panel(QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setAutoFillBackground(false);
    return w;
}

// An action text as a row shows it: blanks trimmed, the first letter upper
// case. Trimmed first, so that a text starting with a blank is still
// capitalised.
QString ActionText(const QString& text) {
    return Utf8(UpperFirst(text.trimmed().toStdString()));
}
QString ActionText(const t_RPL& row) {
    return ActionText(Utf8(TrView(row)));
}

} // namespace

TfrmKeys::TfrmKeys(const OwnerPlacement& owner, const KeysHints& hints, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frmKeys"));
    setFont(PixelFont("MS Sans Serif", 11));
    SetTextColor(this, Qt::black);

    frame_ = new WindowFrame(this, WindowFrame::Border::Sizeable, WindowFrame::SystemMenu);
    frame_->caption()->setStartColor(ActiveCaptionColor());
    frame_->caption()->setFont(PixelFont("Times New Roman", 19, true));
    frame_->caption()->setFontColor(QColor(0x00, 0xFF, 0x00));
    frame_->relayout();

    auto* form = new QVBoxLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(0);

    pnlGeneralPanel = Panel(this);
    pnlGeneralPanel->setObjectName(QStringLiteral("pnlGeneralPanel"));
    form->addWidget(pnlGeneralPanel, 1);
    auto* general = new QVBoxLayout(pnlGeneralPanel);
    general->setContentsMargins(5, 5, 5, 5);
    general->setSpacing(0);

    ListView = new QTreeWidget(pnlGeneralPanel);
    ListView->setObjectName(QStringLiteral("ListView"));
    ListView->setColumnCount(2);
    ListView->setRootIsDecorated(false);
    ListView->setItemsExpandable(false);
    ListView->setIndentation(0);
    ListView->setUniformRowHeights(true);
    ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView->setAllColumnsShowFocus(true);
    ListView->setFocusPolicy(Qt::ClickFocus); // not a tab stop
    ListView->setFont(PixelFont("MS Sans Serif", 13));
    QPalette listPalette = ListView->palette();
    listPalette.setColor(QPalette::Base, InfoBackground);
    listPalette.setColor(QPalette::Text, Qt::black);
    ListView->setPalette(listPalette);
    QHeaderView* header = ListView->header();
    header->setMinimumSectionSize(MinimumColumnWidth);
    header->setStretchLastSection(true);
    header->setSectionsMovable(false);
    header->resizeSection(0, KeyColumnWidth);
    general->addWidget(ListView);

    pnlButtons = Panel(this);
    pnlButtons->setObjectName(QStringLiteral("pnlButtons"));
    pnlButtons->setFixedHeight(32);
    form->addWidget(pnlButtons);
    auto* buttons = new QHBoxLayout(pnlButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);

    Label_Key = new QLabel(pnlButtons);
    // Tahoma Bold where it is visibly bold, else a bold that is.
    Label_Key->setFont(VisiblyBoldFont(QStringLiteral("Tahoma"), 13));
    SetTextColor(Label_Key, Maroon);
    Label_Key->hide();
    Label_Action = new QLabel(pnlButtons);
    Label_Action->setFont(PixelFont("MS Sans Serif", 13));
    SetTextColor(Label_Action, Qt::blue);
    Label_Action->hide();

    buttons->addStretch(1);
    pnlButton = Panel(pnlButtons);
    pnlButton->setObjectName(QStringLiteral("pnlButton"));
    pnlButton->setFixedWidth(85);
    buttons->addWidget(pnlButton);
    // Under the button where they overlap, so the grip stays in the corner
    // whatever the button's width.
    imgResize = new QSizeGrip(pnlButton);
    imgResize->setGeometry(69, 16, 16, 16);
    btnClose = new TZarnBitBtn(pnlButton);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setGeometry(0, 0, 80, 25);
    btnClose->setFont(PixelFont("MS Sans Serif", 11));
    btnClose->setFontColor(Qt::red);
    btnClose->setFontColorMove(QColor(0xFF, 0x00, 0xFF));
    btnClose->setFocusPolicy(Qt::ClickFocus);
    btnClose->setAutoDefault(false);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    ListView->installEventFilter(this);

    FormCreate(owner, hints);
}

TfrmKeys::~TfrmKeys() = default;

void TfrmKeys::FormCreate(const OwnerPlacement& owner, const KeysHints& hints) {
    int width = LanguageIndex == 1 ? RussianWidth : EnglishWidth;
    int height = DesignHeight;
    if (BorderAllowance > 0) {
        height += BorderAllowance;
        width += BorderAllowance;
    }
    resize(width, height);
    move(CenterOverOwnerArea(owner, size()));
    setMinimumHeight(MinimumHeight);

    for (QWidget* w : {static_cast<QWidget*>(this), pnlGeneralPanel,
                       static_cast<QWidget*>(ListView), ListView->viewport()})
        SetSlotCursor(w, crArrow3D);
    ListView->setHeaderLabels({Utf8(TrView(sKey)), Utf8(TrView(sAction))});
    ListView->setAccessibleName(Utf8(TrView(sAvailableKeyboardShortcuts)));
    SetSlotCursor(pnlButtons, crArrow3D);
    SetSlotCursor(pnlButton, crArrow3D);

    SetSlotCursor(btnClose, crHand3D);
    btnClose->setText(Utf8(TrView(sCloseCaption)));
    SetHint(btnClose, Utf8(TrView(sHintClickHereToClose)));
    btnClose->setIcon(ButtonGlyphIcon(0)); // "BBABORT"

    lvAdd(QStringLiteral("Alt+Enter"), ActionText(sDisplayFileProperties));
    lvAdd(QStringLiteral("Alt+F4"), ActionText(sExitDescr));
    lvAdd(QStringLiteral("F6"), ActionText(sSwitchSavingOptionsDescr));
    lvAdd(QString(), QString());
    lvAdd(QStringLiteral("Ctrl+A"), ActionText(sSelectWholeImageDescr));
    lvAdd(QStringLiteral("Ctrl+B"), ActionText(sSelectionBoundsDescr));
    lvAdd(QStringLiteral("Ctrl+C"), ActionText(sCopySelectedAreaToClipboard));
    lvAdd(QStringLiteral("Ctrl+J"), ActionText(sAlignJpegBlocksDescr));
    lvAdd(QStringLiteral("Ctrl+M"), ActionText(sMagnifierDescr));
    lvAdd(QStringLiteral("Ctrl+Plus, Ctrl+Minus"), ActionText(sMagnifierZoomDescr));
    lvAdd(QStringLiteral("Ctrl+Shift+A"), ActionText(sSelectPreviousBoundsDescr));
    lvAdd(QStringLiteral("Ctrl+Shift+C"), ActionText(sCopyBoundsDescr));
    lvAdd(QStringLiteral("Ctrl+O"), ActionText(sOpenSourceGraphicsFile));
    lvAdd(QStringLiteral("Ctrl+S"), ActionText(sSaveSelectedAreaDescr));
    lvAdd(QStringLiteral("Ctrl+V"), ActionText(sPasteAsNewPictureDescr));
    lvAdd(QStringLiteral("Ctrl+W"), ActionText(sBrowsingDescr));
    lvAdd(QString(), QString());
    lvAdd(QStringLiteral("+, ="), ActionText(sZoomInDescr));
    lvAdd(QStringLiteral("-"), ActionText(sZoomOutDescr));
    lvAdd(QStringLiteral("0"), ActionText(sZoomFitDescr));
    lvAdd(QStringLiteral("1"), ActionText(sZoomActualDescr));
    lvAdd(QStringLiteral("Ctrl+Wheel"), ActionText(sZoomWheelDescr));
    lvAdd(QString(), QString());
    lvAdd(QStringLiteral("Ctrl+Left"), ActionText(hints.mnMoveRight_L));
    lvAdd(QStringLiteral("Ctrl+Right"), ActionText(hints.mnMoveRight_R));
    lvAdd(QStringLiteral("Ctrl+Down"), ActionText(hints.mnMoveBottom_D));
    lvAdd(QStringLiteral("Ctrl+Up"), ActionText(hints.mnMoveBottom_U));
    lvAdd(QStringLiteral("Shift+Left"), ActionText(hints.mnMoveLeft_L));
    lvAdd(QStringLiteral("Shift+Right"), ActionText(hints.mnMoveLeft_R));
    lvAdd(QStringLiteral("Shift+Down"), ActionText(hints.mnMoveUpper_D));
    lvAdd(QStringLiteral("Shift+Up"), ActionText(hints.mnMoveUpper_U));

    // The key column is as wide as its widest key: at its laid-out width the
    // bold keys would be cut ("Shift+Do...").
    const QFontMetrics keyMetrics(Label_Key->font());
    // The item delegate's text margin on either side, and a pixel to spare.
    const int margins =
        2 * (ListView->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, ListView) + 1) +
        2;
    int widest = KeyColumnWidth;
    for (int i = 0; i < ListView->topLevelItemCount(); ++i)
        widest = std::max(widest, keyMetrics.horizontalAdvance(ListView->topLevelItem(i)->text(0)) +
                                      margins);
    ListView->header()->resizeSection(0, widest);

    // Wide enough for the longest action too (the Russian ones were cut with
    // "..." at the design width), within the work area.
    const QFontMetrics actionMetrics(Label_Action->font());
    int widestAction = 0;
    for (int i = 0; i < ListView->topLevelItemCount(); ++i)
        widestAction =
            std::max(widestAction,
                     actionMetrics.horizontalAdvance(ListView->topLevelItem(i)->text(1)) + margins);
    const QMargins around = pnlGeneralPanel->layout()->contentsMargins();
    // The rows overflow the design height: the scroll bar is there.
    const int columnsRoom =
        frame_->clientRect().width() - around.left() - around.right() - 2 * ListView->frameWidth() -
        ListView->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ListView);
    const int missing = widest + widestAction - columnsRoom;
    if (missing > 0) {
        resize(std::min(width + missing, std::max(width, CurrentWorkArea().Width)), height);
        move(CenterOverOwnerArea(owner, size()));
    }

    setWindowIcon(ApplicationIcon());
    TrimSystemMenu(this, true, AboutCommand);
}

void TfrmKeys::lvAdd(const QString& key, const QString& action) {
    auto* item = new QTreeWidgetItem(ListView, {key, action});
    // The key column in the key label's look, the action in the action label's.
    item->setFont(0, Label_Key->font());
    item->setForeground(0, Label_Key->palette().color(QPalette::WindowText));
    item->setFont(1, Label_Action->font());
    item->setForeground(1, Label_Action->palette().color(QPalette::WindowText));
    // A gap between groups: passed over by the arrow keys and a screen reader.
    if (key.isEmpty() && action.isEmpty()) item->setFlags(Qt::NoItemFlags);
}

void TfrmKeys::FormActivate() {
    if (activated_) return;
    activated_ = true;
    frame_->caption()->setCaption(Utf8(TrView(sAvailableKeyboardShortcuts)));
    // The header stretches its last column itself: no nudge of the width is
    // needed for the Action column to fill the list.
    ListView->setFocus();
}

void TfrmKeys::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The desktop may never hand the window the focus: the first showing
    // counts as its activation.
    FormActivate();
}

void TfrmKeys::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}

bool TfrmKeys::FormKeyDown(int key) {
    if (key == Qt::Key_Escape) {
        close();
        return true;
    }
    if (key == Qt::Key_F1) {
        CallAboutProc();
        return true;
    }
    return false;
}

void TfrmKeys::keyPressEvent(QKeyEvent* event) {
    if (FormKeyDown(event->key())) return;
    QDialog::keyPressEvent(event);
}

bool TfrmKeys::eventFilter(QObject* watched, QEvent* event) {
    // The form sees keys before the list does.
    if (watched == ListView && event->type() == QEvent::KeyPress &&
        FormKeyDown(static_cast<QKeyEvent*>(event)->key()))
        return true;
    return QDialog::eventFilter(watched, event);
}

void ShowKeys(const OwnerPlacement& owner, const KeysHints& hints) {
    // Destroyed when the modal loop ends, also when showing it failed.
    auto form = std::make_unique<TfrmKeys>(owner, hints);
    form->exec();
}

} // namespace quorvel
