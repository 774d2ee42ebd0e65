#pragma once
// The selection: the rectangle the user marks on the working picture, its
// state, and the dotted frame that shows it in the picture's own pixels.
//
// The frame is drawn into the working picture (not over it) by inverting every
// second pixel of the outline, so drawing the same frame again restores the
// picture exactly. Each change of the selection erases the old frame, changes
// the rectangle and draws the new one, touching only the two outlines: the cost
// of a step follows the outline, never the picture.
//
// The window's handlers translate their events into the calls below and apply
// the returned SelectionOutcome: repaint its strips, set the texts it gives,
// run ComponentChange when it says so, beep, open the context menu. Besides
// the mouse and the commands, three places call in: the context menu's hiding
// (ContextMenuClosed, before its command runs), saving and copying
// (WithFrameErased around reading the pixels) and SetPictureState
// (ResetSelection before the picture is replaced).

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "formats/Picture.h"
#include "selection/BorderMoves.h"
#include "util/Geometry.h"

namespace quorvel {

enum class TSelectState : std::uint8_t {
    ssNone = 0,     // no selection (no picture, or one just loaded)
    ssDone = 1,     // a finished selection; its frame is drawn if it is large enough
    ssPressed = 2,  // a button went down on the picture, nothing dragged yet
    ssDragging = 3, // the pointer moves with the button down
    ssMenu = 5,     // the context menu is open over a finished selection
};

enum class MouseButton : std::uint8_t { Left, Right, Middle, Other };

// The frame's pen combined with a pixel: NOT (navy XOR pixel), which is the
// pixel XOR NOT navy. Navy on white; applying it twice gives the pixel back.
inline constexpr std::uint32_t SelectionFrameXor = 0x00ffff7fu;

// The rectangle the frame is drawn around: r ordered and clipped to the
// picture, or nothing when it spans 2 coordinate steps or less either way.
std::optional<TRect> DrawableFrame(const TRect& r, int width, int height);

// Inverts the dotted outline of r in place: every pixel of the outline whose
// distance along it from (Left, Top) is even, each exactly once. Pixels outside
// the picture are skipped. Returns the thin strips whose pixels changed (at
// most four, inclusive picture rectangles).
std::vector<TRect> ToggleFramePixels(Picture& picture, const TRect& r);

// True for the outline pixels of r that the frame inverts: every second one,
// counted along the outline from (Left, Top). Whatever lies off the outline is
// never inverted.
bool FrameInvertsPixel(const TRect& r, std::int64_t x, std::int64_t y);

// The toolbar's size text, "%d x %d " with a trailing blank: "100 x 50 ".
std::string ShowSelectionSize(const TRect& r);
// The status bar's pointer text, "%dx%d": "109x69", "-3x700".
std::string CursorPosText(int x, int y);
// Save, Copy and Move are enabled for a finished selection whose coordinate
// differences both exceed 2 (not clipped to the picture).
bool SelectionValid(const TRect& r);

// What a call changed, for the window to show.
struct SelectionOutcome {
    // Inclusive picture rectangles whose pixels changed: repaint these only.
    std::vector<TRect> repaint;
    // The frames taken out of and put into the picture (drawable rectangles).
    std::optional<TRect> erased, drawn;
    // lblSelectRect: nothing leaves it as it is, "" clears it.
    std::optional<std::string> sizeText;
    // lblCursorPos.
    std::optional<std::string> cursorText;
    // Set when ComponentChange runs: the enabled state it gives Save, Copy and
    // Move (SelectionValid of the finished selection).
    std::optional<bool> actionsEnabled;
    // A refused border move: sound the system beep.
    bool beep = false;
    // A right press on a finished selection: open pmImage at menuAt (picture
    // coordinates) and call ContextMenuClosed when it hides.
    bool openContextMenu = false;
    TPoint menuAt;
};

class Selection {
public:
    TRect SelectRect() const noexcept { return rect_; }
    TSelectState SelectState() const noexcept { return state_; }
    // True while the status bar shows the pointer's picture coordinates.
    bool CursorPosShown() const noexcept { return cursorPosShown_; }
    // Re-entry guard of the three mouse handlers: while it is set, presses and
    // releases are ignored and moves only update the coordinates. The calls
    // here set it while they work; a window that lets events through inside a
    // handler of its own may set it too.
    bool HandlerBusy() const noexcept { return handlerBusy_; }
    void SetHandlerBusy(bool busy) noexcept { handlerBusy_ = busy; }
    // The drawable rectangle whose frame is in the picture now, if any.
    std::optional<TRect> Frame() const noexcept { return frame_; }

