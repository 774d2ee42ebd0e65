#include "workspace/ZarnImageParametersForm.h"

#include "formats/FileFilters.h"
#include "platform/Bevel.h"
#include "platform/Environment.h"
#include "platform/GradientCaption.h"
#include "platform/ProgramLook.h"
#include "platform/ScreenReader.h"
#include "platform/WindowFrame.h"
#include "settings/ZarnImageParameters.h"
#include "texts/JpegLosslessTexts.h"
#include "texts/UnitTexts.h"
#include "texts/ZarnLanguage.h"
#include "ui/ZarnCheckBox.h"
#include "ui/ZarnCursor.h"
#include "util/Placement.h"
#include "util/ProcessValues.h"
#include "workspace/WorkspaceGlobals.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyleOptionComboBox>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <functional>

namespace quorvel {

namespace {

// The laid-out client area. The format pages are switched by the save
// dialog's type, never by tabs, so the tab strip's height comes off.
constexpr int DesignClientWidth = 313;
constexpr int DesignClientHeight = 111;
constexpr int TabStripHeight = 27;
// What JPEG's page adds below its scale: the lossless switch and two lines.
constexpr int JpegLosslessHeight = 19;
constexpr int JpegVerdictHeight = 28;

const QColor Purple(0x80, 0x00, 0x80);
const QColor Maroon(0x80, 0x00, 0x00);
const QColor Navy(0x00, 0x00, 0x80);
const QColor Teal(0x00, 0x80, 0x80);
const QColor InfoBackground(0xFF, 0xFF, 0xE1);

QString Q(const t_RPL& row) {
    return QString::fromStdString(Tr(row));
}

QLabel* Label(QWidget* parent, const QFont& font, const QColor& color, Qt::Alignment alignment) {
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    SetTextColor(l, color);
    l->setAlignment(alignment);
    return l;
}

QWidget* Panel(QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setFocusPolicy(Qt::NoFocus);
    return w;
}

QHBoxLayout* Row(QWidget* panel) {
    auto* l = new QHBoxLayout(panel);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    return l;
}

QVBoxLayout* Column(QWidget* panel) {
    auto* l = new QVBoxLayout(panel);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    return l;
}

// The hint names the state a click will set.
QString CheckBoxHint(bool checked) {
    return QString::fromStdString(
        Format(sHintClickMeToSetFmt, {Tr(sYesNoQuoted[checked ? 1 : 0])}));
}

void SetCheckBoxHint(QWidget* box, bool checked) {
    SetHint(box, CheckBoxHint(checked));
}

QPointer<TfrmImgPrm> Instance;

// The two rows of a quality scale, JPEG's and WebP's alike. Above: what the
// page puts first (`lead`, made in the row's panel), then the low end, the
// value and the high end. Below: the title linked to the scroll bar.
struct QualityRows {
    QWidget* param;
    QLabel* low;
    QLabel* value;
    QLabel* high;
    QWidget* quality;
    QLabel* title;
    TQualityScrollBar* scale;
};

QualityRows AddQualityRows(QWidget* page, QVBoxLayout* column, const QFont& small,
                           const std::function<QWidget*(QWidget*)>& lead,
                           Qt::Alignment leadAlignment) {
    QualityRows r{};
    r.param = Panel(page);
    r.param->setFixedHeight(22);
    column->addWidget(r.param);
    auto* top = Row(r.param);
    top->addWidget(lead(r.param), 0, leadAlignment);
    r.low = Label(r.param, small, Maroon, Qt::AlignLeft | Qt::AlignBottom);
    top->addWidget(r.low);
    r.value = Label(r.param, PixelFont("Tahoma", 21, true), Navy, Qt::AlignCenter);
    top->addWidget(r.value, 1);
    r.high = Label(r.param, small, Maroon, Qt::AlignRight | Qt::AlignBottom);
    top->addWidget(r.high);

    r.quality = Panel(page);
    column->addWidget(r.quality, 1);
    auto* bottom = Row(r.quality);
    r.title = Label(r.quality, small, Qt::blue, Qt::AlignLeft | Qt::AlignVCenter);
    bottom->addWidget(r.title);
    r.scale = new TQualityScrollBar(r.quality);
    r.title->setBuddy(r.scale);
    bottom->addWidget(r.scale, 1);
    return r;
}

// The texts of a quality scale in the language in force, its value `quality`.
// The title's trailing blanks are room on screen, not part of the name.
void ShowQualityTexts(const QualityRows& r, int quality, const QString& title) {
    r.low->setText(Q(sQualityLow));
    r.value->setText(QString::number(quality));
    r.high->setText(Q(sQualityHigh));
    r.title->setText(title);
    r.scale->setValue(quality);
    r.scale->setAccessibleName(Q(sCompressionQuality));
    r.title->setAccessibleName(Q(sCompressionQuality));
}

} // namespace

TLevelComboBox::TLevelComboBox(TfrmImgPrm* form, QWidget* parent)
    : QComboBox(parent), form_(form) {}

void TLevelComboBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect face =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    painter.setFont(font());
    form_->ComboBoxDrawItem(painter, currentIndex(), face, hasFocus());
}

