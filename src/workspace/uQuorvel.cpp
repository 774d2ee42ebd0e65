#include "workspace/uQuorvel.h"
#include "workspace/uQuorvelHelpers.h"

#include "platform/Bevel.h"
#include "platform/Controls.h"
#include "platform/Environment.h"
#include "platform/FailureReport.h"
#include "platform/GradientCaption.h"
#include "platform/ProgramLook.h"
#include "platform/ScreenReader.h"
#include "platform/ShadowLabel.h"
#include "platform/Shell.h"
#include "platform/WindowFrame.h"
#include "settings/ParametersSection.h"
#include "settings/ToolsSettings.h"
#include "texts/MainWindowTexts.h"
#include "texts/ZarnLanguage.h"
#include "ui/ZarnAbout.h"
#include "ui/ZarnCursor.h"
#include "ui/ZarnDialogs.h"
#include "ui/ZarnLoading.h"
#include "ui/ZarnMessages.h"
#include "ui/ZarnResources.h"
#include "util/Placement.h"
#include "util/ProcessValues.h"
#include "workspace/MagnifierWindow.h"
#include "workspace/PictureImage.h"
#include "workspace/WorkspaceGlobals.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QShortcut>
#include <QSizeGrip>
#include <QStackedWidget>
#include <QStatusTipEvent>
#include <QToolButton>

#include <exception>

