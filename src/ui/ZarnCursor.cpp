/*
 * Keeps one table of six cursor slots, each a list of frames with a sequence of frame indices and
 * a rate for each step. Slots start as the platform's built-in shapes; install reads cursor files
 * into them, saving the built-in contents once so restore can put them back. Widgets given a slot
 * through apply, and the application-wide override set through setScreenCursor, are tracked as the
 * slot's users. A single-shot timer per slot steps animated sequences and sets the new frame on
 * every user, dropping widgets that are gone or show another cursor, and goes quiet once nobody
 * uses the slot.
 */
#include "ui/ZarnCursor.h"

#include "formats/CursorFile.h"
#include "ui/ZarnResources.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <span>

namespace quorvel {

namespace {

// Created by the first instance() call and deleted by DestroyTable when the application ends.
CursorTable* table = nullptr;

void DestroyTable() {
    delete table;
    table = nullptr;
}

// Pixels holds Width entries per row, row after row; each row is copied into the image's scanline,
// and the hot spot comes from the frame.
QCursor FrameCursor(const CursorFrame& frame) {
    QImage image(frame.Width, frame.Height, QImage::Format_ARGB32);
    for (int y = 0; y < frame.Height; ++y)
        std::copy_n(frame.Pixels.data() + std::size_t(y) * std::size_t(frame.Width), frame.Width,
                    reinterpret_cast<QRgb*>(image.scanLine(y)));
    return QCursor(QPixmap::fromImage(image), frame.HotX, frame.HotY);
}

// Slots in the order they are saved, installed and put back.
constexpr int SlotOrder[CursorTable::SlotCount] = {1, 2, 3, 6, 4, 5};

// Any slot not among the five named here, including an unknown one, gets the move cursor file.
const char* FileOfSlot(int slot) {
    switch (slot) {
    case crArrow3D:
        return "cursors/CUR3DARROW.cur";
    case crHand3D:
        return "cursors/CUR3DHAND.cur";
    case crWait3D:
        return "cursors/CUR3DWAIT.ani";
    case crSizeNS3D:
        return "cursors/CUR3DSIZENS.ani";
    case crSizeWE3D:
        return "cursors/CUR3DSIZEWE.ani";
    default:
        return "cursors/CUR3DMOVE.ani";
    }
}

} // namespace

CursorTable& CursorTable::instance() {
    if (!table) {
        table = new CursorTable(nullptr);
        // The cursors hold pixmaps: they go with the application, not after it.
        qAddPostRoutine(DestroyTable);
    }
    return *table;
}

CursorTable::CursorTable(QObject* parent) : QObject(parent) {
    // Slot s takes shapes[s - 1], so slots are numbered from 1.
    const Qt::CursorShape shapes[SlotCount] = {Qt::ArrowCursor,   Qt::PointingHandCursor,
                                               Qt::WaitCursor,    Qt::SizeVerCursor,
                                               Qt::SizeHorCursor, Qt::SizeAllCursor};
    for (int s = 1; s <= SlotCount; ++s) {
        at(s) = ShapeContent(shapes[s - 1]);
        auto* timer = new QTimer(this);
        // Single-shot because startAnimation restarts it after each step with that step's own
        // rate.
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [this, s] { advance(s); });
        timers_[std::size_t(s - 1)] = timer;
    }
    // Stops the stepping once the application starts to quit.
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            for (QTimer* t : timers_) t->stop();
        });
}

CursorTable::Content CursorTable::ShapeContent(Qt::CursorShape shape) {
    Content c;
    c.frames.emplace_back(shape);
    c.sequence = {0};
    c.rates = {0};
    return c;
}