TQualityScrollBar::TQualityScrollBar(QWidget* parent) : QScrollBar(Qt::Horizontal, parent) {
    setRange(0, 100);
    setSingleStep(1);
    setPageStep(10);
    // Reached by Tab and SwitchKey; a click leaves the focus where it is.
    setFocusPolicy(Qt::TabFocus);
}

void TQualityScrollBar::keyPressEvent(QKeyEvent* event) {
    // A scroll bar's keys run backwards (they scroll a view); on a scale Left
    // and Page Down lower, Right and Page Up raise.
    SliderAction action = SliderNoAction;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        action = SliderSingleStepSub;
        break;
    case Qt::Key_Right:
    case Qt::Key_Up:
        action = SliderSingleStepAdd;
        break;
    case Qt::Key_PageDown:
        action = SliderPageStepSub;
        break;
    case Qt::Key_PageUp:
        action = SliderPageStepAdd;
        break;
    case Qt::Key_Home:
        action = SliderToMinimum;
        break;
    case Qt::Key_End:
        action = SliderToMaximum;
        break;
    default:
        QScrollBar::keyPressEvent(event);
        return;
    }
    if (event->modifiers() != Qt::NoModifier && event->modifiers() != Qt::KeypadModifier) {
        QScrollBar::keyPressEvent(event);
        return;
    }
    triggerAction(action);
    event->accept();
}

void TQualityScrollBar::paintEvent(QPaintEvent* event) {
    QScrollBar::paintEvent(event);
    if (!hasFocus()) return;
    QStylePainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}

TLevelItemDelegate::TLevelItemDelegate(TfrmImgPrm* form, QObject* parent)
    : QStyledItemDelegate(parent), form_(form) {}

void TLevelItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    painter->save();
    painter->setFont(option.font);
    form_->ComboBoxDrawItem(*painter, index.row(), option.rect,
                            option.state & QStyle::State_Selected);
    painter->restore();
}

QSize TLevelItemDelegate::sizeHint(const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    return {QStyledItemDelegate::sizeHint(option, index).width(), TfrmImgPrm::LevelItemHeight};
}