namespace quorvel {

using namespace mainwindow;

namespace {

constexpr int kDesignWidth = 666;
constexpr int kDesignHeight = 444;
constexpr int kMinWidth = 424;
constexpr int kMinHeight = 151;
constexpr int kStatusBarHeight = 18;
constexpr int kFadeMs = 500;

} // namespace

namespace {

// Qt tells a screen reader a menu bar's items, not the bar in its corner that
// holds Help: the window lists that bar among its own children.
class MainWindowAccessible : public QAccessibleWidget {
public:
    explicit MainWindowAccessible(TfrmQuorvel* window)
        : QAccessibleWidget(window, QAccessible::Window) {}
    int childCount() const override { return QAccessibleWidget::childCount() + (corner() ? 1 : 0); }
    QAccessibleInterface* child(int index) const override {
        if (index == QAccessibleWidget::childCount() && corner())
            return QAccessible::queryAccessibleInterface(corner());
        return QAccessibleWidget::child(index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child && corner() && child->object() == corner())
            return QAccessibleWidget::childCount();
        return QAccessibleWidget::indexOfChild(child);
    }

private:
    QWidget* corner() const {
        const auto* window = static_cast<const TfrmQuorvel*>(widget());
        QWidget* bar =
            window->MainMenu ? window->MainMenu->cornerWidget(Qt::TopRightCorner) : nullptr;
        return bar && bar->isVisibleTo(window->MainMenu) ? bar : nullptr;
    }
};

// The bar in the main bar's corner, as the window's child: its own parent would
// be the main bar, which does not count it among its items (a screen reader
// walking up from Help found no place for it there).
class CornerBarAccessible : public QAccessibleWidget {
public:
    explicit CornerBarAccessible(QMenuBar* bar) : QAccessibleWidget(bar, QAccessible::MenuBar) {}
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(widget()->window());
    }
    int childCount() const override { return int(widget()->actions().size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<QAction*> items = widget()->actions();
        if (index < 0 || index >= items.size()) return nullptr;
        if (QAccessibleInterface* item = QAccessible::queryAccessibleInterface(items[index]))
            return item;
        // Qt makes a menu's item when the menu is asked for its parent.
        if (QMenu* menu = items[index]->menu())
            if (QAccessibleInterface* popup = QAccessible::queryAccessibleInterface(menu))
                return popup->parent();
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child ? int(widget()->actions().indexOf(qobject_cast<QAction*>(child->object())))
                     : -1;
    }
};

QAccessibleInterface* MainWindowFactory(const QString&, QObject* object) {
    if (auto* window = dynamic_cast<TfrmQuorvel*>(object)) return new MainWindowAccessible(window);
    if (auto* bar = qobject_cast<QMenuBar*>(object))
        if (auto* main = qobject_cast<QMenuBar*>(bar->parentWidget());
            main && main->cornerWidget(Qt::TopRightCorner) == bar &&
            dynamic_cast<TfrmQuorvel*>(main->window()))
            return new CornerBarAccessible(bar);
    return nullptr;
}

} // namespace

TfrmQuorvel::TfrmQuorvel(QWidget* parent) : QWidget(parent, Qt::Window) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(MainWindowFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    // The menu font may have changed since the start.
    RefreshNonClientMetrics();
    // The window frees itself when it closes, and with it the program ends.
    setAttribute(Qt::WA_DeleteOnClose);
    Frame = new WindowFrame(this, WindowFrame::Border::Sizeable);
    Frame->caption()->setFont(PixelFont("Times New Roman", 19, true));
    Frame->caption()->setFontColor(Qt::white);
    Frame->relayout();
    BuildForm();
    AttachMenuPainters();
    FormCreate();
}

TfrmQuorvel::~TfrmQuorvel() = default;

void TfrmQuorvel::BuildForm() {
    setObjectName(QStringLiteral("frmQuorvel"));
    setFont(PixelFont("MS Sans Serif", 11));
    SetTextColor(this, Qt::black);
    resize(kDesignWidth, kDesignHeight);

    auto* form = Column(this);
    BuildMenus();
    form->setMenuBar(MainMenu);

    BevelMenu = new TBevel(TBevel::Shape::TopLine, TBevel::Style::Raised, this);
    BevelMenu->setFixedHeight(1);
    form->addWidget(BevelMenu);

    PanelPageControl = new QWidget(this);
    form->addWidget(PanelPageControl, 1);
    // The panel has a single page, so it lives directly on its holder: a page
    // control would add only tabs nobody sees.
    pnlGeneralPanel = new QWidget(PanelPageControl);
    Column(PanelPageControl)->addWidget(pnlGeneralPanel);
    auto* general = Column(pnlGeneralPanel);

    BuildToolbar();
    general->addWidget(pnlToolbar);
    BevelForm = new TBevel(TBevel::Shape::TopLine, TBevel::Style::Raised, pnlGeneralPanel);
    BevelForm->setFixedHeight(2);
    general->addWidget(BevelForm);

    lblInformation = new ShadowLabel(QString(), pnlGeneralPanel);
    lblInformation->setObjectName(QStringLiteral("lblInformation"));
    lblInformation->setFont(PixelFont("Times New Roman", 64, true, true));
    lblInformation->setFontColor(clSilver);
    lblInformation->setShadowColor(Qt::white);
    lblInformation->setShadowPosition(ShadowLabel::ShadowPosition::UpperLeft);
    lblInformation->setMinimumSize(1, 1);
    // Room for the italic's overhang: a line that fills the width would touch the borders.
    lblInformation->setContentsMargins(12, 0, 12, 0);
    lblInformation->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    general->addWidget(lblInformation, 1);

    pnlWorkingPanel = new QWidget(pnlGeneralPanel);
    auto* working = Column(pnlWorkingPanel);
    working->setContentsMargins(5, 5, 5, 5);
    ScrollBox = new QScrollArea(pnlWorkingPanel);
    ScrollBox->setFrameShape(QFrame::NoFrame);
    ScrollBox->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The picture area inside takes the keyboard; the box around it is no
    // stop of its own (a screen reader met an unnamed one there).
    ScrollBox->setFocusPolicy(Qt::NoFocus);
    Image = new TPictureImage;
    Image->setObjectName(QStringLiteral("Image"));
    Image->setFocusPolicy(Qt::StrongFocus);
    Image->move(0, 0);
    ScrollBox->setWidget(Image);
    working->addWidget(ScrollBox);
    general->addWidget(pnlWorkingPanel, 1);

    BuildStatusBar();
    form->addWidget(pnlStatusBar);
}

void TfrmQuorvel::BuildStatusBar() {
    auto* statusFrame = new QFrame(this);
    statusFrame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    statusFrame->setLineWidth(1);
    statusFrame->setFixedHeight(kStatusBarHeight);
    pnlStatusBar = statusFrame;
    _nbStatusBar = new QStackedWidget(pnlStatusBar);
    Row(pnlStatusBar)->addWidget(_nbStatusBar);
    // The frame is the only margin: a 13-pixel font needs the 16 pixels inside it.
    static_cast<QHBoxLayout*>(pnlStatusBar->layout())->setContentsMargins(0, 0, 0, 0);

    // Page "Info": pointer position and the picture's path.
    pnlInfo = new QWidget;
    auto* info = Row(pnlInfo);
    lblCursorPos = new QLabel(pnlInfo);
    lblCursorPos->setFixedWidth(88);
    lblCursorPos->setAlignment(Qt::AlignCenter);
    lblCursorPos->setFont(PixelFont("Tahoma", 15));
    SetTextColor(lblCursorPos, Qt::black);
    info->addWidget(lblCursorPos);
    BevelStatusBar = new TBevel(TBevel::Shape::LeftLine, TBevel::Style::Raised, pnlInfo);
    BevelStatusBar->setFixedWidth(2);
    info->addWidget(BevelStatusBar);
    lblZoom = new QLabel(pnlInfo);
    lblZoom->setObjectName(QStringLiteral("lblZoom"));
    lblZoom->setFixedWidth(56);
    lblZoom->setAlignment(Qt::AlignCenter);
    lblZoom->setFont(PixelFont("Tahoma", 15));
    SetTextColor(lblZoom, Qt::black);
    info->addWidget(lblZoom);
    BevelZoom = new TBevel(TBevel::Shape::LeftLine, TBevel::Style::Raised, pnlInfo);
    BevelZoom->setFixedWidth(2);
    info->addWidget(BevelZoom);
    lblPathNull = new QWidget(pnlInfo);
    lblPathNull->setFixedWidth(3);
    info->addWidget(lblPathNull);
    pnlPath = new QWidget(pnlInfo);
    // The path is shortened to the panel: the label must not widen it.
    pnlPath->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    pnlPath->setMinimumWidth(1);
    lblPath = new QLabel(pnlPath);
    lblPath->setFont(PixelFont("MS Sans Serif", 13));
    SetTextColor(lblPath, clNavy);
    Row(pnlPath)->addWidget(lblPath, 0, Qt::AlignLeft);
    info->addWidget(pnlPath, 1);
    imgResize = new QSizeGrip(pnlInfo);
    imgResize->setFixedSize(16, 16);
    info->addWidget(imgResize, 0, Qt::AlignBottom);
    _nbStatusBar->addWidget(pnlInfo);

    // Page "Hint": the long hint of the control or menu item under the pointer.
    lblHint = new QLabel;
    lblHint->setAlignment(Qt::AlignCenter);
    lblHint->setFont(PixelFont("Times New Roman", 15, false, true));
    SetTextColor(lblHint, Qt::blue);
    _nbStatusBar->addWidget(lblHint);

    // Page "Star": shown until a file has been chosen.
    pnlStar = new QWidget;
    auto* star = Row(pnlStar);
    lblStatusStart = new QLabel(pnlStar);
    lblStatusStart->setAlignment(Qt::AlignCenter);
    lblStatusStart->setFont(PixelFont("Tahoma", 13));
    SetTextColor(lblStatusStart, clPurple);
    star->addWidget(lblStatusStart, 1);
    imgResizeStart = new QSizeGrip(pnlStar);
    imgResizeStart->setFixedSize(16, 16);
    star->addWidget(imgResizeStart, 0, Qt::AlignBottom);
    _nbStatusBar->addWidget(pnlStar);
}

void TfrmQuorvel::FormCreate() {
    // The name the desktop shows for the program.
    QCoreApplication::setApplicationName(QString::fromStdString(ProgramName));

    int width = kDesignWidth, height = kDesignHeight;
    if (BorderAllowance > 0) {
        height += BorderAllowance;
        width += BorderAllowance;
    }
    resize(width, height);
    move(PlaceInCurrentWorkArea(QSize(width, height), pmCentre, pmCentre));
    setMinimumSize(kMinWidth, kMinHeight);

    InitControls();

    // The window menu keeps its entries and gains "&About...".
    TrimMainSystemMenu(this, true, AboutCommand);
}

void TfrmQuorvel::InitControls() {
    // The filters are built once, in English, for the font in force now.
    SaveFilterIndex = 2;
    SaveFilter = BuildSaveFilter(DefaultFilterExtraWidth);
    OpenFilterTail = BuildOpenFilter(DefaultFilterExtraWidth);

    mnEnglish->setData(0);
    mnRussian->setData(1);

    // Commands: menu items, their tool buttons and the context menu share handlers.
    // A command's failure is caught at its own boundary, never inside Qt's dispatch.
    const auto onTrigger = [this](QAction* item, auto handler) {
        QObject::connect(item, &QAction::triggered, this, Guarded(std::move(handler)));
    };
    onTrigger(mnOpen, [this] { mnOpenClick(); });
    onTrigger(mnProperties, [this] { mnPropertiesClick(); });
    onTrigger(mnExit, [this] { ExitClick(); });
    for (QAction* item : {mnEnglish, mnRussian})
        onTrigger(item, [this, item] { LanguageClick(item); });
    onTrigger(mnSave, [this] { mnSaveClick(); });
    onTrigger(mnSelect, [this] { mnSelectClick(); });
    onTrigger(mnCopy, [this] { mnCopyClick(); });
    LastBounds = ReadLastBounds();
    onTrigger(mnPreviousBounds, [this] { mnPreviousBoundsClick(); });
    onTrigger(mnBounds, [this] { mnBoundsClick(); });
    onTrigger(mnCopyBounds, [this] { mnCopyBoundsClick(); });
    onTrigger(mnAlignJpeg, [this] { mnAlignJpegClick(); });
    onTrigger(mnPaste, [this] { mnPasteClick(); });
    mnUpright->setChecked(ReadUpright());
    mnKeepLocation->setChecked(ReadKeepLocation());
    QObject::connect(mnKeepLocation, &QAction::triggered, this,
                     [this](bool on) { RunGuarded([&] { SaveKeepLocation(on); }); });
    QObject::connect(mnUpright, &QAction::triggered, this,
                     [this](bool on) { RunGuarded([&] { SaveUpright(on); }); });
    mnFitLarge->setChecked(ReadFitLarge());
    QObject::connect(mnFitLarge, &QAction::triggered, this,
                     [](bool on) { RunGuarded([&] { SaveFitLarge(on); }); });
    // The zoom keys act on the picture at the pointer when it is over it.
    const auto pointerOverImage = [this]() -> std::optional<QPoint> {
        const QPoint at = Image->mapFromGlobal(QCursor::pos());
        const QWidget* viewport = ScrollBox->viewport();
        if (!viewport->rect().contains(viewport->mapFromGlobal(QCursor::pos())))
            return std::nullopt;
        return at;
    };
    onTrigger(mnZoomIn, [this, pointerOverImage] { Image->zoomIn(pointerOverImage()); });
    onTrigger(mnZoomOut, [this, pointerOverImage] { Image->zoomOut(pointerOverImage()); });
    onTrigger(mnZoomFit, [this] { Image->zoomFit(); });
    onTrigger(mnZoomActual, [this] { Image->zoomActual(); });
    QObject::connect(Image, &TPictureImage::zoomChanged, this,
                     [this](const QString& percent) { SetShownText(lblZoom, percent); });
    QObject::connect(mnMagnifier, &QAction::triggered, this,
                     [this](bool on) { RunGuarded([&] { mnMagnifierClick(on); }); });
    // The magnifier's zoom keys, where it is shown.
    for (const auto& [key, steps] : {std::pair{QKeySequence(Qt::CTRL | Qt::Key_Plus), 1},
                                     std::pair{QKeySequence(Qt::CTRL | Qt::Key_Equal), 1},
                                     std::pair{QKeySequence(Qt::CTRL | Qt::Key_Minus), -1}}) {
        auto* shortcut = new QShortcut(key, this);
        QObject::connect(shortcut, &QShortcut::activated, this, Guarded([this, steps = steps] {
                             if (Magnifier && Magnifier->isVisible()) Magnifier->stepZoom(steps);
                         }));
    }
    QObject::connect(Image, &TPictureImage::pointerAt, this,
                     [this](const QPoint& at) { MagnifierAt(at); });
    QObject::connect(Image, &TPictureImage::selectionSizeText, this,
                     [this] { MagnifierAt(std::nullopt); });
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
                     [this] { ClipboardChanged(); });
    ClipboardChanged();
    setAcceptDrops(true);
    const std::initializer_list<std::pair<QAction*, BorderMove>> moves = {
        {mnMoveLeft_L, BorderMove::mnMoveLeft_L},     {mnMoveLeft_R, BorderMove::mnMoveLeft_R},
        {mnMoveUpper_U, BorderMove::mnMoveUpper_U},   {mnMoveUpper_D, BorderMove::mnMoveUpper_D},
        {mnMoveRight_L, BorderMove::mnMoveRight_L},   {mnMoveRight_R, BorderMove::mnMoveRight_R},
        {mnMoveBottom_U, BorderMove::mnMoveBottom_U}, {mnMoveBottom_D, BorderMove::mnMoveBottom_D}};
    for (const auto& [item, move] : moves) {
        // Held down, a move key repeats at the keyboard's rate.
        item->setAutoRepeat(true);
        // An init-capture: clang 14 (the sanitizer build) cannot capture a binding by name.
        onTrigger(item, [this, m = move] { MoveBorderClick(m); });
    }
    onTrigger(mnBrowsing, [this] { mnBrowsingClick(); });
    onTrigger(mnInfo, [this] { mnInfoClick(); });
    onTrigger(mnKeyboard, [this] { mnKeyboardClick(); });
    onTrigger(mnAbout, [this] { mnAboutClick(); });
    QObject::connect(btnExit_E, &QToolButton::clicked, mnExit, &QAction::trigger);
    QObject::connect(btnOpen_E, &QToolButton::clicked, mnOpen, &QAction::trigger);
    QObject::connect(btnSave_E, &QToolButton::clicked, mnSave, &QAction::trigger);
    QObject::connect(btnView_E, &QToolButton::clicked, mnBrowsing, &QAction::trigger);
    // The context menu opens only on a finished selection and runs its
    // commands whatever their menu-bar twins show.
    onTrigger(pmSave, [this] { mnSaveClick(); });
    onTrigger(pmCopy, [this] { mnCopyClick(); });
    // The context menu's state ends before its command runs: Qt hides a menu
    // before it triggers the item chosen.
    QObject::connect(pmImage, &QMenu::aboutToHide, Image, &TPictureImage::contextMenuClosed);

