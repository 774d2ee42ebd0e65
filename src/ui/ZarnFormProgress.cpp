/*
 * Builds and drives one borderless progress window that sits over an owner window while long work
 * runs. ShowProgress creates it and keeps it in a file-level guarded pointer, disables the owner
 * and pumps events once. SetProgressMode and SetProgressPosition then change the open window
 * through that pointer, and CloseProgress restores the saved screen cursor, deletes the window,
 * and re-enables and focuses the owner. The window is dragged through one event filter on its
 * panels and labels. Its stop button asks a confirmation question whose answer goes to
 * StopRequested and the onStopAnswered hook. RunBehindProgress runs the work on a worker thread,
 * polls its counters into the gauge from a local event loop, and closes the window on every exit
 * path.
 */
#include "ui/ZarnFormProgress.h"

#include "platform/Controls.h"
#include "platform/Environment.h"
#include "platform/ProgramLook.h"
#include "platform/ShadowLabel.h"
#include "texts/UnitTexts.h"
#include "texts/ZarnLanguage.h"
#include "ui/ZarnCursor.h"
#include "ui/ZarnMessages.h"
#include "ui/ZarnResources.h"
#include "util/Placement.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <climits>
#include <cmath>
#include <exception>
#include <malloc.h>
#include <thread>

namespace quorvel {

// Reset to false by ShowProgress and set to the user's answer by btnStopClick.
bool StopRequested = false;

namespace {

// Guarded pointer that becomes null by itself when the window is deleted, so each free function
// below checks it before touching the window.
QPointer<TfrmFormProgress> current;
// The owner that ShowProgress disabled; it is guarded, so CloseProgress skips an owner that was
// destroyed in the meantime.
QPointer<QWidget> ownerForm;
// The screen cursor in effect before ShowProgress, which CloseProgress puts back.
int savedScreenCursor = 0;

// Translates a text row and converts the resulting std::string to a QString, read as UTF-8.
QString Q(const t_RPL& row) {
    return QString::fromStdString(Tr(row));
}

// Changes one role of the widget's palette and leaves every other role as it was.
void Colour(QWidget* w, QPalette::ColorRole role, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(role, c);
    w->setPalette(p);
}

// The default QColor is invalid, so a panel built without a colour does not fill its background
// and shows its parent through.
QWidget* Panel(QWidget* parent, const QColor& background = {}) {
    auto* w = new QWidget(parent);
    if (background.isValid()) {
        w->setAutoFillBackground(true);
        Colour(w, QPalette::Window, background);
    }
    return w;
}

QLabel* Label(QWidget* parent, const QString& text, const QFont& font, const QColor& colour) {
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    Colour(l, QPalette::WindowText, colour);
    return l;
}

// The rounding of the laid-out size to the screen: halves go to the even side.
int RoundEven(float value) {
    // With the default rounding mode, at 144 dots an inch 121 × 1.5 = 181.5 becomes 182, while
    // 180.5 would become 180.
    return int(std::nearbyint(value));
}

// A lowered one-pixel bevel around the whole window.
class LoweredPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Dark on the top and left with light on the bottom and right gives a sunken edge. The right
    // and bottom of rect() are its last inside pixels, so these lines fill the one-pixel margin
    // that the panel's layout leaves free.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QRect r = rect();
        p.setPen(palette().color(QPalette::Dark));
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(palette().color(QPalette::Light));
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
    }
};

} // namespace

// ------------------------------------------------------------------- gauge --

TGauge::TGauge(QWidget* parent) : QWidget(parent) {
    setFont(PixelFont(QStringLiteral("Tahoma"), 29, true));
}

// The result is computed in 64 bits so that Progress × 100 cannot overflow an int, then truncated
// and clamped to 0..100. For example, 1 of 3 gives 33, and a MaxValue of zero or less gives 0.
int TGauge::percentDone() const {
    if (MaxValue <= 0) return 0;
    return int(qBound(qint64(0), qint64(Progress) * 100 / MaxValue, qint64(100)));
}