TfrmImgPrm::TfrmImgPrm(QWidget* parent) : QWidget(parent) {
    TellAsWindow<TfrmImgPrm>();
    setObjectName(QStringLiteral("frmImgPrm"));
    setFont(PixelFont("MS Sans Serif", 11));
    SetTextColor(this, Qt::black);
    setFocusPolicy(Qt::NoFocus);
    // Shown beside the save dialog without taking the keyboard from its file
    // name box; a click on the window still activates it.
    setAttribute(Qt::WA_ShowWithoutActivating);

    Frame = new WindowFrame(this, WindowFrame::Border::ToolWindow, WindowFrame::SystemMenu);
    Frame->caption()->setStartColor(ActiveCaptionColor());
    Frame->caption()->setFont(PixelFont("Times New Roman", 16, true));
    Frame->caption()->setFontColor(Qt::yellow);
    Frame->relayout();

    auto* form = Column(this);

    lblTitle = Label(this, PixelFont("Times New Roman", 19, true), Purple, Qt::AlignCenter);
    lblTitle->setFixedHeight(22);
    form->addWidget(lblTitle);

    BevelForm = new TBevel(TBevel::Shape::TopLine, TBevel::Style::Raised, this);
    BevelForm->setFixedHeight(2);
    form->addWidget(BevelForm);

    pnlGeneralPanel = Panel(this);
    form->addWidget(pnlGeneralPanel, 1);
    auto* general = Column(pnlGeneralPanel);
    general->setContentsMargins(5, 5, 5, 5);

    pnlPageControl = Panel(pnlGeneralPanel);
    general->addWidget(pnlPageControl);
    PageControl = new QStackedWidget(pnlPageControl);
    PageControl->setFocusPolicy(Qt::NoFocus);
    Column(pnlPageControl)->addWidget(PageControl);

    // GIF: the transparency box.
    pnlGif = Panel(PageControl);
    rcbGif_Color = new TZarnCheckBox(pnlGif);
    rcbGif_Color->setFont(PixelFont("Times New Roman", 16));
    rcbGif_Color->setFontColor(Qt::blue);
    rcbGif_Color->setFontColorMove(Teal);
    rcbGif_Color->setFontStyleMove(fsBold);
    rcbGif_Color->setGeometry(0, 15, 121, 17);
    PageControl->addWidget(pnlGif);

    // JPEG: the scale's ends and the quality above the scroll bar.
    pnlJpg = Panel(PageControl);
    auto* jpg = Column(pnlJpg);
    const QFont small = PixelFont("MS Sans Serif", 11);
    const QualityRows jpgRows =
        AddQualityRows(pnlJpg, jpg, small,
                       [&](QWidget* row) {
                           return lblJpg_Disp =
                                      Label(row, small, Qt::black, Qt::AlignLeft | Qt::AlignBottom);
                       },
                       {});
    pnlJpg_Param = jpgRows.param;
    lblJpg_Low = jpgRows.low;
    lblJpg = jpgRows.value;
    lblJpg_High = jpgRows.high;
    pnlJpg_Quality = jpgRows.quality;
    lblJpg_Title = jpgRows.title;
    scbJpg = jpgRows.scale;
    pnlJpg_Lossless = Panel(pnlJpg);
    pnlJpg_Lossless->setFixedHeight(JpegLosslessHeight + JpegVerdictHeight);
    jpg->addWidget(pnlJpg_Lossless);
    auto* lossless = Column(pnlJpg_Lossless);
    rcbJpg_Lossless = new TZarnCheckBox(pnlJpg_Lossless);
    rcbJpg_Lossless->setFont(PixelFont("Times New Roman", 16));
    rcbJpg_Lossless->setFontColor(Qt::blue);
    rcbJpg_Lossless->setFontColorMove(Teal);
    rcbJpg_Lossless->setFontStyleMove(fsBold);
    rcbJpg_Lossless->setFixedHeight(17);
    lossless->addWidget(rcbJpg_Lossless, 0, Qt::AlignLeft | Qt::AlignBottom);
    lblJpg_Verdict = Label(pnlJpg_Lossless, small, Maroon, Qt::AlignLeft | Qt::AlignVCenter);
    lblJpg_Verdict->setWordWrap(true);
    lblJpg_Verdict->setFixedHeight(JpegVerdictHeight);
    lossless->addWidget(lblJpg_Verdict);
    PageControl->addWidget(pnlJpg);

    pnlBmp = Panel(PageControl);
    PageControl->addWidget(pnlBmp);

    // PNG: the level list and the transparency box under it.
    pnlPng = Panel(PageControl);
    auto* png = Column(pnlPng);
    pnlPng_Level = Panel(pnlPng);
    pnlPng_Level->setFixedHeight(24);
    png->addWidget(pnlPng_Level);
    auto* level = Row(pnlPng_Level);
    lblPng_Level = Label(pnlPng_Level, small, Maroon, Qt::AlignLeft | Qt::AlignVCenter);
    // Wider when the language's title needs it, never clipped.
    lblPng_Level->setMinimumWidth(61);
    level->addWidget(lblPng_Level);
    level->addSpacing(5);
    cmbPng = new TLevelComboBox(this, pnlPng_Level);
    cmbPng->setFixedSize(95, 24);
    level->addWidget(cmbPng);
    level->addStretch(1);
    lblPng_Level->setBuddy(cmbPng);
    cmbPng->setFont(PixelFont("Tahoma", 15, true));
    cmbPng->setMaxVisibleItems(11);
    cmbPng->setItemDelegate(new TLevelItemDelegate(this, cmbPng));
    {
        QPalette p = cmbPng->palette();
        p.setColor(QPalette::Base, InfoBackground);
        p.setColor(QPalette::Button, InfoBackground);
        p.setColor(QPalette::Text, Qt::black);
        cmbPng->setPalette(p);
        cmbPng->view()->setPalette(p);
        cmbPng->view()->setFont(cmbPng->font());
    }
    rcbPng_Color = new TZarnCheckBox(pnlPng);
    rcbPng_Color->setFont(PixelFont("Times New Roman", 16));
    rcbPng_Color->setFontColor(Qt::blue);
    rcbPng_Color->setFontColorMove(Teal);
    rcbPng_Color->setFontStyleMove(FontStylesOf(rcbPng_Color->font()));
    // Tall enough for the box's indicator and text (12 clips both here).
    rcbPng_Color->setFixedSize(121, 17);
    png->addSpacing(32 - 24);
    png->addWidget(rcbPng_Color, 0, Qt::AlignLeft);
    png->addStretch(1);
    PageControl->addWidget(pnlPng);

    // WebP: the lossless box where JPEG's page leaves room above its title,
    // the quality as JPEG shows it.
    pnlWebp = Panel(PageControl);
    auto* webp = Column(pnlWebp);
    const QualityRows webpRows = AddQualityRows(
        pnlWebp, webp, small,
        [&](QWidget* row) {
            rcbWebp_Lossless = new TZarnCheckBox(row);
            rcbWebp_Lossless->setFont(PixelFont("Times New Roman", 16));
            rcbWebp_Lossless->setFontColor(Qt::blue);
            rcbWebp_Lossless->setFontColorMove(Teal);
            rcbWebp_Lossless->setFontStyleMove(fsBold);
            rcbWebp_Lossless->setFixedHeight(17);
            return rcbWebp_Lossless;
        },
        Qt::AlignLeft | Qt::AlignVCenter);
    pnlWebp_Param = webpRows.param;
    lblWebp_Low = webpRows.low;
    lblWebp = webpRows.value;
    lblWebp_High = webpRows.high;
    pnlWebp_Quality = webpRows.quality;
    lblWebp_Title = webpRows.title;
    scbWebp = webpRows.scale;
    // The transparency box as the PNG page has it, under the quality.
    rcbWebp_Color = new TZarnCheckBox(pnlWebp);
    rcbWebp_Color->setFont(PixelFont("Times New Roman", 16));
    rcbWebp_Color->setFontColor(Qt::blue);
    rcbWebp_Color->setFontColorMove(Teal);
    rcbWebp_Color->setFontStyleMove(FontStylesOf(rcbWebp_Color->font()));
    rcbWebp_Color->setFixedSize(121, 17);
    webp->addWidget(rcbWebp_Color, 0, Qt::AlignLeft);
    // In their place when the block is too large for a WebP file.
    lblWebp_TooLarge = Label(pnlWebp, small, Qt::red, Qt::AlignLeft | Qt::AlignVCenter);
    lblWebp_TooLarge->setWordWrap(true);
    lblWebp_TooLarge->hide();
    webp->addWidget(lblWebp_TooLarge, 1);
    PageControl->addWidget(pnlWebp);

    // Reached by Tab and SwitchKey; a click leaves the focus where it is, as
    // before the window took the keyboard.
    for (QWidget* control :
         {static_cast<QWidget*>(rcbGif_Color), static_cast<QWidget*>(rcbPng_Color),
          static_cast<QWidget*>(rcbWebp_Lossless), static_cast<QWidget*>(rcbWebp_Color),
          static_cast<QWidget*>(rcbJpg_Lossless), static_cast<QWidget*>(cmbPng)})
        control->setFocusPolicy(Qt::TabFocus);
    // Named as their members, for tests.
    for (const auto& [control, name] : std::initializer_list<std::pair<QWidget*, const char*>>{
             {rcbGif_Color, "rcbGif_Color"},
             {scbJpg, "scbJpg"},
             {rcbJpg_Lossless, "rcbJpg_Lossless"},
             {cmbPng, "cmbPng"},
             {rcbPng_Color, "rcbPng_Color"},
             {rcbWebp_Lossless, "rcbWebp_Lossless"},
             {scbWebp, "scbWebp"},
             {rcbWebp_Color, "rcbWebp_Color"}})
        control->setObjectName(QLatin1String(name));
    // In the order they are seen on each page.
    setTabOrder(rcbWebp_Lossless, scbWebp);
    setTabOrder(scbWebp, rcbWebp_Color);
    setTabOrder(scbJpg, rcbJpg_Lossless);
    setTabOrder(cmbPng, rcbPng_Color);

    connect(scbJpg, &QScrollBar::valueChanged, this, [this](int v) { scbJpgChange(v); });
    connect(rcbGif_Color, &QCheckBox::toggled, this, [this] { ComponentChange(); });
    connect(rcbPng_Color, &QCheckBox::toggled, this, [this] { ComponentChange(); });
    connect(cmbPng, &QComboBox::currentIndexChanged, this, [this] { ComponentChange(); });
    connect(scbWebp, &QScrollBar::valueChanged, this, [this](int v) { scbWebpChange(v); });
    connect(rcbWebp_Lossless, &QCheckBox::toggled, this, [this] { ComponentChange(); });
    connect(rcbJpg_Lossless, &QCheckBox::toggled, this, [this] { ComponentChange(); });
    connect(rcbWebp_Color, &QCheckBox::toggled, this, [this] { ComponentChange(); });
    connect(Frame, &WindowFrame::exitSizeMove, this, [this] { UserPlaced = true; });

    FormCreate();
}