    // The picture control reports what its selection shows.
    QObject::connect(Image, &TPictureImage::selectionSizeText, this,
                     [this](const QString& text) { ShowSelectionSize(text); });
    QObject::connect(Image, &TPictureImage::cursorText, this,
                     [this](const QString& text) { ShowCursorPos(text); });
    QObject::connect(Image, &TPictureImage::actionsEnabled, this,
                     [this](bool valid) { ComponentChange(valid); });
    QObject::connect(
        Image, &TPictureImage::contextMenuRequested, this,
        [this](const QPoint& globalPos) { RunGuarded([&] { ShowContextMenu(globalPos); }); });

    // Moving the pointer anywhere off the picture forgets its coordinates.
    SetSlotCursor(this, crArrow3D);
    setMouseTracking(true);
    installEventFilter(this);
    for (QWidget* panel :
         {pnlGeneralPanel, pnlToolbar, pnlToolbarBevel, pnlEnglish, pnlEnglishBtn, pnlView_E,
          pnlRussian, pnlRussianBtn, static_cast<QWidget*>(lblSelectRect), pnlWorkingPanel,
          static_cast<QWidget*>(ScrollBox), ScrollBox->viewport(), pnlStatusBar, pnlInfo}) {
        SetSlotCursor(panel, crArrow3D);
        panel->setMouseTracking(true);
        panel->installEventFilter(this);
    }