void TGauge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    // The filled width is the truncated share of the current width: at 300 pixels and 33 percent,
    // the first 99 pixels are ForeColor and the rest stay BackColor.
    const int done = r.width() * percentDone() / 100;
    p.fillRect(r, BackColor);
    p.fillRect(QRect(r.left(), r.top(), done, r.height()), ForeColor);
    p.setPen(Qt::black);
    p.drawText(r, Qt::AlignCenter, QStringLiteral("%1%").arg(percentDone()));
}

// ------------------------------------------------------------------ window --

TfrmFormProgress::TfrmFormProgress(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    // The form font, inherited by children that set none, including the punctuation labels below
    // that are built with font().
    setFont(PixelFont(QStringLiteral("MS Sans Serif"), 11));
    // This is the design size; ShowProgress resizes the window again for the screen's density.
    resize(DesignClientWidth, DesignClientHeight);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    pnlGeneralPanel = new LoweredPanel(this);
    outer->addWidget(pnlGeneralPanel);
    auto* general = new QVBoxLayout(pnlGeneralPanel);
    general->setContentsMargins(1, 1, 1, 1);

    // A black panel whose 9-pixel margins show as the frame around the viewing area.
    pnlWorkingPanel = Panel(pnlGeneralPanel, Qt::black);
    general->addWidget(pnlWorkingPanel);
    auto* working = new QVBoxLayout(pnlWorkingPanel);
    working->setContentsMargins(9, 9, 9, 9); // border 2 and bevel 7: a thick black frame

    pnlViewing = Panel(pnlWorkingPanel, QApplication::palette().color(QPalette::ToolTipBase));
    working->addWidget(pnlViewing);
    auto* viewing = new QVBoxLayout(pnlViewing);
    viewing->setContentsMargins(0, 0, 0, 0);
    viewing->setSpacing(0);

    // The title takes stretch 1, so it gets all the height that the fixed-height information panel
    // leaves.
    lblTitle = new ShadowLabel(QString(), pnlViewing);
    lblTitle->setAlignment(Qt::AlignCenter);
    lblTitle->setWordWrap(true);
    lblTitle->setFont(PixelFont(QStringLiteral("Times New Roman"), 37, true));
    Colour(lblTitle, QPalette::WindowText, QColor(0x80, 0x00, 0x80));
    lblTitle->setShadowColor(QColor(0x00, 0xff, 0xff));
    viewing->addWidget(lblTitle, 1);

    pnlInformation = Panel(pnlViewing);
    // The 16-pixel page row plus the 32-pixel progress row plus the 7-pixel bottom margin (55
    // pixels) fit inside this fixed height.
    pnlInformation->setFixedHeight(57);
    viewing->addWidget(pnlInformation);
    auto* information = new QVBoxLayout(pnlInformation);
    information->setContentsMargins(7, 0, 7, 7);
    pnlInfo = Panel(pnlInformation);
    information->addWidget(pnlInfo);
    auto* info = new QVBoxLayout(pnlInfo);
    info->setContentsMargins(0, 0, 0, 0);
    info->setSpacing(0);

    // Two pages: pnlScan holds the scan counters and pnlWork holds the remaining count.
    // SetProgressMode chooses between them.
    _Notebook = new QStackedWidget(pnlInfo);
    _Notebook->setFixedHeight(16);
    info->addWidget(_Notebook);
    const QFont caption = PixelFont(QStringLiteral("Times New Roman"), 11);
    const QFont number = PixelFont(QStringLiteral("Tahoma"), 13, true);
    const QColor maroon(0x80, 0, 0), navy(0, 0, 0x80);
    pnlScan = Panel(_Notebook);
    auto* scan = new QHBoxLayout(pnlScan);
    scan->setContentsMargins(0, 0, 0, 0);
    scan->setSpacing(0);
    lblScan_01 = Label(pnlScan, {}, caption, maroon);
    lblScan_File = Label(pnlScan, {}, number, navy);
    lblScan_Dir = Label(pnlScan, {}, number, Qt::black);
    lblScan_05 = Label(pnlScan, {}, caption, maroon);
    lblScan_Find = Label(pnlScan, {}, number, navy);
    // Together with the ": " added after row[0], the row reads: caption, ": ", file count, "(",
    // folder count, "), ", found caption, ": ", found count. The trailing stretch keeps it packed
    // to the left.
    const QList<QLabel*> row{lblScan_01,
                             lblScan_File,
                             Label(pnlScan, QStringLiteral("("), font(), Qt::black),
                             lblScan_Dir,
                             Label(pnlScan, QStringLiteral("), "), font(), Qt::black),
                             lblScan_05,
                             Label(pnlScan, QStringLiteral(": "), font(), Qt::black),
                             lblScan_Find};
    scan->addWidget(row[0]);
    scan->addWidget(Label(pnlScan, QStringLiteral(": "), font(), Qt::black));
    for (qsizetype i = 1; i < row.size(); ++i) scan->addWidget(row[i]);
    scan->addStretch(1);
    _Notebook->addWidget(pnlScan);
    pnlWork = Panel(_Notebook);
    auto* work = new QHBoxLayout(pnlWork);
    work->setContentsMargins(0, 0, 0, 0);
    lblFileTitle = Label(pnlWork, {}, caption, maroon);
    lblFile = Label(pnlWork, {}, number, navy);
    // Stretch 1 on the right-aligned title pushes the remaining count against the right edge.
    work->addWidget(lblFileTitle, 1);
    work->addWidget(lblFile);
    _Notebook->addWidget(pnlWork);

    pnlProgress = Panel(pnlInfo);
    pnlProgress->setFixedHeight(32);
    info->addWidget(pnlProgress);
    auto* progress = new QHBoxLayout(pnlProgress);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(0);
    Gauge = new TGauge(pnlProgress);
    Gauge->BackColor = Qt::red;
    Gauge->ForeColor = Qt::green;
    ProgressBar = new QProgressBar(pnlProgress);
    ProgressBar->setRange(0, 1000);
    ProgressBar->setTextVisible(false);
    // The gauge and the bar both get stretch 1, but SetProgressMode hides one of them, and a
    // hidden widget takes no room.
    progress->addWidget(Gauge, 1);
    progress->addWidget(ProgressBar, 1);
    pnlStop = Panel(pnlProgress);
    // The stop panel is a fixed 32-pixel square; when ShowProgress hides it, the visible bar
    // widens into its place.
    pnlStop->setFixedSize(32, 32);
    progress->addWidget(pnlStop);
    btnStop = new QToolButton(pnlStop);
    btnStop->setGeometry(0, 0, 32, 32);
    btnStop->setAutoRaise(true);
    btnStop->setIcon(ButtonGlyphIcon(0));
    btnStop->setIconSize(QSize(18, 18));
    connect(btnStop, &QToolButton::clicked, this, [this] { btnStopClick(); });

    // Every panel and label drags the window; the gauge and the stop button do not.
    for (QWidget* w : findChildren<QWidget*>())
        if (w != Gauge && w != btnStop) w->installEventFilter(this);
    // Strong focus lets keyPressEvent receive F1 while the window is active.
    setFocusPolicy(Qt::StrongFocus);
}