TfrmImgPrm::~TfrmImgPrm() {
    if (Dialog) Dialog->removeEventFilter(this);
}

void TfrmImgPrm::FormCreate() {
    int width = DesignClientWidth;
    int height = DesignClientHeight - TabStripHeight;
    if (BorderAllowance > 0) {
        height += BorderAllowance;
        width += BorderAllowance;
    }
    BaseClientWidth = width;
    BaseClientHeight = height;
    pnlJpg_Lossless->hide();
    Frame->resizeClient(width, height);
    move(PlaceInCurrentWorkArea(size(), pmCentre, pmCentre));

    SetSlotCursor(this, crArrow3D);
    for (QWidget* panel : {pnlGeneralPanel, pnlGif, pnlJpg, pnlJpg_Param, pnlJpg_Quality, pnlBmp,
                           pnlPng, pnlPng_Level, pnlWebp})
        SetSlotCursor(panel, crArrow3D);
    for (QWidget* control :
         {static_cast<QWidget*>(rcbGif_Color), static_cast<QWidget*>(scbJpg),
          static_cast<QWidget*>(cmbPng), static_cast<QWidget*>(rcbPng_Color),
          static_cast<QWidget*>(scbWebp), static_cast<QWidget*>(rcbWebp_Lossless),
          static_cast<QWidget*>(rcbWebp_Color), static_cast<QWidget*>(rcbJpg_Lossless)})
        SetSlotCursor(control, crHand3D);

    TrimSystemMenu(this, false, 0);
    RemoveSystemMenuStyle(this);
}

