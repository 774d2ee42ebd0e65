/*
 * Builds and runs the program's About dialog. TfrmAbout lays out fixed-size contents under a
 * WindowFrame caption and fills in the texts in FormCreate. On first show, FormActivate starts one
 * of several entrance animations, picked from the clock's seconds. One QTimer drives both
 * entranceStep and exitStep, and leaving_ chooses between them. reject plays the exit animation
 * first and closes the dialog only once left_ is set. Everything taken from outside goes through
 * the replaceable AboutHooks store: clock, CPU clock, system data, links, mail, sound, the
 * system-information program and whether animation is possible. ShowAboutWindow keeps a single
 * instance and runs it modally.
 */
#include "ui/ZarnAbout.h"

#include "platform/Controls.h"
#include "platform/Environment.h"
#include "platform/GradientCaption.h"
#include "platform/ProgramLook.h"
#include "platform/ScreenReader.h"
#include "platform/ShadowLabel.h"
#include "platform/Shell.h"
#include "platform/Sound.h"
#include "platform/WindowFrame.h"
#include "texts/AboutTexts.h"
#include "texts/UnitTexts.h"
#include "texts/ZarnLanguage.h"
#include "ui/ZarnBitBtn.h"
#include "ui/ZarnCursor.h"
#include "ui/ZarnMessages.h"
#include "ui/ZarnResources.h"
#include "ui/ZarnRxLabel.h"
#include "util/MakerContact.h"
#include "util/Placement.h"
#include "util/ProcessValues.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

#if defined(QUORVEL_HAVE_XCB) && QT_CONFIG(xcb)
// Only builds that have XCB can ask the X server about a compositor; every other build reports
// none, so the dialog is never animated there.
#define QUORVEL_ASK_X11 1
#include <xcb/xcb.h>
#endif

namespace quorvel {

// FormCreate reads these two texts, so ShowAboutWindow must set them before it constructs the
// dialog.
QString AboutVersionText;
QString AboutYearsText;

namespace {

// The client-area size: it is both the fixed size of pnlGeneralPanel and the size passed to
// resizeClient, so the two always agree.
constexpr int ClientWidth = 476;
constexpr int ClientHeight = 179;
// The roll variant changes the height one pixel per step, so it needs a much shorter interval than
// the 50-pixel slides.
constexpr int SlideInterval = 50; // ms between the steps of a slide
constexpr int RollInterval = 1;   // ms between the one-pixel steps of a roll
// The smallest window the desktop lets a user make: where the grow variant starts.
constexpr int MinimumWindowWidth = 112;

// Without auto-fill the panel paints no background of its own, and the dialog's background shows
// through.
QWidget* Panel(QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setAutoFillBackground(false);
    return w;
}

// A negative width or height leaves that dimension free for the layout to decide.
QLabel* Spacer(QWidget* parent, int width, int height) {
    auto* l = new QLabel(parent);
    if (width >= 0) l->setFixedWidth(width);
    if (height >= 0) l->setFixedHeight(height);
    return l;
}

// Locales may report separators as strings; the first code point is used, and an empty string
// falls back to '.'.
char32_t FirstChar(const QString& s) {
    const auto ucs = s.toUcs4();
    return ucs.isEmpty() ? U'.' : static_cast<char32_t>(ucs.first());
}

// A QPointer, so it becomes null by itself once the running dialog is destroyed, and
// ShowAboutWindow can then build a new one.
QPointer<TfrmAbout> ShownAbout;

} // namespace

bool CompositorRunning() {
#ifdef QUORVEL_ASK_X11
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return false;
    xcb_connection_t* c = x11->connection();
    // A compositing manager owns the selection _NET_WM_CM_S<screen>.
    const QByteArray name = "_NET_WM_CM_S0";
    // only_if_exists is 1: if no client has ever created the atom, the reply holds XCB_ATOM_NONE
    // and the function returns false without creating it.
    auto cookie = xcb_intern_atom(c, 1, static_cast<uint16_t>(name.size()), name.constData());
    // Both replies are malloc'ed by XCB; unique_ptr with free releases them on every return path,
    // including the early false.
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> atom(
        xcb_intern_atom_reply(c, cookie, nullptr), &free);
    if (!atom || atom->atom == XCB_ATOM_NONE) return false;
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&free)> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr), &free);
    // A compositor is taken to run only while some window owns the selection; only screen 0 is
    // checked.
    return owner && owner->owner != XCB_NONE;