// Any Exception from the readers leaves the slot with no frames, which cursor() shows as the plain
// arrow.
CursorTable::Content CursorTable::ReadContent(const QByteArray& bytes) {
    Content c;
    const std::span<const std::uint8_t> data(
        reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
    try {
        if (IsAnimatedCursorData(data)) {
            const AnimatedCursor ani = ReadAnimatedCursor(data);
            for (const CursorFrame& f : ani.Frames) c.frames.push_back(FrameCursor(f));
            c.sequence = ani.Sequence;
            c.rates = ani.Rates;
            // The slot's hot spot is the first frame's.
            c.hot = QPoint(ani.Frames.front().HotX, ani.Frames.front().HotY);
        } else {
            const CursorFrame f = ReadCursorFile(data);
            c.frames.push_back(FrameCursor(f));
            c.sequence = {0};
            c.rates = {0};
            c.hot = QPoint(f.HotX, f.HotY);
        }
    } catch (const Exception&) {
        return {}; // an empty slot: the default pointer
    }
    return c;
}

void CursorTable::install() {
    install([](const QString& name) { return ResourceBytes(name); });
}

void CursorTable::install(const CursorSource& source) {
    // Only the first install saves, so a second install before restore keeps the built-in shapes
    // rather than the loaded files.
    if (!installed_) {
        for (int s : SlotOrder) saved_[std::size_t(s - 1)] = at(s);
        installed_ = true;
    }
    for (int s : SlotOrder) {
        at(s) = ReadContent(source(QString::fromLatin1(FileOfSlot(s))));
        // The step goes back to 0 because the new sequence may be shorter than the old one.
        step_[std::size_t(s - 1)] = 0;
        // Hidden widgets are updated too, so none keeps a frame of the replaced content.
        showEverywhere(s, true);
    }
}

void CursorTable::restore() {
    if (!installed_) return;
    for (int s : SlotOrder) {
        at(s) = saved_[std::size_t(s - 1)];
        // Clearing the saved copy lets its frames go.
        saved_[std::size_t(s - 1)] = {};
        step_[std::size_t(s - 1)] = 0;
        timers_[std::size_t(s - 1)]->stop();
        showEverywhere(s, true);
    }
    installed_ = false;
}

QCursor CursorTable::cursor(int slot) const {
    if (!valid(slot) || at(slot).frames.empty()) return QCursor(Qt::ArrowCursor);
    const Content& c = at(slot);
    // The step wraps on the sequence length: step 5 with a 4-step sequence shows sequence[1].
    const std::size_t step = std::size_t(step_[std::size_t(slot - 1)]) % c.sequence.size();
    return c.frames[c.sequence[step]];
}

// Built-in shapes match by shape, bitmap frames by pixmap cache key; an empty slot counts as shown
// while the widget has the plain arrow.
bool CursorTable::shows(const QWidget* widget, int slot) const {
    // A widget whose cursor someone else has changed since is left alone.
    const QCursor now = widget->cursor();
    for (const QCursor& frame : at(slot).frames) {
        if (frame.shape() != Qt::BitmapCursor) {
            if (now.shape() == frame.shape()) return true;
        } else if (now.shape() == Qt::BitmapCursor &&
                   now.pixmap().cacheKey() == frame.pixmap().cacheKey()) {
            return true;
        }
    }
    return at(slot).frames.empty() && now.shape() == Qt::ArrowCursor;
}

void CursorTable::apply(QWidget* widget, int slot) {
    if (!widget || !valid(slot)) return;
    // Drops entries whose widget is gone and the widget's older entry, so each widget is listed
    // once, with its newest slot.
    users_.erase(
        std::remove_if(users_.begin(), users_.end(),
                       [widget](const User& u) { return !u.widget || u.widget == widget; }),
        users_.end());
    users_.push_back({widget, slot});
    widget->setCursor(cursor(slot));
    startAnimation(slot);
}

// Slot 0 clears the screen cursor; the table pushes at most one override: 2 then 3 then 0 sets,
// changes, then restores it.
void CursorTable::setScreenCursor(int slot) {
    if (slot != 0 && !valid(slot)) return;
    if (slot == 0) {
        if (screenSlot_ != 0) QGuiApplication::restoreOverrideCursor();
    } else if (screenSlot_ == 0) {
        QGuiApplication::setOverrideCursor(cursor(slot));
    } else {
        QGuiApplication::changeOverrideCursor(cursor(slot));
    }
    screenSlot_ = slot;
    if (slot != 0) startAnimation(slot);
}

void CursorTable::showEverywhere(int slot, bool hiddenToo) {
    const QCursor now = cursor(slot);
    // A hidden widget keeps its frame: on Wayland every cursor set goes to the
    // pointer wherever it is, and the hidden label's hourglass ran over the save
    // dialog and the magnifier. Shown again, it catches up at the next step.
    for (const User& u : users_) {
        QWidget* widget = u.widget;
        if (widget && u.slot == slot && (hiddenToo || widget->isVisible())) widget->setCursor(now);
    }
    if (screenSlot_ == slot) QGuiApplication::changeOverrideCursor(now);
}

void CursorTable::startAnimation(int slot) {
    const Content& c = at(slot);
    QTimer* timer = timers_[std::size_t(slot - 1)];
    // A single-step sequence needs no timer, and a running timer is left alone so a new user does
    // not reset the timing.
    if (c.sequence.size() < 2 || timer->isActive()) return;
    const std::size_t step = std::size_t(step_[std::size_t(slot - 1)]) % c.sequence.size();
    // Rates count sixtieths of a second; a rate of 0 still lets a frame show.
    timer->start(int(std::max<std::uint32_t>(c.rates[step], 1) * 1000 / 60));
}

void CursorTable::advance(int slot) {
    Content& c = at(slot);
    if (c.sequence.size() < 2) return;
    // Forget widgets that are gone or show something else now.
    users_.erase(std::remove_if(users_.begin(), users_.end(),
                                [&](const User& u) {
                                    return !u.widget || (u.slot == slot && !shows(u.widget, slot));
                                }),
                 users_.end());
    const bool used =
        screenSlot_ == slot ||
        std::any_of(users_.begin(), users_.end(), [slot](const User& u) { return u.slot == slot; });
    // An unused slot's timer is not restarted, so it stays stopped until apply or setScreenCursor
    // calls startAnimation again.
    if (!used) return;
    int& step = step_[std::size_t(slot - 1)];
    step = int((std::size_t(step) + 1) % c.sequence.size());
    // Called without the hiddenToo flag, so hidden widgets keep their frame.
    showEverywhere(slot);
    startAnimation(slot);
}

// The queries below return empty or zero values for a slot outside 1 to SlotCount.
bool CursorTable::isEmpty(int slot) const {
    return !valid(slot) || at(slot).frames.empty();
}

int CursorTable::frameCount(int slot) const {
    return valid(slot) ? int(at(slot).frames.size()) : 0;
}

std::vector<std::uint32_t> CursorTable::sequence(int slot) const {
    return valid(slot) ? at(slot).sequence : std::vector<std::uint32_t>{};
}

std::vector<std::uint32_t> CursorTable::rates(int slot) const {
    return valid(slot) ? at(slot).rates : std::vector<std::uint32_t>{};
}

QPoint CursorTable::hotSpot(int slot) const {
    return valid(slot) ? at(slot).hot : QPoint();
}

int CursorTable::currentStep(int slot) const {
    return valid(slot) ? step_[std::size_t(slot - 1)] : 0;
}

// These go through the single table, creating it on first use.
void SetSlotCursor(QWidget* widget, int slot) {
    CursorTable::instance().apply(widget, slot);
}
void SetScreenCursor(int slot) {
    CursorTable::instance().setScreenCursor(slot);
}
int ScreenCursor() {
    return CursorTable::instance().screenCursor();
}

} // namespace quorvel