void TfrmImgPrm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Shown without taking the focus from the save dialog: showing is this
    // window's activation.
    FormActivate();
}

void TfrmImgPrm::FormActivate() {
    if (Activated) return;
    Activated = true;
    Frame->caption()->setCaption(QLatin1Char(' ') + Q(sImageSavingOptions));
    // The blank sets the drawn caption off its edge; a screen reader reads none.
    setAccessibleName(Q(sImageSavingOptions));
    if (!Topmost && isWindow()) {
        Topmost = true;
        // Tell the window system without hiding and recreating the shown window.
        overrideWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
        if (QWindow* w = windowHandle()) w->setFlags(w->flags() | Qt::WindowStaysOnTopHint);
    }
}

void TfrmImgPrm::DialogShow(std::uint8_t filterIndex, QWidget* dialog) {
    rcbGif_Color->setChecked(ImageParams.GifColor);
    rcbGif_Color->setText(Q(sSaveColorTransparency));
    SetCheckBoxHint(rcbGif_Color, ImageParams.GifColor);
    // Wide enough for the text in the look it takes under the pointer (bold) too.
    QFont hovered = rcbGif_Color->font();
    hovered.setBold(hovered.bold() || (rcbGif_Color->FontStyleMove() & fsBold));
    rcbGif_Color->resize(std::max(TextPixelWidth(rcbGif_Color->text(), rcbGif_Color->font()),
                                  TextPixelWidth(rcbGif_Color->text(), hovered)) +
                             20,
                         rcbGif_Color->height());

    ShowQualityTexts(
        {pnlJpg_Param, lblJpg_Low, lblJpg, lblJpg_High, pnlJpg_Quality, lblJpg_Title, scbJpg},
        ImageParams.JpgQuality, Q(sCompressionQuality) + QStringLiteral("  "));
    // The low end's text starts above the scroll bar's left end.
    const int titleWidth = TextPixelWidth(lblJpg_Title->text(), lblJpg_Title->font());
    lblJpg_Title->setFixedWidth(titleWidth);
    lblJpg_Disp->setFixedWidth(titleWidth);
    rcbJpg_Lossless->setChecked(JpgLossless);
    rcbJpg_Lossless->setText(Q(sKeepJpegData));
    SetCheckBoxHint(rcbJpg_Lossless, JpgLossless);
    {
        QFont bold = rcbJpg_Lossless->font();
        bold.setBold(true);
        rcbJpg_Lossless->setFixedWidth(TextPixelWidth(rcbJpg_Lossless->text(), bold) + 20);
    }
    ShowJpegVerdict();

    lblPng_Level->setText(Q(sCompressionLevel));
    cmbPng->setAccessibleName(Q(sCompressionLevel));
    {
        // Filling the list is not a choice of the user's: it commits nothing
        // (not even the transparency box's state, which is loaded after it).
        const QSignalBlocker quiet(cmbPng);
        cmbPng->clear();
        cmbPng->addItem(Q(sLevelNone));
        for (int level = 1; level <= 8; ++level) cmbPng->addItem(QString::number(level));
        cmbPng->addItem(Q(sLevelBest));
        cmbPng->setCurrentIndex(ImageParams.PngLevel);
    }

    rcbPng_Color->setChecked(ImageParams.PngColor);
    SetCheckBoxHint(rcbPng_Color, ImageParams.PngColor);
    rcbPng_Color->setText(Q(sSaveColorTransparency));
    rcbPng_Color->setFixedWidth(rcbGif_Color->width());

    rcbWebp_Lossless->setChecked(WebpParams.Lossless);
    rcbWebp_Lossless->setText(Q(sLossless));
    SetCheckBoxHint(rcbWebp_Lossless, WebpParams.Lossless);
    rcbWebp_Color->setChecked(WebpParams.Color);
    SetCheckBoxHint(rcbWebp_Color, WebpParams.Color);
    rcbWebp_Color->setText(Q(sSaveColorTransparency));
    rcbWebp_Color->setFixedWidth(rcbGif_Color->width());
    ShowQualityTexts({pnlWebp_Param, lblWebp_Low, lblWebp, lblWebp_High, pnlWebp_Quality,
                      lblWebp_Title, scbWebp},
                     WebpParams.Quality, lblJpg_Title->text());
    // The box stands where JPEG's page has the blank above its title, so the
    // scale's low end lines up with the scroll bar's as there, unless the
    // box's text (bold under the pointer) needs more, with a gap before the
    // scale's low end (the Russian bold text touched it).
    QFont losslessHovered = rcbWebp_Lossless->font();
    losslessHovered.setBold(true);
    constexpr int GapBeforeLow = 8;
    const int losslessWidth =
        TextPixelWidth(rcbWebp_Lossless->text(), losslessHovered) + 20 + GapBeforeLow;
    rcbWebp_Lossless->setFixedWidth(std::max(titleWidth, losslessWidth));
    lblWebp_Title->setFixedWidth(rcbWebp_Lossless->width());
    ShowSizeRefusal();

    attachTo(dialog);
    DialogTypeChange(filterIndex);
}