#else
    return false;
#endif
}

// The order is the search order used by findSysInfoProgram and also the order in which the names
// appear in the not-found message.
QStringList SysInfoProgramCandidates() {
    return {QStringLiteral("hardinfo2"),
            QStringLiteral("hardinfo"),
            QStringLiteral("kinfocenter"),
            QStringLiteral("cpu-x"),
            QStringLiteral("gnome-system-monitor"),
            QStringLiteral("mate-system-monitor"),
            QStringLiteral("xfce4-taskmanager"),
            QStringLiteral("lxtask")};
}

namespace {

// Every hook here calls the real service; tests replace single entries through AboutWindowHooks,
// and each call site checks for an empty hook before calling it.
AboutHooks DefaultHooks() {
    AboutHooks h;
    h.now = [] { return QDateTime::currentDateTime(); };
    h.measureCpuClock = [] { return MeasureCpuClock(); };
    h.isWindows64 = [] { return IsWindows64(); };
    h.systemSources = [] { return ReadSystemSources(); };
    h.openUrl = [](const QString& url) { OpenUrl(url); };
    h.sendMailTo = [](const QString& address) { SendMailTo(address); };
    h.playSound = [](const QString& name) { return PlayResourceSound(name); };
    h.findSysInfoProgram = [] {
        for (const QString& name : SysInfoProgramCandidates()) {
            const QString path = QStandardPaths::findExecutable(name);
            if (!path.isEmpty()) return path;
        }
        return QString();
    };
    h.runProgram = [](const QString& file) {
        return ShellRun(file, QString(), QString(), QStringLiteral("open"), nullptr);
    };
    // Wayland does not let a window place itself; elsewhere without a
    // compositor each step would leave trails and flicker.
    h.canAnimate = [] {
        return QGuiApplication::platformName() == QLatin1String("xcb") && CompositorRunning();
    };
    return h;
}

AboutHooks& HooksStore() {
    // A function-local static, so the defaults are built on first use and not during static
    // initialisation.
    static AboutHooks hooks = DefaultHooks();
    return hooks;
}

} // namespace

AboutHooks& AboutWindowHooks() {
    return HooksStore();
}
void ResetAboutWindowHooks() {
    // Replaces every hook at once, undoing any replacements made by earlier callers.
    HooksStore() = DefaultHooks();
}

TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(Utf8(sAboutCaption));
    setFont(PixelFont("MS Sans Serif", 11));
    SetTextColor(this, Qt::black);

    // The frame is created before any styling, because the caption it owns only exists afterwards;
    // relayout follows the font change so the caption height matches the new font.
    frame_ = new WindowFrame(this, WindowFrame::Border::Dialog, WindowFrame::SystemMenu);
    frame_->caption()->setStartColor(QColor(0x00, 0xFF, 0x00));
    frame_->caption()->setFont(PixelFont("Trebuchet MS", 19, true));
    frame_->caption()->setFontColor(Qt::white);
    frame_->caption()->setCaption(Utf8(sAboutCaption));
    frame_->relayout();
    // With keepSize off, only Move, Close and a separated About entry remain in the window menu.
    TrimSystemMenu(this, false, AboutCommand);

    timer_ = new QTimer(this);
    // A precise timer, so the 1 ms roll steps are not merged into coarser ticks.
    timer_->setTimerType(Qt::PreciseTimer);

    // The contents keep their laid-out size: growing and rolling windows clip
    // them instead of squeezing them.
    auto* generalPanel = new QFrame(this);
    generalPanel->setObjectName(QStringLiteral("pnlGeneralPanel"));
    generalPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    generalPanel->setLineWidth(1);
    generalPanel->setFixedSize(ClientWidth, ClientHeight);
    // The panel belongs to no layout: resizeEvent keeps it at the contents rect's corner, so a
    // smaller window clips it rather than shrinking it.
    pnlGeneralPanel = generalPanel;
    // Under the frame's caption and edges when a rolled-up window clips it.
    pnlGeneralPanel->lower();
    auto* panelLayout = new QVBoxLayout(pnlGeneralPanel);
    panelLayout->setContentsMargins(1, 1, 1, 1);
    panelLayout->setSpacing(0);

    pnlGeneralWork = Panel(pnlGeneralPanel);
    panelLayout->addWidget(pnlGeneralWork);
    auto* work = new QVBoxLayout(pnlGeneralWork);
    work->setContentsMargins(5, 5, 5, 5);
    work->setSpacing(0);

    pnlIconTitle = Panel(pnlGeneralWork);
    pnlIconTitle->setFixedHeight(64);
    work->addWidget(pnlIconTitle);
    auto* iconTitle = new QHBoxLayout(pnlIconTitle);
    iconTitle->setContentsMargins(0, 0, 0, 0);
    iconTitle->setSpacing(0);
    imgIcon = new QLabel(pnlIconTitle);
    imgIcon->setFixedSize(64, 64);
    iconTitle->addWidget(imgIcon);
    pnlTitleVM = Panel(pnlIconTitle);
    iconTitle->addWidget(pnlTitleVM, 1);
    auto* titleVM = new QVBoxLayout(pnlTitleVM);
    titleVM->setContentsMargins(0, 0, 0, 0);
    titleVM->setSpacing(0);
    lblTitle = new ShadowLabel(QString(), pnlTitleVM);
    lblTitle->setFont(PixelFont("Times New Roman", 37, true));
    lblTitle->setFontColor(QColor(0x80, 0x00, 0x80));
    lblTitle->setShadowColor(Qt::white);
    lblTitle->setShadowSize(2);
    lblTitle->setShadowPosition(ShadowLabel::ShadowPosition::UpperRight);
    lblTitle->setAlignment(Qt::AlignCenter);
    titleVM->addWidget(lblTitle, 1);
    pnlVersion = Panel(pnlTitleVM);
    pnlVersion->setFixedHeight(16);
    titleVM->addWidget(pnlVersion);
    auto* version = new QHBoxLayout(pnlVersion);
    version->setContentsMargins(0, 0, 0, 0);
    version->setSpacing(0);
    version->addStretch(1);
    lblVM = new ShadowLabel(QString(), pnlVersion);
    lblVM->setText(Utf8(sAboutVersionMark));
    lblVM->setFont(PixelFont("MS Sans Serif", 11));
    lblVM->setFontColor(QColor(0x80, 0x00, 0x00));
    lblVM->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    version->addWidget(lblVM);
    lblVersion = new ShadowLabel(QString(), pnlVersion);
    lblVersion->setFont(PixelFont("MS Sans Serif", 13, true));
    lblVersion->setFontColor(QColor(0x00, 0x00, 0x80));
    lblVersion->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    version->addWidget(lblVersion);
    lblBeta = new QLabel(Utf8(sAboutBeta), pnlVersion);
    lblBeta->setFont(PixelFont("Tahoma", 13, true));
    SetTextColor(lblBeta, QColor(0x80, 0x80, 0x00));
    lblBeta->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    version->addWidget(lblBeta);

    lblNull = Spacer(pnlGeneralWork, -1, 13);
    work->addWidget(lblNull);

    pnlCopyright = Panel(pnlGeneralWork);
    pnlCopyright->setFixedHeight(16);
    pnlCopyright->setFont(PixelFont("MS Sans Serif", 13, true));
    work->addWidget(pnlCopyright);
    auto* copyright = new QHBoxLayout(pnlCopyright);
    copyright->setContentsMargins(0, 0, 0, 0);
    copyright->setSpacing(0);
    lblDisp = Spacer(pnlCopyright, 0, -1);
    copyright->addWidget(lblDisp);
    lblCopyright = new TZarnRxLabel(pnlCopyright);
    lblCopyright->setFont(PixelFont("MS Sans Serif", 13, true));
    lblCopyright->setFontColor(QColor(0x00, 0x00, 0xFF));
    lblCopyright->setShadowColor(Qt::white);
    lblCopyright->setShadowPosition(ShadowLabel::ShadowPosition::UpperRight);
    lblCopyright->setFontColorMove(QColor(0x00, 0x00, 0xFF));
    lblCopyright->setShadowColorMove(Qt::white);
    lblCopyright->setFontStyleMove(fsBold | fsUnderline);
    copyright->addWidget(lblCopyright);
    lblEnd = Spacer(pnlCopyright, 5, -1);
    copyright->addWidget(lblEnd);
    copyright->addStretch(1);
    connect(lblCopyright, &TZarnRxLabel::activated, this, &TfrmAbout::lblCopyrightClick);

    work->addStretch(1);

    pnlInormation = Panel(pnlGeneralWork);
    pnlInormation->setFixedHeight(41);
    work->addWidget(pnlInormation);
    auto* information = new QVBoxLayout(pnlInormation);
    information->setContentsMargins(0, 0, 0, 0);
    information->setSpacing(0);
    auto* bevel = new QFrame(pnlInormation);
    bevel->setFrameStyle(QFrame::HLine | QFrame::Raised);
    bevel->setFixedHeight(2);
    BevelForm = bevel;
    information->addWidget(BevelForm);

    pnlWindows = Panel(pnlInormation);
    pnlWindows->setFixedHeight(13);
    information->addWidget(pnlWindows);
    auto* windows = new QHBoxLayout(pnlWindows);
    windows->setContentsMargins(0, 0, 0, 0);
    windows->setSpacing(0);
    lblWindows = new QLabel(pnlWindows);
    lblWindows->setFont(PixelFont("MS Sans Serif", 11));
    SetTextColor(lblWindows, QColor(0x00, 0x00, 0xFF));
    windows->addWidget(lblWindows);
    pnlCSDV = Panel(pnlWindows);
    windows->addWidget(pnlCSDV, 1);
    auto* csdv = new QHBoxLayout(pnlCSDV);
    csdv->setContentsMargins(0, 0, 0, 0);
    csdv->setSpacing(0);
    lblCSDV_B = new QLabel(QStringLiteral("  "), pnlCSDV);
    csdv->addWidget(lblCSDV_B);
    lblCSDV = new QLabel(pnlCSDV);
    lblCSDV->setFont(PixelFont("MS Sans Serif", 11));
    SetTextColor(lblCSDV, QColor(0x80, 0x80, 0x00));
    csdv->addWidget(lblCSDV, 1);

    auto* lower = new QHBoxLayout;
    lower->setContentsMargins(0, 0, 0, 0);
    lower->setSpacing(0);
    information->addLayout(lower, 1);
    pnlInfo = Panel(pnlInormation);
    lower->addWidget(pnlInfo, 1);
    auto* info = new QVBoxLayout(pnlInfo);
    info->setContentsMargins(0, 0, 0, 0);
    info->setSpacing(0);
    lblInfo = new QLabel(pnlInfo);
    lblInfo->setFont(PixelFont("MS Sans Serif", 11));
    SetTextColor(lblInfo, QColor(0x00, 0x00, 0x80));
    info->addWidget(lblInfo);
    lblLicense = new QLabel(Utf8(sAboutLicense), pnlInfo);
    lblLicense->setFont(PixelFont("MS Sans Serif", 11));
    SetTextColor(lblLicense, QColor(0x00, 0x80, 0x80));
    lblLicense->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    info->addWidget(lblLicense, 1);

    pnlButton = Panel(pnlInormation);
    pnlButton->setFixedWidth(165);
    lower->addWidget(pnlButton);
    btnSysInfo = new TZarnBitBtn(pnlButton);
    btnSysInfo->setText(Utf8(sAboutSysInfo));
    btnSysInfo->setGeometry(0, 0, 85, 25);
    btnSysInfo->setFont(PixelFont("MS Sans Serif", 11, true));
    btnSysInfo->setIcon(QIcon(MenuImage(1)));
    btnSysInfo->setFocusPolicy(Qt::StrongFocus);
    // The focused button is the one Return presses.
    btnSysInfo->setAutoDefault(true);
    btnSysInfo->setFontColor(QColor(0x00, 0x00, 0xFF));
    btnSysInfo->setFontColorMove(QColor(0x00, 0x80, 0x80));
    btnSysInfo->setFontStyleMove(fsBold);
    btnClose = new TZarnBitBtn(pnlButton);
    btnClose->setText(Utf8(sAboutClose));
    btnClose->setGeometry(90, 0, 75, 25);
    btnClose->setFont(PixelFont("MS Sans Serif", 11, true));
    btnClose->setIcon(ButtonGlyphIcon(0));
    btnClose->setFocusPolicy(Qt::StrongFocus);
    btnClose->setAutoDefault(true);
    btnClose->setFontColor(QColor(0xFF, 0x00, 0x00));
    btnClose->setFontColorMove(QColor(0xFF, 0x00, 0xFF));
    btnClose->setFontStyleMove(fsBold);

    // Placed by hand over the work panel, outside its layout: its place
    // depends on its text's width, known only once the texts are set.
    lblTelephone = new TZarnRxLabel(pnlGeneralWork);
    lblTelephone->setFont(PixelFont("MS Sans Serif", 13, true));
    lblTelephone->setFontColor(QColor(0x00, 0x00, 0x80));
    lblTelephone->setShadowColor(Qt::white);
    lblTelephone->setShadowPosition(ShadowLabel::ShadowPosition::UpperRight);
    lblTelephone->setFontColorMove(QColor(0x00, 0x00, 0x80));
    lblTelephone->setShadowColorMove(Qt::white);
    lblTelephone->setFontStyleMove(fsBold | fsUnderline);
    connect(lblTelephone, &TZarnRxLabel::activated, this, &TfrmAbout::lblTelephoneClick);

    setTabOrder(btnSysInfo, lblCopyright);
    setTabOrder(lblCopyright, lblTelephone);
    setTabOrder(lblTelephone, btnClose);
    connect(btnSysInfo, &QPushButton::clicked, this, &TfrmAbout::btnSysInfoClick);
    // Close goes through the overridden reject, so it plays the exit animation before the dialog
    // really closes.
    connect(btnClose, &QPushButton::clicked, this, &TfrmAbout::reject);
    // One timer serves both directions; startExit stops it before leaving_ changes, so a tick
    // never runs an entrance step after the exit has begun.
    connect(timer_, &QTimer::timeout, this, [this] {
        if (leaving_)
            exitStep();
        else
            entranceStep();
    });

    // The window must have its final size before FormCreate, which reads size() and clientHeight()
    // to plan the animation.
    frame_->resizeClient(ClientWidth, ClientHeight);
    FormCreate();
}