    // The picture's mouse events, X and Y in picture coordinates (outside it
    // while dragging past its edges). `picture` is the working picture the
    // frame lives in, the same object on every call.
    SelectionOutcome ImageMouseDown(Picture& picture, MouseButton button, int x, int y);
    SelectionOutcome ImageMouseMove(Picture& picture, int x, int y);
    SelectionOutcome ImageMouseUp(Picture& picture, MouseButton button, int x, int y);
    // The context menu closed (with or without a command): the selection is
    // finished again before the command runs. The frame stays.
    void ContextMenuClosed() noexcept;

    // Select all: the whole picture becomes the finished selection.
    SelectionOutcome mnSelectClick(Picture& picture);
    // Bounds typed or recalled: the rectangle, ordered, becomes the finished
    // selection, as a drag that ended there would leave it.
    SelectionOutcome SetBounds(Picture& picture, const TRect& r);
    // One border by one pixel; a refused move only sets `beep`. Each keyboard
    // repeat is one more call.
    SelectionOutcome MoveBorder(Picture& picture, BorderMove move);

    // Erases the frame if it is in the picture, else draws it where the state
    // and the rectangle allow. Twice in a row leaves the picture as it was.
    SelectionOutcome ToggleSelectionFrame(Picture& picture);

    // Runs fn with the frame out of the picture, so that reading its pixels
    // (saving, copying) never sees it; the frame is drawn again afterwards,
    // also when fn throws. Selection changes made while the frame is out are
    // kept and drawn at the end. Returns what changed, for the strips to be
    // repainted when fn let the window paint in between.
    template <class Fn> SelectionOutcome WithFrameErased(Picture& picture, Fn&& fn) {
        SelectionOutcome outcome = BeginFrameErase(picture);
        try {
            std::forward<Fn>(fn)();
        } catch (...) {
            EndFrameErase(picture);
            throw;
        }
        Merge(outcome, EndFrameErase(picture));
        return outcome;
    }
    // The two halves of WithFrameErased, for callers that cannot use a scope.
    // Calls nest; the frame comes back at the last EndFrameErase.
    SelectionOutcome BeginFrameErase(Picture& picture);
    SelectionOutcome EndFrameErase(Picture& picture);

    // A picture is about to be replaced, or failed to load: the frame leaves
    // `picture` and the state becomes ssNone, with an empty size text and Save,
    // Copy and Move disabled.
    SelectionOutcome ResetSelection(Picture& picture);
    // The same when the picture holding the frame is already gone: no pixel is
    // touched.
    SelectionOutcome DiscardSelection();

    // Later changes take precedence over earlier ones.
    static void Merge(SelectionOutcome& into, const SelectionOutcome& later);

private:
    class BusyScope;

    void EraseFrame(Picture& picture, SelectionOutcome& out);
    void DrawFrame(Picture& picture, SelectionOutcome& out);
    void AfterFrameToggle(const TRect& drawable, SelectionOutcome& out) const;
    void ComponentChange(SelectionOutcome& out) const;

    TRect rect_{};
    TSelectState state_ = TSelectState::ssNone;
    bool cursorPosShown_ = false;
    bool handlerBusy_ = false;
    int eraseDepth_ = 0;
    std::optional<TRect> frame_;
    // Which picture holds frame_, so that it is never inverted into another.
    const Picture* framePicture_ = nullptr;
    std::int32_t frameWidth_ = 0, frameHeight_ = 0;
};

} // namespace quorvel