void TfrmImgPrm::DialogTypeChange(std::uint8_t filterIndex) {
    hide();
    TypeHasOptions = SaveFilterFormat(filterIndex) != PictureFormat::Bmp;
    if (!TypeHasOptions) return;
    const std::string_view title = FormatTitle(filterIndex);
    if (!title.empty()) lblTitle->setText(Utf8(title));
    ViewTabSheet(filterIndex);
    show();
}

void TfrmImgPrm::DialogClose() {
    Activated = false;
    hide();
    detach();
}

void TfrmImgPrm::ViewTabSheet(std::uint8_t formatIndex) {
    FFormatIndex = formatIndex;
    QWidget* panel = nullptr;
    const std::optional<PictureFormat> format = SaveFilterFormat(formatIndex);
    if (!format) return;
    switch (*format) {
    case PictureFormat::Gif:
        panel = pnlGif;
        break;
    case PictureFormat::Jpeg:
        panel = pnlJpg;
        break;
    case PictureFormat::Bmp:
        panel = pnlBmp;
        break;
    case PictureFormat::Png:
        panel = pnlPng;
        break;
    case PictureFormat::Webp:
        panel = pnlWebp;
        break;
    default:
        return;
    }
    // The JPEG page's lossless rows only there, the window grown for them.
    const bool jpeg = panel == pnlJpg;
    // Asked of the panel itself: the window is hidden while its type changes.
    if (jpeg == pnlJpg_Lossless->isHidden()) {
        pnlJpg_Lossless->setVisible(jpeg);
        // A row of the dialog is held at the form's size: let go for the resize.
        if (Embedded) {
            setMinimumSize(0, 0);
            setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        }
        Frame->resizeClient(BaseClientWidth,
                            BaseClientHeight + (jpeg ? JpegLosslessHeight + JpegVerdictHeight : 0));
        if (Embedded) setFixedSize(size());
    }
    PageControl->setCurrentWidget(panel);
}

void TfrmImgPrm::ShowJpegVerdict() {
    const QString text = JpegVerdict ? JpegVerdict(JpgLossless) : QString();
    lblJpg_Verdict->setText(text);
    lblJpg_Verdict->setToolTip(text);
}

void TfrmImgPrm::SetSelectionSize(const TSize& size) {
    SelectionSize = size;
    ShowSizeRefusal();
}