TfrmAbout::~TfrmAbout() = default;

bool TfrmAbout::isEntering() const {
    return entering_;
}

void TfrmAbout::FormCreate() {
    AboutHooks& hooks = AboutWindowHooks();
    if (hooks.playSound) hooks.playSound(QStringLiteral("ZarnAbout"));

    const QSize size = this->size();
    // For example, with rest_ at (400, 300) and vStep_ 50, hStep_ is round(400 / 300 × 50) = 67.
    // The window then moves 67 pixels sideways for every 50 down, reaching the x and y of rest_ at
    // about the same step.
    rest_ = PlaceInCurrentWorkArea(size, pmCentre, pmCentre);
    vStep_ = 50;
    // The slope of the diagonal slides: the path from a corner to the centre.
    hStep_ =
        rest_.y() > 0
            ? static_cast<int>(std::nearbyint(static_cast<double>(rest_.x()) / rest_.y() * vStep_))
            : 0;
    const QDateTime now = hooks.now ? hooks.now() : QDateTime::currentDateTime();
    // The same second always gives the same variant, and every second maps to one of the
    // aeEntranceCount variants.
    variant_ = now.time().second() % aeEntranceCount;
    // The roll variant grows the client height back up to this value, so it must be taken before
    // setClientHeight(1) shrinks the window.
    createdClientHeight_ = clientHeight();
    const double clockMHz = hooks.measureCpuClock ? hooks.measureCpuClock() : 0.0;

    // A work area no larger than the window, or a slide that would never
    // arrive, is not animated: the window just appears in its place.
    const bool slidesSideways =
        variant_ >= aeFromTopRight && variant_ <= aeFromTopLeft && variant_ != aeFromBottom;
    animated_ = hooks.canAnimate && hooks.canAnimate() && rest_.x() > 0 && rest_.y() > 0 &&
                !(slidesSideways && hStep_ <= 0);

    const QRect area = WorkAreaRect();
    const int aw = area.width(), ah = area.height();
    const int w = size.width(), h = size.height();
    QPoint start = rest_;
    if (animated_) {
        switch (variant_) {
        case aeRollDown:
            // The roll variant stays in its place but starts with a one-pixel client area.
            setClientHeight(1);
            break;
        case aeFromTop:
            start = {rest_.x(), -h};
            break;
        case aeFromTopRight:
            // The slide variants start just outside the work area, on the side they come from; the
            // straight slides keep rest_'s other coordinate.
            start = {aw, -h};
            break;
        case aeFromRight:
            start = {aw, rest_.y()};
            break;
        case aeFromBottomRight:
            start = {aw, ah};
            break;
        case aeFromBottom:
            start = {rest_.x(), ah};
            break;
        case aeFromBottomLeft:
            start = {-w, ah};
            break;
        case aeFromLeft:
            start = {-w, rest_.y()};
            break;
        case aeFromTopLeft:
            start = {-w, -h};
            break;
        case aeGrow: {
            finalSize_ = size;
            vStep_ = 5;
            // The grow steps keep the window's aspect ratio: for a 480 × 210 window, hStep_ is
            // round(480 / 210 × 5) = 11 pixels wide for every 5 pixels high.
            hStep_ = static_cast<int>(std::nearbyint(static_cast<double>(w) / h * 5));
            const QMargins m = frame_->nonClientMargins();
            // Starts at the narrowest desktop width with a one-pixel client area, centred in the
            // work area.
            resize(MinimumWindowWidth, m.top() + m.bottom() + 1);
            start = PlaceInCurrentWorkArea(this->size(), pmCentre, pmCentre);
            break;
        }
        }
    }
    move(start);

    CursorTable& cursors = CursorTable::instance();
    cursors.apply(this, crArrow3D);
    for (QWidget* panel : {pnlGeneralPanel, pnlGeneralWork, pnlIconTitle, pnlTitleVM, pnlVersion,
                           pnlCopyright, pnlInormation, pnlWindows, pnlCSDV, pnlInfo, pnlButton})
        cursors.apply(panel, crArrow3D);
    for (QWidget* link :
         std::initializer_list<QWidget*>{lblCopyright, lblTelephone, btnSysInfo, btnClose})
        cursors.apply(link, crHand3D);

    // The hover hints of the four active controls; the close button's hint uses TrView rather than
    // MakeHint.
    SetHint(lblCopyright, QString::fromStdString(MakeHint(Tr(sOpenTheHomepage))));
    SetHint(lblTelephone, QString::fromStdString(MakeHint(Tr(sSendEMail))));
    SetHint(btnSysInfo, QString::fromStdString(MakeHint(Tr(sViewSystemInformation))));
    SetHint(btnClose, Utf8(TrView(sHintClickHereToClose)));

    lblTelephone->setText(Utf8(MakerTelephone));
    lblTelephone->adjustSize();
    // Centred under the copyright line.
    lblTelephone->move((ClientWidth - 2 - lblTelephone->width()) / 2, 104);

    DrawIconScaled(ApplicationIcon().pixmap(64, 64), imgIcon, true);
    lblTitle->setText(QString::fromStdString(ProgramName));
    lblVersion->setText(AboutVersionText);
    lblCopyright->setText(Utf8(sAboutCopyrightPrefix) + AboutYearsText + QLatin1Char(' ') +
                          Utf8(MakerName));

    const SystemSources sources = hooks.systemSources ? hooks.systemSources() : ReadSystemSources();
    const QString osName = QString::fromStdString(OperatingSystemName(sources));
    if (!osName.isEmpty()) lblWindows->setText(osName);
    lblCSDV->setText(QString::fromStdString(OperatingSystemVersion(sources)));
    // The version area is hidden when the system sources give no version text, rather than showing
    // an empty field.
    pnlCSDV->setVisible(!lblCSDV->text().isEmpty());

    tWindowsVersionEx info;
    FillSystemInfo(info, sources);
    const QLocale locale;
    // The 64-bit flag is false when the isWindows64 hook is empty; the separators come from the
    // default locale.
    lblInfo->setText(QString::fromStdString(
        ProcessorInfoLine(hooks.isWindows64 && hooks.isWindows64(), info, clockMHz,
                          FirstChar(locale.decimalPoint()), FirstChar(locale.groupSeparator()))));

    setAccessibleName(Utf8(TrView(sAboutWindowName)));
    // The link shows the telephone number and writes an e-mail: its name says so.
    lblTelephone->setAccessibleName(Utf8(UpperFirst(Tr(sSendEMail))) + QStringLiteral(": ") +
                                    Utf8(MakerEMail));
    // Every label except lblTelephone, whose accessible name was just set by hand, passes its
    // current text to SetShownText.
    for (QLabel* label : findChildren<QLabel*>())
        if (label != lblTelephone) SetShownText(label, label->text());
}