    // The toolbar pages keep their own language whatever is in force.
    struct ButtonSetup {
        QToolButton* button;
        int picture;
        QString caption;
        QString hint;
    };
    for (const ButtonSetup& b : {
             ButtonSetup{btnExit_E, 0, RowAt(sExit, 0), RowAt(sHintClickHereToExit, 0)},
             ButtonSetup{btnOpen_E, 6, RowAt(sOpen, 0),
                         Text(MakeHint(std::string(sClickHereTo.text[0]) +
                                       std::string(sOpenSourceGraphicsFile.text[0])))},
             ButtonSetup{btnSave_E, 7, RowAt(sSave, 0), RowAt(sSaveSelectedAreaDescr, 0)},
             ButtonSetup{btnView_E, 11, QString(), Text(MakeHint(sBrowsingDescr.text[0]))},
         }) {
        SetSlotCursor(b.button, crHand3D);
        b.button->setText(b.caption);
        SetHint(b.button, b.hint);
        b.button->setIcon(MenuImage(b.picture));
    }
    for (QWidget* panel : {pnlRussian, pnlRussianBtn}) SetSlotCursor(panel, crArrow3D);
    struct Twin {
        QToolButton* russian;
        QToolButton* english;
        QString caption;
        QString hint;
    };
    for (const Twin& t : {
             Twin{btnExit_R, btnExit_E, RowAt(sExit, 1), RowAt(sHintClickHereToExit, 1)},
             Twin{btnOpen_R, btnOpen_E, RowAt(sOpen, 1),
                  Text(MakeHint(std::string(sClickHereTo.text[1]) +
                                std::string(sOpenSourceGraphicsFile.text[1])))},
             Twin{btnSave_R, btnSave_E, RowAt(sSave, 1), RowAt(sSaveSelectedAreaDescr, 1)},
             Twin{btnView_R, btnView_E, QString(), Text(MakeHint(sBrowsingDescr.text[1]))},
         }) {
        CloneSpeedButton(t.russian, t.english, t.caption, t.hint);
        SetSlotCursor(t.russian, crHand3D);
    }
    // A glyph alone shows what Browsing does; a screen reader needs its name.
    btnView_E->setAccessibleName(RowAt(sMenuBrowsing, 0));
    btnView_R->setAccessibleName(RowAt(sMenuBrowsing, 1));

