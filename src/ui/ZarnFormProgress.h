#pragma once
// The borderless busy window shown over a window during a long operation. It
// disables that window until the operation ends, can be dragged by its body,
// and offers a stop button that asks before it sets StopRequested.

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>

#include "formats/WorkProgress.h"
#include "util/Geometry.h"

#include <functional>

class QLabel;
class QProgressBar;
class QStackedWidget;
class QToolButton;

namespace quorvel {

class ShadowLabel;

// Set when the user confirmed the stop button; cleared by ShowProgress.
extern bool StopRequested;

// A percentage bar: fore colour over back colour, the percentage in the middle.
class TGauge : public QWidget {
public:
    explicit TGauge(QWidget* parent = nullptr);
    int MaxValue = 100;
    int Progress = 0;
    QColor BackColor{Qt::red};
    QColor ForeColor{Qt::green};
    int percentDone() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class TfrmFormProgress : public QWidget {
    Q_OBJECT
public:
    explicit TfrmFormProgress(QWidget* parent = nullptr);

    QWidget* pnlGeneralPanel = nullptr;
    QWidget* pnlWorkingPanel = nullptr;
    QWidget* pnlViewing = nullptr;
    ShadowLabel* lblTitle = nullptr;
    QWidget* pnlInformation = nullptr;
    QWidget* pnlInfo = nullptr;
    QStackedWidget* _Notebook = nullptr;
    QWidget* pnlScan = nullptr;
    QLabel* lblScan_01 = nullptr;
    QLabel* lblScan_File = nullptr;
    QLabel* lblScan_Dir = nullptr;
    QLabel* lblScan_05 = nullptr;
    QLabel* lblScan_Find = nullptr;
    QWidget* pnlWork = nullptr;
    QLabel* lblFileTitle = nullptr;
    QLabel* lblFile = nullptr;
    QWidget* pnlProgress = nullptr;
    TGauge* Gauge = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QWidget* pnlStop = nullptr;
    QToolButton* btnStop = nullptr;

    // The client size the window is laid out at; it scales with the screen.
    static constexpr int DesignClientWidth = 436;
    static constexpr int DesignClientHeight = 121;

    bool dragging() const { return dragging_; }

    // Around the stop question: before it (false: too late to stop, nothing
    // is asked), then its answer (true: stop). Unset: always asked.
    std::function<bool()> onStopAsking;
    std::function<void(bool stop)> onStopAnswered;

protected:
    // Only CloseProgress takes the window away; a close request from the
    // window manager asks the stop question where there is a stop button.
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    friend void SetProgressMode(int, int, const QString&);
    void FormMouseDown(const QPoint& globalPos);
    void FormMouseMove(const QPoint& globalPos);
    void FormMouseUp();
    void btnStopClick();

    bool dragging_ = false;
    bool asking_ = false;
    QPoint dragStart_;
};

// The window's kinds, each with its title; the last takes the title given.
namespace ProgressKind {
inline constexpr std::uint8_t Scanning = 0, Loading = 1, Processing = 2, Saving = 3, Search = 4,
                              Delete = 5, PleaseWait = 6, Sorting = 7, PleaseWaitCentred = 8,
                              GivenTitle = 9;
} // namespace ProgressKind

// Opens the window over the owner and disables the owner; returns at once.
void ShowProgress(const OwnerPlacement& owner, QWidget* ownerForm, std::uint8_t kind, int max,
                  bool showStop, const QString& title = {});
// Switches the page, the bar and the title of the open window.
void SetProgressMode(int kind, int max, const QString& title = {});
// The gauge at `done` of its maximum, and the rest shown as remaining.
void SetProgressPosition(int done);
// Closes the window and gives the owner back its state and the focus.
void CloseProgress();
// The open window, if any.
TfrmFormProgress* ProgressWindow();

// Runs `work` on a worker thread behind the progress window of `kind` (with
// its gauge, over `owner`, which is disabled and refuses to close meanwhile),
// then closes it. The window paints, moves by its body and shows the rows
// `progress` counts of its total; its stop button asks first, and a stop
// confirmed is handed to `progress` (a finished file waits for the answer;
// once it is in place nothing is asked). Returns false when the work was
// stopped (it ended in EAbort); any other failure passes on.
bool RunBehindProgress(const OwnerPlacement& placement, QWidget* owner, std::uint8_t kind,
                       WorkProgress& progress, const std::function<void()>& work);

} // namespace quorvel