void TfrmAbout::FormActivate() {
    // The caption names the running executable without its path or final suffix.
    const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    frame_->caption()->setCaption(Utf8(sAboutForPrefix) + exe + Utf8(sAboutForSuffix));

    // Centre the copyright link in its row.
    pnlCopyright->layout()->activate();
    lblCopyright->adjustSize();
    const int linkWidth = lblCopyright->sizeHint().width();
    lblDisp->setFixedWidth(std::max(0, (pnlCopyright->width() - linkWidth) / 2));
    pnlCopyright->layout()->activate();

    // On a later activation the window is already in place, so the first entrance step snaps it to
    // rest_ and the animation ends there.
    startEntrance();
}

void TfrmAbout::startEntrance() {
    // Once the exit has begun, no entrance may start, even if the window is activated again.
    if (leaving_) return;
    if (!animated_) {
        // finalSize_ is valid only after the animated grow setup, so in practice the non-animated
        // path just moves the window to rest_.
        if (variant_ == aeGrow && finalSize_.isValid()) resize(finalSize_);
        move(rest_);
        entered_ = true;
        return;
    }
    entering_ = true;
    entranceStep();
    // The first step runs at once; the timer starts only if that step has not already finished the
    // entrance.
    if (entering_) timer_->start(variant_ == aeRollDown ? RollInterval : SlideInterval);
}