    SetSlotCursor(lblInformation, crWait3D);
    lblInformation->setAlignment(Qt::AlignCenter);
    lblInformation->setWordWrap(true);
    SetSlotCursor(Image, crArrow3D);
    Image->setMouseTracking(true);
    SetSlotCursor(lblStatusStart, crArrow3D);
    pnlPath->installEventFilter(this);

    ApplyTexts();
    SetPictureState(false);
    ShowStatusPage(StatusPage = spStar);
}

void TfrmQuorvel::SetPictureState(bool Loaded) {
    // The position shown last belongs to the picture before.
    SetShownText(lblCursorPos, Text(sUnknown));
    CursorPosShown = false;
    Image->resetSelection();
    SetSelectionActionsEnabled(false);
    mnProperties->setEnabled(Loaded && !PictureFromClipboard);
    mnSelect->setEnabled(Loaded);
    mnPreviousBounds->setEnabled(Loaded && LastBounds.has_value());
    mnBounds->setEnabled(Loaded);
    for (QAction* zoom : {mnZoomIn, mnZoomOut, mnZoomFit, mnZoomActual}) zoom->setEnabled(Loaded);
    if (!Loaded) SetShownText(lblZoom, QString());
    // Browsing only helps a picture larger than the window can show.
    // The picture's own size: the control's follows the zoom and the display's scale.
    const Picture& shown = Image->picture();
    mnBrowsing->setEnabled(shown.width() > MaxPictureSize.Width ||
                           shown.height() > MaxPictureSize.Height);
    pnlView_E->setVisible(mnBrowsing->isEnabled());
    pnlView_R->setVisible(mnBrowsing->isEnabled());
    SetShownText(lblSelectRect, QString());
    imgTemp = SourcePicture();
    lblInformation->setVisible(!Loaded);
    pnlWorkingPanel->setVisible(Loaded);
}