// Takes the three mouse events of each filtered child, so the child itself never sees them, and
// turns them into a window drag. Global positions make the move the same whichever child was hit.
// All other events pass on unchanged.
bool TfrmFormProgress::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        FormMouseDown(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        return true;
    case QEvent::MouseMove:
        FormMouseMove(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        return true;
    case QEvent::MouseButtonRelease:
        FormMouseUp();
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

// Handles presses that land on the window itself rather than on a filtered child.
void TfrmFormProgress::mousePressEvent(QMouseEvent* e) {
    FormMouseDown(e->globalPosition().toPoint());
}
void TfrmFormProgress::mouseMoveEvent(QMouseEvent* e) {
    FormMouseMove(e->globalPosition().toPoint());
}
void TfrmFormProgress::mouseReleaseEvent(QMouseEvent*) {
    FormMouseUp();
}

void TfrmFormProgress::FormMouseDown(const QPoint& globalPos) {
    SetScreenCursor(crMove3D);
    SetSlotCursor(btnStop, crHand3D);
    dragging_ = true;
    // The drag starts from the pointer's position on the screen.
    dragStart_ = globalPos;
}

// Moves the window by the pointer's change since the last event, then takes the new position as
// the start. A pointer going from (100,100) to (105,98) moves the window by (5,−2).
void TfrmFormProgress::FormMouseMove(const QPoint& globalPos) {
    if (!dragging_) return;
    move(pos() + (globalPos - dragStart_));
    dragStart_ = globalPos;
}

// Snapping happens only after a real drag. A release with no press before it only resets the
// cursor.
void TfrmFormProgress::FormMouseUp() {
    SetScreenCursor(crArrow3D);
    if (dragging_) SnapIntoWorkArea(this);
    dragging_ = false;
}

void TfrmFormProgress::btnStopClick() {
    // asking_ blocks a second question while one is open, whether from another click or from a
    // close request.
    if (asking_) return;
    // When onStopAsking says it is too late, nothing is asked and StopRequested keeps its value.
    if (onStopAsking && !onStopAsking()) return;
    asking_ = true;
    // The outer rectangle places the question over this window. OwnerPlacement takes left, top,
    // height and width, in that order.
    const QRect g = frameGeometry();
    // Return goes on with the work: a key pressed by habit must not throw it away.
    StopRequested = ShowMsgAt(OwnerPlacement{g.left(), g.top(), g.height(), g.width()},
                              Q(sConfirmAbortProcess), 3, false, MsgKeys::StartOnSecond);
    asking_ = false;
    if (onStopAnswered) onStopAnswered(StopRequested);
}

void TfrmFormProgress::closeEvent(QCloseEvent* event) {
    // Hidden, it would leave the work going on behind a disabled owner with no
    // way to stop it.
    event->ignore();
    // The question is asked only while the stop button is shown; without it, the close request is
    // just dropped.
    if (!pnlStop->isHidden()) btnStopClick();
}

void TfrmFormProgress::keyPressEvent(QKeyEvent* event) {
    // F1 is the only key acted on. Since the base handler is not called, every other key is simply
    // dropped.
    if (event->key() == Qt::Key_F1) CallAboutProc();
    // Escape does nothing: only the stop button stops.
}

// ---------------------------------------------------------------- the unit --

TfrmFormProgress* ProgressWindow() {
    // Null when no window is open or the last one was deleted.
    return current;
}

void SetProgressMode(int kind, int max, const QString& title) {
    TfrmFormProgress* f = current;
    // Does nothing when no window is open.
    if (!f) return;
    // Scanning shows the scan page with the bar at 0. Every other kind shows the work page and
    // restarts the gauge at 0 of max.
    if (kind == ProgressKind::Scanning) {
        f->_Notebook->setCurrentWidget(f->pnlScan);
        f->Gauge->hide();
        f->ProgressBar->show();
        f->ProgressBar->setValue(0);
    } else {
        f->_Notebook->setCurrentWidget(f->pnlWork);
        f->Gauge->MaxValue = max;
        f->Gauge->Progress = 0;
        f->Gauge->show();
        f->Gauge->update();
        f->ProgressBar->hide();
    }
    // Indexed by kind: kinds 0 to 8 each have an entry, so the range check below keeps the index
    // inside the nine entries. GivenTitle takes the title argument, and any other kind leaves the
    // title unchanged.
    const t_RPL* titles[] = {&sProgressScanning,   &sProgressLoading, &sProgressProcessing,
                             &sProgressSaving,     &sProgressSearch,  &sProgressDelete,
                             &sProgressPleaseWait, &sProgressSorting, &sProgressPleaseWait};
    if (kind >= ProgressKind::Scanning && kind <= ProgressKind::PleaseWaitCentred)
        f->lblTitle->setText(Q(*titles[kind]));
    else if (kind == ProgressKind::GivenTitle)
        f->lblTitle->setText(title);
    // The smaller 26-point title is applied only for PleaseWait with LanguageIndex 1, and the font
    // stays changed for the rest of the window's life.
    if (kind == ProgressKind::PleaseWait && LanguageIndex == 1) {
        QFont font = f->lblTitle->font();
        font.setPointSize(26);
        f->lblTitle->setFont(font);
    }
    // These two kinds hide the counters and the bar, leaving only a blue centred title. Nothing in
    // this function shows the information panel again.
    if (kind == ProgressKind::Sorting || kind == ProgressKind::PleaseWaitCentred) {
        f->pnlInformation->hide();
        f->lblTitle->setAlignment(Qt::AlignCenter);
        Colour(f->lblTitle, QPalette::WindowText, Qt::blue);
    }
}

void SetProgressPosition(int done) {
    TfrmFormProgress* f = current;
    if (!f) return;
    // A negative maximum is treated as 0. The early return means timer polls with no change cause
    // no repaint.
    done = std::clamp(done, 0, std::max(f->Gauge->MaxValue, 0));
    if (done == f->Gauge->Progress) return;
    f->Gauge->Progress = done;
    f->Gauge->update();
    // Shows the remaining count with the locale's separators: a maximum of 1000 with 250 done
    // shows 750.
    f->lblFile->setText(
        QLocale::system().toString(qulonglong(std::uint32_t(f->Gauge->MaxValue - done))));
}

void ShowProgress(const OwnerPlacement& owner, QWidget* ownerWidget, std::uint8_t kind, int max,
                  bool showStop, const QString& title) {
    // Closing the old window first also re-enables its owner before the new owner is stored.
    if (current) CloseProgress(); // one at a time
    StopRequested = false;
    savedScreenCursor = ScreenCursor();
    ownerForm = ownerWidget;

    // The window has no parent, so it is a top-level window of its own. With delete-on-close off,
    // only CloseProgress deletes it, and the guarded pointer never dangles.
    auto* f = new TfrmFormProgress;
    f->setAttribute(Qt::WA_DeleteOnClose, false);
    current = f;
    // 96 dots an inch gives a scale of 1. At 120 the scale is 1.25 and the window becomes 545 by
    // 151, since 121 × 1.25 = 151.25.
    const float scale = float(ScreenPixelsPerInch()) / 96.0f;
    f->resize(RoundEven(float(TfrmFormProgress::DesignClientWidth) * scale),
              RoundEven(float(TfrmFormProgress::DesignClientHeight) * scale));

    SetSlotCursor(f, crWait3D);
    for (QWidget* w : {f->pnlGeneralPanel, f->pnlWorkingPanel, f->pnlViewing, f->pnlInformation,
                       f->pnlInfo, f->pnlScan, f->pnlWork, f->pnlProgress})
        SetSlotCursor(w, crWait3D);
    SetSlotCursor(f->lblTitle, crWait3D);

    f->lblScan_01->setText(Q(sScanning));
    for (QLabel* l : {f->lblScan_File, f->lblScan_Dir, f->lblScan_Find})
        l->setText(QStringLiteral("0"));
    SetHint(f->lblScan_File, Q(sHintNumberOfFiles));
    SetHint(f->lblScan_Dir, Q(sHintNumberOfFolders));
    SetHint(f->lblScan_Find, Q(sHintNumberOfFiles));
    f->lblScan_05->setText(Q(sFound));
    f->lblFileTitle->setText(Q(sRemainedForProcessing) + QStringLiteral(": "));
    f->lblFileTitle->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Max read as an unsigned number, with the user's thousands separators.
    f->lblFile->setText(QLocale::system().toString(qulonglong(std::uint32_t(max))));

    SetSlotCursor(f->ProgressBar, crWait3D);
    SetProgressBarColors(f->ProgressBar, QColor(0x80, 0x00, 0x80), Qt::green);
    SetSlotCursor(f->Gauge, crWait3D);
    SetSlotCursor(f->pnlStop, crWait3D);
    f->pnlStop->setVisible(showStop);
    SetSlotCursor(f->btnStop, crHand3D);
    SetHint(f->btnStop, Q(sHintClickHereToStopScanning));

    // The mode is applied before the window is shown, so the first paint already has the right
    // page and title.
    SetProgressMode(kind, max, title);
    f->move(CenterOverOwnerArea(owner, f->size()));
    f->show();
    // repaint paints at once, and processEvents below lets the window appear before the caller
    // goes on with blocking work.
    f->repaint();
    if (ownerWidget) ownerWidget->setEnabled(false);
    // Events handled here can include a confirmed stop click, so StopRequested may already be true
    // when this function returns.
    QCoreApplication::processEvents();
}

void CloseProgress() {
    // Even with no window open, this call restores the cursor and any remembered owner.
    SetScreenCursor(savedScreenCursor);
    if (TfrmFormProgress* f = current) {
        f->hide();
        delete f;
    }
    current = nullptr;
    if (QWidget* owner = ownerForm) {
        owner->setEnabled(true);
        owner->activateWindow();
        owner->setFocus();
    }
    ownerForm = nullptr;
}

namespace {

// Refuses every close request to a window while it lives: a window manager
// asks a disabled window too.
class CloseRefusal : public QObject {
public:
    // With a null window nothing is installed, and the object does nothing. Qt drops the filter
    // when this object is destroyed.
    explicit CloseRefusal(QWidget* window) {
        if (window) window->installEventFilter(this);
    }

protected:
    // Swallows only Close events. ignore() tells the sender that the close was refused.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Close) return false;
        event->ignore();
        return true;
    }
};

} // namespace

bool RunBehindProgress(const OwnerPlacement& placement, QWidget* owner, std::uint8_t kind,
                       WorkProgress& progress, const std::function<void()>& work) {
    // Before the window shows: it lets events through.
    const CloseRefusal refusal(owner ? owner->window() : nullptr);
    // Totals above INT32_MAX are capped, so a total of five billion shows as 2147483647.
    const auto rows = int(std::min<std::int64_t>(progress.total(), INT32_MAX));
    ShowProgress(placement, owner, kind, rows, true);
    // This destructor closes the window on every return and on any exception from here on.
    struct Close {
        ~Close() { CloseProgress(); }
    } close;
    // A stop confirmed while the window was first painted, before the hooks.
    if (StopRequested) return false;
    // The hooks defer the question to progress.asking() and pass the answer to progress.answer().
    if (TfrmFormProgress* window = ProgressWindow()) {
        window->onStopAsking = [&progress] { return progress.asking(); };
        window->onStopAnswered = [&progress](bool stop) { progress.answer(stop); };
    }
    // Written on the worker thread and read only after join, which orders the two accesses.
    std::exception_ptr failure;
    QEventLoop loop;
    QTimer gauge;
    // Every 100 milliseconds the GUI thread copies progress.done(), capped at INT32_MAX, into the
    // gauge.
    QObject::connect(&gauge, &QTimer::timeout, &loop, [&progress] {
        SetProgressPosition(int(std::min<std::int64_t>(progress.done(), INT32_MAX)));
    });
    gauge.start(100);
    // Captures by reference; the joins below keep every captured local alive until the thread
    // ends.
    std::thread worker([&] {
        try {
            const WorkProgressScope scope(&progress);
            work();
            ReachWorkHoldPoint(WorkHoldPoint::Finished);
            // Work with no point of no return of its own (a decode, a
            // reduction) takes the answer to a question still open now.
            progress.waitBeforeCommit();
        } catch (...) {
            // Any exception, EAbort included, is kept for the GUI thread to sort out.
            failure = std::current_exception();
        }
        // Queued, so quit runs on the loop's thread. A quit posted before loop.exec() starts is
        // still delivered once it runs, so a fast worker cannot leave the loop waiting.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // Should anything throw out of the loop: the work is stopped (a worker
    // waiting for the answer to the stop question gets it) and joined, as a
    // thread must be before it goes.
    struct Join {
        WorkProgress& progress;
        std::thread& worker;
        // After the normal join below the thread is no longer joinable, so this destructor then
        // does nothing.
        ~Join() {
            if (!worker.joinable()) return;
            progress.answer(true);
            worker.join();
        }
    } join{progress, worker};
    // Input stays on: the owner is disabled, while this window moves by its
    // body and its stop button answers.
    loop.exec();
    worker.join();
    // The worker's buffers (a decoded file, an encoded one) were freed in its
    // own malloc arena, which keeps them from the system until trimmed.
    malloc_trim(0);
    // Stopped is what the worker says: a stop asked once the work was past
    // its point of no return was never asked.
    if (!failure) return true;
    // Rethrown only to sort it: EAbort means the work was stopped and gives false. Any other
    // exception leaves this function after the Join, Close and CloseRefusal destructors have run.
    try {
        std::rethrow_exception(failure);
    } catch (const EAbort&) {
        return false;
    }
}

} // namespace quorvel