void TfrmAbout::entranceStep() {
    auto finish = [this] {
        entering_ = false;
        entered_ = true;
        timer_->stop();
    };
    if (variant_ == aeRollDown) {
        const int h = clientHeight();
        // Stops at the created client height. A roll from 1 to 179 pixels takes 178 ticks, and
        // repaint draws each step at once instead of waiting for the event loop.
        if (h >= createdClientHeight_) {
            setClientHeight(createdClientHeight_);
            finish();
            return;
        }
        setClientHeight(h + 1);
        repaint();
        if (h + 1 >= createdClientHeight_) finish();
        return;
    }
    if (variant_ == aeGrow) {
        // Each grow step re-centres the window before resizing, so it grows from the centre of the
        // work area.
        rest_ = PlaceInCurrentWorkArea(size(), pmCentre, pmCentre);
        move(rest_);
        const int w = width(), h = height();
        // The last step jumps to finalSize_ instead of overshooting it. vStep_ goes back to 50 so
        // that a later exit falls at slide speed.
        if (w + hStep_ > finalSize_.width() || h + vStep_ > finalSize_.height()) {
            resize(finalSize_);
            rest_ = PlaceInCurrentWorkArea(size(), pmCentre, pmCentre);
            move(rest_);
            vStep_ = 50;
            finish();
        } else {
            resize(w + hStep_, h + vStep_);
        }
        return;
    }
    // Direction of each slide: x then y, -1, 0 or +1.
    static constexpr int dx[aeEntranceCount] = {0, 0, -1, -1, -1, 0, 1, 1, 1, 0};
    static constexpr int dy[aeEntranceCount] = {0, 1, 1, 0, -1, -1, -1, 0, 1, 0};
    const QPoint p = pos();
    const QPoint next(p.x() + dx[variant_] * hStep_, p.y() + dy[variant_] * vStep_);
    // The end is told on the vertical movement wherever there is one.
    bool passes;
    // Sideways-only slides are judged on x. As soon as the next step would reach or pass rest_,
    // the window is placed exactly on rest_, so rounding in hStep_ never leaves it off by a few
    // pixels.
    if (dy[variant_] != 0)
        passes = dy[variant_] > 0 ? next.y() >= rest_.y() : next.y() <= rest_.y();
    else
        passes = dx[variant_] > 0 ? next.x() >= rest_.x() : next.x() <= rest_.x();
    if (passes) {
        move(rest_);
        finish();
    } else {
        move(next);
    }
}

