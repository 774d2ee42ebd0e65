#include "workspace/uQuorvel.h"

#include "platform/Bevel.h"
#include "platform/Controls.h"
#include "platform/Environment.h"
#include "platform/GradientCaption.h"
#include "platform/ProgramLook.h"
#include "platform/ShadowLabel.h"
#include "platform/WindowFrame.h"
#include "settings/uData.h"
#include "texts/ZarnLanguage.h"
#include "texts/uUnit.h"
#include "ui/ZarnCursor.h"
#include "ui/ZarnLoading.h"
#include "ui/ZarnMessages.h"
#include "ui/ZarnResources.h"
#include "util/ZarnType.h"
#include "util/ZarnUnit.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QShortcut>
#include <QSizeGrip>
#include <QStackedWidget>
#include <QStatusTipEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace quorvel {

namespace {

constexpr int kDesignWidth = 666;
constexpr int kDesignHeight = 444;
constexpr int kMinWidth = 424;
constexpr int kMinHeight = 151;
constexpr int kToolbarHeight = 26;
constexpr int kStatusBarHeight = 18;

// Catalogue texts are UTF-8 with "\r" as their line break.
QString Text(std::string_view text) {
    QString result = QString::fromUtf8(text.data(), qsizetype(text.size()));
    result.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return result;
}

QString Text(const t_RPL& row) { return Text(Tr(row)); }

QString RowAt(const t_RPL& row, int language) {
    return Text(row.text[language]);
}

QFont PixelFont(const char* family, int pixels, bool bold = false, bool italic = false) {
    QFont font{QString::fromLatin1(family)};
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

void SetTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

QHBoxLayout* Row(QWidget* parent) {
    auto* layout = new QHBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

QVBoxLayout* Column(QWidget* parent) {
    auto* layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// A flat tool button of the toolbar: 22 pixels high at y 2, followed by a 2 x 22 bevel.
QToolButton* ToolButton(QWidget* parent, int x, int width, const QColor& color, TBevel** bevel) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setGeometry(x, 2, width, 22);
    SetTextColor(button, color);
    *bevel = new TBevel(TBevel::Shape::LeftLine, TBevel::Style::Raised, parent);
    (*bevel)->setGeometry(x + width, 2, 2, 22);
    return button;
}

} // namespace

TfrmQuorvel::TfrmQuorvel(QWidget* parent) : QWidget(parent, Qt::Window) {
    // The menu font may have changed since the start.
    RefreshNonClientMetrics();
    // The window frees itself when it closes, and with it the program ends.
    setAttribute(Qt::WA_DeleteOnClose);
    Frame = new WindowFrame(this, WindowFrame::Border::Sizeable);
    QFont captionFont = PixelFont("Times New Roman", 19, true);
    Frame->caption()->setFont(captionFont);
    Frame->caption()->setFontColor(Qt::white);
    Frame->relayout();
    BuildForm();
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
    // The design keeps this panel on a page control whose tabs are never seen;
    // it lives directly on its holder here.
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
    lblInformation->setFontColor(QColor(0xc0, 0xc0, 0xc0)); // silver
    lblInformation->setShadowColor(Qt::white);
    lblInformation->setShadowPosition(ShadowLabel::ShadowPosition::UpperLeft);
    lblInformation->setMinimumSize(1, 1);
    lblInformation->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    general->addWidget(lblInformation, 1);

    pnlWorkingPanel = new QWidget(pnlGeneralPanel);
    auto* working = Column(pnlWorkingPanel);
    working->setContentsMargins(5, 5, 5, 5);
    ScrollBox = new QScrollArea(pnlWorkingPanel);
    ScrollBox->setFrameShape(QFrame::NoFrame);
    Image = new QLabel;
    Image->move(0, 0);
    ScrollBox->setWidget(Image);
    working->addWidget(ScrollBox);
    general->addWidget(pnlWorkingPanel, 1);

    BuildStatusBar();
    form->addWidget(pnlStatusBar);
}

void TfrmQuorvel::BuildMenus() {
    MainMenu = new QMenuBar(this);
    // Menus keep the desktop's menu font, not the form's.
    MainMenu->setFont(QApplication::font(MainMenu));

    mnFile = MainMenu->addMenu(QString());
    mnSave = mnFile->addAction(QString());
    mnSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    mnFile->addSeparator();
    mnProperties = mnFile->addAction(QString());
    mnProperties->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Return));
    mnFile->addSeparator();
    mnExit = mnFile->addAction(QString());
    // File > Exit owns Alt+F4 here; the frame's own close key would make it ambiguous.
    const QKeySequence exitKey(Qt::ALT | Qt::Key_F4);
    for (QShortcut* frameKey : findChildren<QShortcut*>())
        if (frameKey->key() == exitKey)
            frameKey->setEnabled(false);
    mnExit->setShortcut(exitKey);
    QObject::connect(mnExit, &QAction::triggered, this, [this] { ExitClick(); });
    // Window shortcuts, so the form sees these keys before its controls do.
    for (const int key : {int(Qt::Key_Escape), int(Qt::Key_F1)}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        QObject::connect(shortcut, &QShortcut::activated, this, [this, key] { FormKeyDown(key); });
    }