void TfrmImgPrm::ShowSizeRefusal() {
    const std::string reason = SaveSizeRefusal(SaveFilterIndexOf(PictureFormat::Webp),
                                               SelectionSize.Width, SelectionSize.Height);
    QString text = Utf8(reason);
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    lblWebp_TooLarge->setText(text);
    lblWebp_TooLarge->setVisible(!reason.empty());
    pnlWebp_Param->setVisible(reason.empty());
    pnlWebp_Quality->setVisible(reason.empty());
    rcbWebp_Color->setVisible(reason.empty());
}

void TfrmImgPrm::scbJpgChange(int position) {
    ImageParams.JpgQuality = static_cast<std::uint8_t>(std::clamp(position, 0, 100));
    lblJpg->setText(QString::number(position));
}

void TfrmImgPrm::scbWebpChange(int position) {
    WebpParams.Quality = std::clamp(position, 0, 100);
    lblWebp->setText(QString::number(position));
}

void TfrmImgPrm::ComponentChange() {
    if (!Activated || ComponentChanging) return;
    ComponentChanging = true;
    struct Release {
        ~Release() { ComponentChanging = false; }
    } release;
    const std::optional<PictureFormat> format = SaveFilterFormat(FFormatIndex);
    if (format == PictureFormat::Gif) {
        ImageParams.GifColor = rcbGif_Color->isChecked();
        SetCheckBoxHint(rcbGif_Color, ImageParams.GifColor);
    } else if (format == PictureFormat::Png) {
        const int level = cmbPng->currentIndex();
        if (level >= 0 && level <= 9) ImageParams.PngLevel = static_cast<std::uint8_t>(level);
        ImageParams.PngColor = rcbPng_Color->isChecked();
        SetCheckBoxHint(rcbPng_Color, ImageParams.PngColor);
    } else if (format == PictureFormat::Jpeg) {
        JpgLossless = rcbJpg_Lossless->isChecked();
        SetCheckBoxHint(rcbJpg_Lossless, JpgLossless);
        ShowJpegVerdict();
    } else if (format == PictureFormat::Webp) {
        WebpParams.Lossless = rcbWebp_Lossless->isChecked();
        SetCheckBoxHint(rcbWebp_Lossless, WebpParams.Lossless);
        WebpParams.Color = rcbWebp_Color->isChecked();
        SetCheckBoxHint(rcbWebp_Color, WebpParams.Color);
    }
}

void TfrmImgPrm::ComboBoxDrawItem(QPainter& painter, int index, const QRect& rect,
                                  bool selected) const {
    painter.fillRect(rect,
                     selected ? cmbPng->palette().color(QPalette::Highlight) : InfoBackground);
    if (index < 0 || index >= cmbPng->count()) return;
    const QString text = cmbPng->itemText(index).trimmed();
    const QFontMetrics metrics(painter.font());
    const int width = metrics.horizontalAdvance(text);
    int x;
    QColor color;
    if (index == 0) {
        x = 7;
        color = Qt::red;
    } else if (index == 9) {
        x = 7;
        color = Navy;
    } else {
        x = rect.left() + rect.width() - width - 4;
        color = Qt::black;
    }
    painter.setPen(color);
    painter.drawText(QRect(x, rect.top(), width + 1, std::max(rect.height(), metrics.height())),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}

void TfrmImgPrm::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape: {
        const bool hadKeyboard = hasKeyboard();
        FormClose();
        // The keys go back to the save dialog, not where the window system would put them.
        if (hadKeyboard) ReturnKeyboard();
        return;
    }
    case SwitchKey:
        SwitchKeyboard();
        return;
    case Qt::Key_F1:
        CallAboutProc();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

bool TfrmImgPrm::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) {
        // Activated otherwise than by SwitchKey (a click): the window itself
        // takes the keys (Escape, Tab into the controls), no control shows a
        // focus mark, as before the window was reached by the keyboard.
        // Part of the dialog, it is the dialog's activation: the keys stay where they are.
        if (!KeyboardComing && isWindow()) setFocus(Qt::ActiveWindowFocusReason);
        KeyboardComing = false;
    }
    return QWidget::event(event);
}

bool TfrmImgPrm::hasKeyboard() const {
    if (!Embedded) return QApplication::activeWindow() == this;
    const QWidget* focus = QApplication::focusWidget();
    return focus && isAncestorOf(focus);
}

void TfrmImgPrm::SwitchKeyboard() {
    if (hasKeyboard())
        ReturnKeyboard();
    else
        TakeKeyboard();
}