void TfrmAbout::reject() {
    // The real close happens only after the exit animation has set left_. Further requests during
    // the exit are ignored, so repeated Escape or Close presses do not restart it.
    if (left_) {
        QDialog::reject();
        return;
    }
    if (!leaving_) startExit();
}

void TfrmAbout::startExit() {
    // Stopping the timer and clearing entering_ cuts an unfinished entrance short; the exit starts
    // from wherever the window is.
    timer_->stop();
    entering_ = false;
    leaving_ = true;
    if (!animated_) {
        left_ = true;
        QDialog::reject();
        return;
    }
    if (variant_ == aeGrow) vStep_ = 50;
    exitStep();
    // As with the entrance, the first step runs at once and the timer starts only if that step did
    // not already close the dialog.
    if (!left_) timer_->start(variant_ == aeRollDown ? RollInterval : SlideInterval);
}

void TfrmAbout::exitStep() {
    auto done = [this] {
        timer_->stop();
        left_ = true;
        QDialog::reject();
    };
    if (variant_ == aeRollDown) {
        const int h = clientHeight();
        // The roll exit shrinks the client height one pixel per tick and closes the dialog at one
        // pixel.
        if (h <= 1) {
            done();
            return;
        }
        setClientHeight(h - 1);
        repaint();
        return;
    }
    // Every other variant, including grow, leaves by falling vStep_ pixels per tick. The dialog
    // closes once the top edge reaches the primary screen's height, or 600 when there is no
    // screen.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int screenHeight = screen ? screen->geometry().height() : 600;
    if (y() >= screenHeight) {
        done();
        return;
    }
    move(x(), y() + vStep_);
}