void TfrmQuorvel::SetSelectionActionsEnabled(bool enabled) {
    mnSave->setEnabled(enabled);
    btnSave_E->setEnabled(enabled);
    btnSave_R->setEnabled(enabled);
    mnCopy->setEnabled(enabled);
    mnCopyBounds->setEnabled(enabled);
    mnAlignJpeg->setEnabled(enabled);
    // On the menu itself: its item follows it, and enabling the window again
    // (after the progress window) does not enable it behind our back.
    mnMove->setEnabled(enabled);
    // The move keys must not reach their items while Move is disabled.
    for (QMenu* border : {mnMoveLeft, mnMoveUpper, mnMoveRight, mnMoveBottom})
        for (QAction* item : border->actions()) item->setEnabled(enabled);
}

void TfrmQuorvel::ComponentChange(bool Valid) {
    if (!MainActivated || ComponentChanging) return;
    ComponentChanging = true;
    struct Release {
        ~Release() { ComponentChanging = false; }
    } release;
    SetSelectionActionsEnabled(Valid);
}

void TfrmQuorvel::LanguageClick(QAction* Sender) {
    const int language = Sender->data().toInt();
    if (language == LanguageIndex) return;
    // The switch is made whole even when the choice cannot be kept: every window
    // speaks the chosen language, and the failure is then told in it.
    LanguageIndex = static_cast<std::uint8_t>(language);
    std::exception_ptr failure;
    try {
        SaveLanguage();
    } catch (...) {
        failure = std::current_exception();
    }
    ApplyTexts();
    FocusWorkArea();
    if (failure) std::rethrow_exception(failure);
}