    mnLanguage = MainMenu->addMenu(QString());
    mnEnglish = mnLanguage->addAction(QString());
    mnRussian = mnLanguage->addAction(QString());
    for (QAction* item : {mnEnglish, mnRussian})
        QObject::connect(item, &QAction::triggered, this, [this, item] { LanguageClick(item); });

    mnHelp = MainMenu->addMenu(QString());
    mnInfo = mnHelp->addAction(QString());
    mnAbout = mnHelp->addAction(QString());
    QObject::connect(mnInfo, &QAction::triggered, this, [this] { mnInfoClick(); });
    QObject::connect(mnAbout, &QAction::triggered, this, [this] { mnAboutClick(); });
    RightJustifyMenuItem(MainMenu, mnHelp->menuAction(), true);
}

void TfrmQuorvel::BuildToolbar() {
    pnlToolbar = new QWidget(pnlGeneralPanel);
    pnlToolbar->setFixedHeight(kToolbarHeight);
    auto* toolbar = Row(pnlToolbar);

    pnlToolbarBevel = new QWidget(pnlToolbar);
    pnlToolbarBevel->setFixedWidth(10);
    BevelToolbar = new TBevel(TBevel::Shape::Box, TBevel::Style::Raised, pnlToolbarBevel);
    BevelToolbar->setGeometry(3, 1, 4, 24);
    toolbar->addWidget(pnlToolbarBevel);

    _Notebook = new QStackedWidget(pnlToolbar);
    // One page per language, each in its own language for good.
    pnlEnglish = new QWidget;
    pnlEnglishBtn = new QWidget(pnlEnglish);
    pnlEnglishBtn->setFixedWidth(200);
    Row(pnlEnglish)->addWidget(pnlEnglishBtn, 0, Qt::AlignLeft);
    static_cast<QHBoxLayout*>(pnlEnglish->layout())->addStretch(1);
    btnExit_E = ToolButton(pnlEnglishBtn, 0, 58, Qt::red, &BevelExit_E);
    _Notebook->addWidget(pnlEnglish);

    pnlRussian = new QWidget;
    pnlRussianBtn = new QWidget(pnlRussian);
    pnlRussianBtn->setFixedWidth(245);
    Row(pnlRussian)->addWidget(pnlRussianBtn, 0, Qt::AlignLeft);
    static_cast<QHBoxLayout*>(pnlRussian->layout())->addStretch(1);
    btnExit_R = ToolButton(pnlRussianBtn, 0, 68, Qt::red, &BevelExit_R);
    _Notebook->addWidget(pnlRussian);
    toolbar->addWidget(_Notebook, 1);

    lblSelectRect = new QLabel(pnlToolbar);
    lblSelectRect->setFixedWidth(125);
    lblSelectRect->setAlignment(Qt::AlignCenter);
    lblSelectRect->setFont(PixelFont("Tahoma", 19, true));
    SetTextColor(lblSelectRect, Qt::black);
    toolbar->addWidget(lblSelectRect);
}

