#pragma once
// The modal about window: the program's name, version and years, the maker's
// links, the system and the processor. It plays its sound, slides or grows
// into place with one of ten entrances chosen by the clock's seconds and
// slides out or rolls up when it closes.

#include <QDateTime>
#include <QDialog>
#include <QPoint>
#include <QSize>
#include <QString>

#include <functional>

#include "util/SystemInfo.h"

class QLabel;
class QPushButton;
class QTimer;

namespace quorvel {

class ShadowLabel;
class TZarnBitBtn;
class TZarnRxLabel;
class WindowFrame;

// The window's entrances, one for each last digit of the clock's seconds.
enum AboutEntrance : int {
    aeRollDown = 0, // the client area grows down from one pixel
    aeFromTop = 1,  // the slides: from that side or corner to the centre
    aeFromTopRight = 2,
    aeFromRight = 3,
    aeFromBottomRight = 4,
    aeFromBottom = 5,
    aeFromBottomLeft = 6,
    aeFromLeft = 7,
    aeFromTopLeft = 8,
    aeGrow = 9, // grows, centred, from the smallest window
    aeEntranceCount
};

// What the window asks of the world; tests replace them. Each defaults to the
// platform's own.
struct AboutHooks {
    std::function<QDateTime()> now;
    std::function<double()> measureCpuClock;
    std::function<bool()> isWindows64;
    // What the system record and the system's name and version are read from.
    std::function<SystemSources()> systemSources;
    std::function<void(const QString&)> openUrl;
    std::function<void(const QString&)> sendMailTo;
    std::function<bool(const QString&)> playSound;
    // The system-information program to start, or empty when none is installed.
    std::function<QString()> findSysInfoProgram;
    std::function<int(const QString&)> runProgram;
    // Whether windows can be moved and resized smoothly on this desktop.
    std::function<bool()> canAnimate;
};
AboutHooks& AboutWindowHooks();
// Puts every hook back to the platform's own.
void ResetAboutWindowHooks();

// The desktop programs that show system information, first found first.
QStringList SysInfoProgramCandidates();
// Whether a compositing manager runs on the X11 display; false elsewhere.
bool CompositorRunning();

class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget* parent = nullptr);
    ~TfrmAbout() override;

    // The unit's state.
    int variant() const { return variant_; }
    QPoint restingPosition() const { return rest_; }
    int verticalStep() const { return vStep_; }
    int horizontalStep() const { return hStep_; }
    bool animated() const { return animated_; }
    bool isEntering() const;
    // The first entrance has ended: the window is at rest in its place.
    bool hasEntered() const { return entered_; }
    bool isLeaving() const { return leaving_; }
    WindowFrame* frame() const { return frame_; }

    QWidget* pnlGeneralPanel = nullptr;
    QWidget* pnlGeneralWork = nullptr;
    QWidget* pnlIconTitle = nullptr;
    QLabel* imgIcon = nullptr;
    QWidget* pnlTitleVM = nullptr;
    ShadowLabel* lblTitle = nullptr;
    QWidget* pnlVersion = nullptr;
    ShadowLabel* lblVM = nullptr;
    ShadowLabel* lblVersion = nullptr;
    QLabel* lblBeta = nullptr;
    QLabel* lblNull = nullptr;
    QWidget* pnlCopyright = nullptr;
    QLabel* lblDisp = nullptr;
    TZarnRxLabel* lblCopyright = nullptr;
    QLabel* lblEnd = nullptr;
    TZarnRxLabel* lblTelephone = nullptr;
    QWidget* pnlInormation = nullptr;
    QWidget* BevelForm = nullptr;
    QWidget* pnlWindows = nullptr;
    QLabel* lblWindows = nullptr;
    QWidget* pnlCSDV = nullptr;
    QLabel* lblCSDV_B = nullptr;
    QLabel* lblCSDV = nullptr;
    QWidget* pnlInfo = nullptr;
    QLabel* lblInfo = nullptr;
    QLabel* lblLicense = nullptr;
    QWidget* pnlButton = nullptr;
    TZarnBitBtn* btnSysInfo = nullptr;
    TZarnBitBtn* btnClose = nullptr;

    void lblCopyrightClick();
    void lblTelephoneClick();
    void btnSysInfoClick();

    // Closing runs the exit first; the window is hidden when it has run.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FormCreate();
    void FormActivate();
    void startEntrance();
    void entranceStep();
    void startExit();
    void exitStep();
    void setClientHeight(int height);
    int clientHeight() const;

    WindowFrame* frame_ = nullptr;
    QTimer* timer_ = nullptr;
    int variant_ = 0;
    QPoint rest_;
    int vStep_ = 50;
    int hStep_ = 0;
    int createdClientHeight_ = 0;
    QSize finalSize_;
    bool animated_ = false;
    bool shown_ = false;
    bool activatedOnce_ = false;
    bool entering_ = false;
    bool entered_ = false;
    bool leaving_ = false;
    bool left_ = false;
};

// The version and years texts of the window being shown.
extern QString AboutVersionText;
extern QString AboutYearsText;

// Shows the about window modally and frees it. While one is open, another
// call brings it to the front instead of opening a second.
void ShowAboutWindow(const QString& version, const QString& years, bool showBeta);

} // namespace quorvel