void TfrmQuorvel::FocusWorkArea() {
    Image->setFocus(Qt::OtherFocusReason);
}

void TfrmQuorvel::mnPropertiesClick() {
    ShowFileProperties(PicturePath);
}

void TfrmQuorvel::ExitClick() {
    close();
}

void TfrmQuorvel::mnInfoClick() {
    ShowMsgAt(OwnerPlacementOf(this), Text(sSelectionInstructions), 0, false);
}

void TfrmQuorvel::mnAboutClick() {
    CallAboutProc();
}

void TfrmQuorvel::FormKeyDown(int Key) {
    if (Key == Qt::Key_Escape && ConfirmExit(OwnerPlacementOf(this))) close();
}

bool TfrmQuorvel::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::WindowActivate:
        FormActivate();
        break;
    case QEvent::StatusTip:
        AppHint(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    default:
        break;
    }
    return QWidget::event(event);
}

bool TfrmQuorvel::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseMove:
        if (watched != pmImage) FormMouseMove();
        break;
    case QEvent::StatusTip:
        if (watched == pmImage) {
            AppHint(static_cast<QStatusTipEvent*>(event)->tip());
            return true;
        }
        break;
    case QEvent::Resize:
        if (watched == pnlPath) FormResize();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmQuorvel::FormActivate() {
    if (MainActivated) return;
    MainActivated = true;
    FormResize();
    FreeLoadingWindow();
    setWindowTitle(Text(sAppTitle));
    QCoreApplication::processEvents();
    // The magnifier as the user left it.
    RunGuarded([&] {
        if (ReadMagnifierSettings().shown) {
            mnMagnifier->setChecked(true);
            mnMagnifierClick(true);
        }
    });
}