void TfrmImgPrm::TakeKeyboard() {
    if (!isVisible()) {
        // Hidden by Escape: shown again, unless the type has no options.
        if (!Dialog || !TypeHasOptions) return;
        show();
    }
    QWidget* page = PageControl->currentWidget();
    QWidget* control = focusWidget();
    if (!control || !page->isAncestorOf(control) || !control->isVisible()) {
        control = nullptr;
        for (QWidget* w = nextInFocusChain(); w != this; w = w->nextInFocusChain())
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled() &&
                page->isAncestorOf(w)) {
                control = w;
                break;
            }
    }
    if (!control) return;
    if (Embedded && !hasKeyboard()) DialogFocus = QApplication::focusWidget();
    // The keyboard brought the focus: the style shows its mark.
    setAttribute(Qt::WA_KeyboardFocusChange);
    control->setFocus(Qt::TabFocusReason);
    if (!isActiveWindow()) {
        KeyboardComing = true;
        activateWindow();
    }
}

void TfrmImgPrm::ReturnKeyboard() {
    if (Embedded) {
        // The dialog's control that had the keys gets them back (the name box, the list...).
        QWidget* back = DialogFocus.data();
        if (back && back->isVisible() && Dialog && Dialog->isAncestorOf(back))
            back->setFocus(Qt::TabFocusReason);
        else if (Dialog)
            Dialog->setFocus(Qt::TabFocusReason);
        return;
    }
    // The dialog's own focus comes back with it (the name box, the list...).
    if (Dialog) Dialog->activateWindow();
}

void TfrmImgPrm::closeEvent(QCloseEvent* event) {
    // The window lives for the whole run: closing only hides it.
    event->ignore();
    FormClose();
}

void TfrmImgPrm::FormClose() {
    Activated = false;
    hide();
}

void TfrmImgPrm::attachTo(QWidget* dialog) {
    if (dialog == Dialog.data()) return;
    detach();
    if (!dialog) return;
    const bool visible = isVisible();
    Embedded = !WindowsKnowTheirPlace();
    if (Embedded) {
        // Where a window cannot stand beside the dialog, the compositor would put it
        // over the dialog with the keyboard: it becomes the dialog's bottom row.
        const QSize before = dialog->size();
        setParent(dialog, windowFlags() & ~Qt::WindowType_Mask);
        if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout()))
            grid->addWidget(this, grid->rowCount(), 0, 1, grid->columnCount(), Qt::AlignLeft);
        setFixedSize(size());
        // The dialog grows by the row rather than squeezing its file list.
        if (dialog->isWindow()) {
            dialog->resize(before.width(), before.height() + height());
            FitIntoWorkArea(dialog);
        }
    } else {
        // A window of the modal dialog is not blocked by it.
        setParent(dialog, windowFlags() | Qt::Tool);
    }
    Dialog = dialog;
    dialog->installEventFilter(this);
    DialogSwitchKey = new QShortcut(QKeySequence(SwitchKey), dialog);
    DialogSwitchKey->setContext(Qt::WindowShortcut);
    connect(DialogSwitchKey, &QShortcut::activated, this, [this] { SwitchKeyboard(); });
    if (!Embedded) {
        if (!UserPlaced)
            placeBeside(dialog);
        else
            SnapIntoWorkArea(this);
    }
    if (visible) show();
}

void TfrmImgPrm::detach() {
    if (!Dialog && !parentWidget()) return;
    if (Dialog) Dialog->removeEventFilter(this);
    delete DialogSwitchKey.data();
    Dialog = nullptr;
    const QPoint at = pos();
    const bool visible = isVisible();
    if (Embedded) {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    setParent(nullptr, windowFlags());
    // A place inside the dialog means nothing on the screen.
    if (!Embedded) move(at);
    Embedded = false;
    if (visible) show();
}

void TfrmImgPrm::placeBeside(const QWidget* dialog) {
    const QRect d = dialog->frameGeometry();
    const TPoint p = PlaceBeside(CurrentWorkArea(), TRect{d.left(), d.top(), d.right(), d.bottom()},
                                 width(), height(), BesideGap);
    move(p.X, p.Y);
}

bool TfrmImgPrm::eventFilter(QObject* watched, QEvent* event) {
    // The dialog closing without telling us must not take this window with it.
    if (watched == Dialog.data() && event->type() == QEvent::Hide) DialogClose();
    return QWidget::eventFilter(watched, event);
}

TfrmImgPrm* frmImgPrm() {
    if (!Instance) {
        Instance = new TfrmImgPrm;
        static bool cleanupAdded = false;
        if (!cleanupAdded) {
            cleanupAdded = true;
            qAddPostRoutine([] { delete Instance.data(); });
        }
    }
    return Instance.data();
}

} // namespace quorvel