void TfrmQuorvel::BuildStatusBar() {
    auto* statusFrame = new QFrame(this);
    statusFrame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    statusFrame->setLineWidth(1);
    statusFrame->setFixedHeight(kStatusBarHeight);
    pnlStatusBar = statusFrame;
    _nbStatusBar = new QStackedWidget(pnlStatusBar);
    Row(pnlStatusBar)->addWidget(_nbStatusBar);
    static_cast<QHBoxLayout*>(pnlStatusBar->layout())->setContentsMargins(1, 1, 1, 1);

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
    lblPathNull = new QWidget(pnlInfo);
    lblPathNull->setFixedWidth(3);
    info->addWidget(lblPathNull);
    pnlPath = new QWidget(pnlInfo);
    lblPath = new QLabel(pnlPath);
    lblPath->setFont(PixelFont("MS Sans Serif", 13));
    SetTextColor(lblPath, QColor(0x00, 0x00, 0x80)); // navy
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
    SetTextColor(lblStatusStart, QColor(0x80, 0x00, 0x80)); // purple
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
    move(PlaceInCurrentWorkArea(QSize(width, height), 0, 0));
    setMinimumSize(kMinWidth, kMinHeight);

    InitControls();

    // The window menu keeps its entries and gains "&About...".
    TrimMainSystemMenu(this, true, AboutCommand);
}

void TfrmQuorvel::InitControls() {
    mnEnglish->setData(0);
    mnRussian->setData(1);

    QObject::connect(btnExit_E, &QToolButton::clicked, this, [this] { ExitClick(); });
    QObject::connect(btnExit_R, &QToolButton::clicked, this, [this] { ExitClick(); });

    SetSlotCursor(this, crArrow3D);
    for (QWidget* panel : {pnlGeneralPanel, pnlToolbar, pnlToolbarBevel, pnlEnglish, pnlEnglishBtn, pnlRussian,
                           pnlRussianBtn, static_cast<QWidget*>(lblSelectRect), pnlWorkingPanel,
                           static_cast<QWidget*>(ScrollBox), static_cast<QWidget*>(Image), pnlStatusBar, pnlInfo,
                           static_cast<QWidget*>(lblStatusStart)})
        SetSlotCursor(panel, crArrow3D);

    mnSave->setIcon(MenuImage(7));
    mnProperties->setIcon(MenuImage(8));
    mnExit->setIcon(MenuImage(0));
    mnEnglish->setIcon(MenuImage(4));
    mnRussian->setIcon(MenuImage(5));
    mnInfo->setIcon(MenuImage(1));
    mnAbout->setIcon(MenuImage(3));

    // The toolbar pages keep their own language whatever is in force.
    for (QToolButton* button : {btnExit_E, btnExit_R}) {
        SetSlotCursor(button, crHand3D);
        button->setIcon(MenuImage(0));
    }
    btnExit_E->setText(RowAt(sExit, 0));
    SetHint(btnExit_E, RowAt(sHintClickHereToExit, 0));
    btnExit_R->setText(RowAt(sExit, 1));
    SetHint(btnExit_R, RowAt(sHintClickHereToExit, 1));

    SetSlotCursor(lblInformation, crWait3D);
    lblInformation->setAlignment(Qt::AlignCenter);
    lblInformation->setWordWrap(true);

    ApplyTexts();
    SetPictureState(false);
    StatusPage = spStar;
    _nbStatusBar->setCurrentIndex(StatusPage);
}