void TfrmQuorvel::mnMagnifierClick(bool shown) {
    mnMagnifier->setChecked(shown);
    if (shown) {
        if (!Magnifier) {
            const MagnifierSettings kept = ReadMagnifierSettings();
            Magnifier = new MagnifierWindow(this);
            Magnifier->setZoom(kept.zoom);
            Magnifier->setShowJpegBlocks(kept.jpegBlocks);
            Magnifier->placeAtStart(kept.place);
            QObject::connect(Magnifier, &MagnifierWindow::closedByUser, this, Guarded([this] {
                                 mnMagnifier->setChecked(false);
                                 SaveMagnifierShown(false);
                             }));
        }
        Magnifier->show();
        MagnifierAt(std::nullopt);
    } else if (Magnifier) {
        Magnifier->hide();
    }
    SaveMagnifierShown(shown);
}

void TfrmQuorvel::MagnifierAt(std::optional<QPoint> centre) {
    if (!Magnifier || !Magnifier->isVisible()) return;
    const Picture* picture = Image->hasPicture() ? &Image->picture() : nullptr;
    const PictureSamples* samples = &Image->facts().samples;
    Magnifier->setJpegBlocks(OpenedJpegBlockLines());
    if (centre)
        Magnifier->showAround(picture, Image->selection().Frame(), *centre, samples);
    else
        Magnifier->refresh(picture, Image->selection().Frame(), samples);
}

void TfrmQuorvel::FormResize() {
    QString shown = ShortenPath(PicturePath, lblPath->font(), pnlPath->width());
    // A file name too long on its own loses its middle, never its end unseen.
    const QFontMetrics metrics(lblPath->font());
    if (metrics.horizontalAdvance(shown) > pnlPath->width())
        shown = metrics.elidedText(shown, Qt::ElideMiddle, pnlPath->width());
    lblPath->setText(shown);
    // The whole path as a tooltip when the bar shows less.
    if (shown != PicturePath)
        SetHint(lblPath, Text(MakeHint(PicturePath.toStdString())));
    else
        ClearHint(lblPath);
}

void TfrmQuorvel::FormMouseMove() {
    SetShownText(lblCursorPos, Text(sUnknown));
    CursorPosShown = false;
}

void TfrmQuorvel::AppHint(const QString& hint) {
    if (!hint.isEmpty()) {
        lblHint->setText(hint);
        _nbStatusBar->setCurrentIndex(spHint);
    } else {
        _nbStatusBar->setCurrentIndex(StatusPage);
    }
}

void TfrmQuorvel::ShowStatusPage(int page) {
    _nbStatusBar->setCurrentIndex(page);
}

void TfrmQuorvel::closeEvent(QCloseEvent* event) {
    // While work runs behind the progress window, RunBehindProgress refuses
    // every close request before it gets here.
    if (FadedOut) {
        event->accept();
        return;
    }
    FormClose();
    // Fading needs a compositor; without one the window just goes.
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !CompositorRunning()) {
        event->accept();
        return;
    }
    event->ignore();
    FadedOut = true;
    auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
    fade->setDuration(kFadeMs);
    fade->setStartValue(windowOpacity());
    fade->setEndValue(0.0);
    QObject::connect(fade, &QPropertyAnimation::finished, this, [this] { close(); });
    fade->start();
}

void TfrmQuorvel::FormClose() {
    MainActivated = false;
    ReleaseWorkObjects();
}

void TfrmQuorvel::ReleaseWorkObjects() {
    imgTemp = SourcePicture();
}

} // namespace quorvel
