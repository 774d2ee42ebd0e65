#include "selection/Selection.h"

#include <algorithm>

#include "selection/BoundsText.h"
#include "util/Placement.h"

namespace quorvel {

namespace {

bool Tracking(TSelectState state) {
    return state == TSelectState::ssPressed || state == TSelectState::ssDragging;
}

void AddStrips(std::vector<TRect>& into, const std::vector<TRect>& strips) {
    for (const TRect& s : strips)
        if (std::find(into.begin(), into.end(), s) == into.end()) into.push_back(s);
}

// A pixel of the outline is "on" when its distance along the outline from
// (Left, Top) is even; every step along the outline changes x + y by one, so
// that is the parity of (x - Left) + (y - Top).
bool EvenAlongOutline(const TRect& r, std::int64_t x, std::int64_t y) {
    return ((x - r.Left + y - r.Top) & 1) == 0;
}

} // namespace

std::optional<TRect> DrawableFrame(const TRect& r, int width, int height) {
    const TRect clamped = ClampSelection(r, width, height, 2);
    if (clamped == EmptySelection) return std::nullopt;
    return clamped;
}

bool FrameInvertsPixel(const TRect& rect, std::int64_t x, std::int64_t y) {
    const TRect r = NormalizeRect(rect);
    const bool onRow = (y == r.Top || y == r.Bottom) && x >= r.Left && x <= r.Right;
    const bool onColumn = (x == r.Left || x == r.Right) && y > r.Top && y < r.Bottom;
    return (onRow || onColumn) && EvenAlongOutline(r, x, y);
}

std::vector<TRect> ToggleFramePixels(Picture& picture, const TRect& rect) {
    std::vector<TRect> strips;
    const TRect r = NormalizeRect(rect);
    const std::int32_t width = picture.width(), height = picture.height();
    if (picture.empty()) return strips;

    const auto on = [&](std::int64_t x, std::int64_t y) { return EvenAlongOutline(r, x, y); };
    const auto row = [&](std::int32_t y, std::int32_t x0, std::int32_t x1) {
        if (y < 0 || y >= height) return;
        x0 = std::max(x0, 0);
        x1 = std::min(x1, width - 1);
        std::int32_t x = on(x0, y) ? x0 : x0 + 1;
        if (x0 > x1 || x > x1) return;
        std::uint32_t* line = picture.row(y);
        for (; x <= x1; x += 2) line[x] ^= SelectionFrameXor;
        strips.push_back({x0, y, x1, y});
    };
    const auto column = [&](std::int32_t x, std::int32_t y0, std::int32_t y1) {
        if (x < 0 || x >= width) return;
        y0 = std::max(y0, 0);
        y1 = std::min(y1, height - 1);
        std::int32_t y = on(x, y0) ? y0 : y0 + 1;
        if (y0 > y1 || y > y1) return;
        for (; y <= y1; y += 2) picture.row(y)[x] ^= SelectionFrameXor;
        strips.push_back({x, y0, x, y1});
    };

    // Each outline pixel exactly once, also for an outline one pixel thin.
    row(r.Top, r.Left, r.Right);
    if (r.Bottom != r.Top) row(r.Bottom, r.Left, r.Right);
    if (std::int64_t(r.Bottom) - r.Top >= 2) {
        column(r.Left, r.Top + 1, r.Bottom - 1);
        if (r.Right != r.Left) column(r.Right, r.Top + 1, r.Bottom - 1);
    }
    return strips;
}

std::string ShowSelectionSize(const TRect& r) {
    return std::to_string(std::int64_t(r.Right) - r.Left + 1) + " x " +
           std::to_string(std::int64_t(r.Bottom) - r.Top + 1) + " ";
}

std::string CursorPosText(int x, int y) {
    return std::to_string(x) + "x" + std::to_string(y);
}

bool SelectionValid(const TRect& r) {
    return std::int64_t(r.Right) - r.Left > 2 && std::int64_t(r.Bottom) - r.Top > 2;
}

// Sets HandlerBusy for the length of a handler and clears it on every way out.
class Selection::BusyScope {
public:
    explicit BusyScope(bool& busy) noexcept : busy_(busy) { busy_ = true; }
    ~BusyScope() { busy_ = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& busy_;
};

void Selection::Merge(SelectionOutcome& into, const SelectionOutcome& later) {
    AddStrips(into.repaint, later.repaint);
    if (later.erased) into.erased = later.erased;
    if (later.drawn) into.drawn = later.drawn;
    if (later.sizeText) into.sizeText = later.sizeText;
    if (later.cursorText) into.cursorText = later.cursorText;
    if (later.actionsEnabled) into.actionsEnabled = later.actionsEnabled;
    into.beep = into.beep || later.beep;
    if (later.openContextMenu) {
        into.openContextMenu = true;
        into.menuAt = later.menuAt;
    }
}

// What drawing or erasing the frame shows besides the pixels: a finished
// selection clears the size text (its owner sets it again), one being dragged
// shows the drawable size; then ComponentChange.
void Selection::AfterFrameToggle(const TRect& drawable, SelectionOutcome& out) const {
    if (state_ == TSelectState::ssDone || state_ == TSelectState::ssMenu)
        out.sizeText = std::string();
    else
        out.sizeText = ShowSelectionSize(drawable);
    ComponentChange(out);
}

void Selection::ComponentChange(SelectionOutcome& out) const {
    if (state_ == TSelectState::ssDone) out.actionsEnabled = SelectionValid(rect_);
}

void Selection::EraseFrame(Picture& picture, SelectionOutcome& out) {
    if (!frame_) return;
    const TRect frame = *frame_;
    frame_.reset();
    // A frame recorded for another picture is gone with it: inverting it here
    // would put its outline into a picture that never had it.
    if (framePicture_ != &picture || frameWidth_ != picture.width() ||
        frameHeight_ != picture.height())
        return;
    AddStrips(out.repaint, ToggleFramePixels(picture, frame));
    out.erased = frame;
    AfterFrameToggle(frame, out);
}

void Selection::DrawFrame(Picture& picture, SelectionOutcome& out) {
    // While the frame is held out for reading the pixels it comes back only at
    // the end, around the selection as it is then.
    if (frame_ || eraseDepth_ > 0 || state_ == TSelectState::ssNone) return;
    const std::optional<TRect> drawable = DrawableFrame(rect_, picture.width(), picture.height());
    if (!drawable) return;
    AddStrips(out.repaint, ToggleFramePixels(picture, *drawable));
    frame_ = drawable;
    framePicture_ = &picture;
    frameWidth_ = picture.width();
    frameHeight_ = picture.height();
    out.drawn = drawable;
    AfterFrameToggle(*drawable, out);
}

SelectionOutcome Selection::ImageMouseDown(Picture& picture, MouseButton button, int x, int y) {
    SelectionOutcome out;
    if (button == MouseButton::Right) {
        if (state_ == TSelectState::ssDone) {
            state_ = TSelectState::ssMenu;
            out.openContextMenu = true;
            out.menuAt = {x, y};
        }
        return out;
    }
    // Another button during a drag would start a rectangle over the frame
    // being dragged: ignored.
    if (Tracking(state_) || handlerBusy_) return out;
    BusyScope busy(handlerBusy_);
    EraseFrame(picture, out);
    state_ = TSelectState::ssPressed;
    rect_ = {x, y, x, y};
    return out;
}

SelectionOutcome Selection::ImageMouseMove(Picture& picture, int x, int y) {
    SelectionOutcome out;
    if (state_ == TSelectState::ssNone || state_ == TSelectState::ssMenu) return out;
    cursorPosShown_ = true;
    out.cursorText = CursorPosText(x, y);
    if (handlerBusy_) return out;
    BusyScope busy(handlerBusy_);
    if (Tracking(state_)) {
        state_ = TSelectState::ssDragging;
        EraseFrame(picture, out);
        rect_.Right = x;
        rect_.Bottom = y;
        DrawFrame(picture, out);
    }
    return out;
}

SelectionOutcome Selection::ImageMouseUp(Picture& picture, MouseButton button, int x, int y) {
    SelectionOutcome out;
    // A release without a press on the picture (the second click of a double
    // click that closed a dialog above it) finishes nothing: ignored.
    if (!Tracking(state_) || button == MouseButton::Right || handlerBusy_) return out;
    BusyScope busy(handlerBusy_);
    EraseFrame(picture, out);
    rect_.Right = x;
    rect_.Bottom = y;
    DrawFrame(picture, out);
    // Ordering leaves the drawable rectangle, and so the frame, as it is.
    rect_ = NormalizeRect(rect_);
    cursorPosShown_ = false;
    state_ = TSelectState::ssDone;
    ComponentChange(out);
    return out;
}

void Selection::ContextMenuClosed() noexcept {
    if (state_ == TSelectState::ssMenu) state_ = TSelectState::ssDone;
}

SelectionOutcome Selection::mnSelectClick(Picture& picture) {
    SelectionOutcome out;
    EraseFrame(picture, out);
    rect_ = {0, 0, picture.width() - 1, picture.height() - 1};
    state_ = TSelectState::ssDone;
    DrawFrame(picture, out);
    out.sizeText = ShowSelectionSize(rect_);
    return out;
}

SelectionOutcome Selection::SetBounds(Picture& picture, const TRect& r) {
    SelectionOutcome out;
    EraseFrame(picture, out);
    rect_ = NormalizeRect(r);
    state_ = TSelectState::ssDone;
    DrawFrame(picture, out);
    out.sizeText = ShowSelectionSize(rect_);
    ComponentChange(out);
    return out;
}

SelectionOutcome Selection::MoveBorder(Picture& picture, BorderMove move) {
    SelectionOutcome out;
    // Without a selection the move items are disabled; nothing to move.
    if (state_ == TSelectState::ssNone) return out;
    if (BorderMoveRefused(move, rect_, picture.width(), picture.height())) {
        out.beep = true;
        return out;
    }
    EraseFrame(picture, out);
    rect_ = ApplyBorderMove(move, rect_);
    DrawFrame(picture, out);
    // The size of the selection itself, not clipped to the picture.
    out.sizeText = ShowSelectionSize(rect_);
    return out;
}

SelectionOutcome Selection::ToggleSelectionFrame(Picture& picture) {
    SelectionOutcome out;
    if (frame_)
        EraseFrame(picture, out);
    else
        DrawFrame(picture, out);
    return out;
}

SelectionOutcome Selection::BeginFrameErase(Picture& picture) {
    SelectionOutcome out;
    EraseFrame(picture, out);
    ++eraseDepth_;
    return out;
}

SelectionOutcome Selection::EndFrameErase(Picture& picture) {
    SelectionOutcome out;
    if (eraseDepth_ > 0) --eraseDepth_;
    DrawFrame(picture, out);
    return out;
}

SelectionOutcome Selection::ResetSelection(Picture& picture) {
    SelectionOutcome out;
    EraseFrame(picture, out);
    Merge(out, DiscardSelection());
    return out;
}

SelectionOutcome Selection::DiscardSelection() {
    frame_.reset();
    framePicture_ = nullptr;
    state_ = TSelectState::ssNone;
    cursorPosShown_ = false;
    SelectionOutcome out;
    out.sizeText = std::string();
    out.actionsEnabled = false;
    return out;
}

} // namespace quorvel