void TfrmAbout::setClientHeight(int height) {
    const QMargins m = frame_->nonClientMargins();
    // The client height is clamped to at least one pixel, so the frame never collapses to its
    // margins alone.
    resize(width(), m.top() + m.bottom() + std::max(1, height));
}

int TfrmAbout::clientHeight() const {
    const QMargins m = frame_->nonClientMargins();
    // The inverse of setClientHeight: the window height minus the frame's top and bottom margins.
    return height() - m.top() - m.bottom();
}

void TfrmAbout::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Later shows do nothing here; only the first focuses Close and schedules FormActivate.
    if (shown_) return;
    shown_ = true;
    btnClose->setFocus(Qt::OtherFocusReason);
    // The first activation: run once the window is on screen, whether or not
    // the desktop hands it the focus.
    QTimer::singleShot(0, this, [this] { FormActivate(); });
}

void TfrmAbout::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || !isActiveWindow() || !shown_) return;
    // The first activation after showing is skipped, because showEvent has already scheduled
    // FormActivate for it.
    if (!activatedOnce_) {
        activatedOnce_ = true;
        return;
    }
    // Coming back from another window: back to the resting place.
    if (!entering_ && !leaving_) FormActivate();
}

void TfrmAbout::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The panel keeps its fixed size; only its corner follows the contents rect, whose margins are
    // the frame's caption and border.
    pnlGeneralPanel->move(contentsRect().topLeft());
}

void TfrmAbout::lblCopyrightClick() {
    if (auto& open = AboutWindowHooks().openUrl) open(Utf8(MakerHomepage));
}

void TfrmAbout::lblTelephoneClick() {
    if (auto& send = AboutWindowHooks().sendMailTo) send(Utf8(MakerEMail));
}

void TfrmAbout::btnSysInfoClick() {
    AboutHooks& hooks = AboutWindowHooks();
    const QString program = hooks.findSysInfoProgram ? hooks.findSysInfoProgram() : QString();
    // With no program found, the message lists every candidate so the user knows what to install.
    if (program.isEmpty()) {
        // Four names a line keep the message narrow.
        QString names;
        const QStringList candidates = SysInfoProgramCandidates();
        // A separator goes before each name except the first. Every fourth name starts a new line,
        // so eight names make two lines of four.
        for (qsizetype i = 0; i < candidates.size(); ++i)
            names += (i == 0  ? QString()
                      : i % 4 ? QStringLiteral(", ")
                              : QStringLiteral(",\r")) +
                     candidates[i];
        ShowMsgAt(OwnerPlacementOf(this), Utf8(Format(sNoSysInfoProgramFmt, {names.toStdString()})),
                  0);
        return;
    }
    // Nothing is reported when the runProgram hook is empty. A result of 32 or less from the hook
    // shows the not-started message naming the program.
    if (hooks.runProgram && hooks.runProgram(program) <= 32)
        ShowMsgAt(OwnerPlacementOf(this),
                  Utf8(Format(sSysInfoNotStartedFmt, {program.toStdString()})), 1);
}

void ShowAboutWindow(const QString& version, const QString& years, bool showBeta) {
    // While an About window exists, it is brought to the front instead of opening a second one.
    if (ShownAbout) {
        ShownAbout->raise();
        ShownAbout->activateWindow();
        return;
    }
    AboutVersionText = version;
    AboutYearsText = years;
    std::unique_ptr<TfrmAbout> form(new TfrmAbout(nullptr));
    // Set after construction but before exec shows the window, so the beta mark never appears for
    // a moment.
    form->lblBeta->setVisible(showBeta);
    ShownAbout = form.get();
    // exec blocks until the dialog is closed; the unique_ptr then deletes it, and ShownAbout
    // becomes null.
    form->exec();
}

} // namespace quorvel