void TfrmQuorvel::ApplyTexts() {
    // Russian menu items that open something carry eight trailing blanks.
    const QString suffix = LanguageIndex == 0 ? QString() : QString(8, QLatin1Char(' '));

    if (MainActivated)
        setWindowTitle(Text(sAppTitle));

    mnFile->setTitle(Text(sMenuFile));
    SetHint(mnFile->menuAction(), Text(sMenuFileDescr));
    mnSave->setText(Text(sMenuSave) + suffix);
    SetHint(mnSave, Text(sSaveSelectedAreaDescr));
    mnProperties->setText(Text(sPropertiesEllipsis) + suffix);
    SetHint(mnProperties, Text(sDisplayFilePropertiesDescr));
    mnExit->setText(Text(sExit) + suffix);
    SetHint(mnExit, Text(sExitDescr));

    mnLanguage->setTitle(Text(sLanguage));
    SetHint(mnLanguage->menuAction(), Text(sLanguageDescr));
    mnEnglish->setText(Text(sLanguageEnglish));
    mnEnglish->setEnabled(LanguageIndex != 0);
    mnRussian->setText(Text(sLanguageRussian));
    mnRussian->setEnabled(LanguageIndex != 1);

    mnHelp->setTitle(Text(sMenuHelp));
    SetHint(mnHelp->menuAction(), Text(sMenuHelpDescr));
    mnInfo->setText(Text(sMenuInformation));
    SetHint(mnInfo, Text(sMenuInformationDescr));
    mnAbout->setText(Text(sMenuAboutFmt).replace(QLatin1String("%s"), QString::fromStdString(ProgramName)));
    SetHint(mnAbout, Text(sMenuAboutDescr));

    lblInformation->setText(Text(sPleaseSelectSourceGraphicsFile));

    if (lblSelectRect->text().trimmed().isEmpty())
        lblSelectRect->setToolTip(QString());
    else
        SetHint(lblSelectRect, Text(sHintSelectionSize));

    if (!CursorPosShown)
        lblCursorPos->setText(Text(sUnknown));
    SetHint(lblCursorPos, Text(sHintCursorPosition));

    lblStatusStart->setText(Text(sFileNotLoaded));

    _Notebook->setCurrentIndex(LanguageIndex);
}

void TfrmQuorvel::SetPictureState(bool Loaded) {
    CursorPosShown = false;
    lblSelectRect->clear();
    imgTemp = QImage();
    // Saving waits for a selection; properties need a picture.
    mnSave->setEnabled(false);
    mnProperties->setEnabled(Loaded);
    lblInformation->setVisible(!Loaded);
    pnlWorkingPanel->setVisible(Loaded);
}

void TfrmQuorvel::LanguageClick(QAction* Sender) {
    const int language = Sender->data().toInt();
    if (language == LanguageIndex)
        return;
    LanguageIndex = static_cast<std::uint8_t>(language);
    SaveLanguage();
    ApplyTexts();
}

void TfrmQuorvel::ExitClick() { close(); }

void TfrmQuorvel::mnInfoClick() {
    ShowMsgAt(OwnerPlacementOf(this), Text(sSelectionInstructions), 0, false);
}

void TfrmQuorvel::mnAboutClick() { CallAboutProc(); }

void TfrmQuorvel::FormKeyDown(int Key) {
    if (Key == Qt::Key_Escape) {
        if (ConfirmExit(OwnerPlacementOf(this)))
            close();
    } else if (Key == Qt::Key_F1) {
        CallAboutProc();
    }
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

void TfrmQuorvel::FormActivate() {
    if (MainActivated)
        return;
    MainActivated = true;
    FreeLoadingWindow();
    setWindowTitle(Text(sAppTitle));
    QCoreApplication::processEvents();
}

void TfrmQuorvel::AppHint(const QString& hint) {
    if (!hint.isEmpty()) {
        lblHint->setText(hint);
        _nbStatusBar->setCurrentIndex(spHint);
    } else {
        _nbStatusBar->setCurrentIndex(StatusPage);
    }
}

void TfrmQuorvel::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}

void TfrmQuorvel::FormClose() {
    MainActivated = false;
    ReleaseWorkObjects();
}

void TfrmQuorvel::ReleaseWorkObjects() { imgTemp = QImage(); }

} // namespace quorvel
