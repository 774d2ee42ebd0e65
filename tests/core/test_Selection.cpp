#include "selection/Selection.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace quorvel;

namespace {

std::string Str(const TRect& r) {
    std::ostringstream os;
    os << '(' << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << ')';
    return os.str();
}

std::string Str(const std::optional<TRect>& r) {
    return r ? Str(*r) : std::string("none");
}

constexpr std::uint32_t White = 0xffffffffu;
constexpr std::uint32_t Navy = 0xff000080u;

// A picture whose every pixel differs, so a pixel changed in the wrong place
// shows.
Picture NoisePicture(int width, int height, unsigned seed) {
    Picture p(width, height);
    std::mt19937 rng(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) p.setPixel(x, y, 0xff000000u | (rng() & 0xffffffu));
    return p;
}

bool SamePixels(const Picture& a, const Picture& b) {
    if (a.width() != b.width() || a.height() != b.height()) return false;
    return std::equal(a.data(), a.data() + std::size_t(a.width()) * a.height(), b.data());
}

// The frame written the slow way: every pixel of the picture, on the outline
// of the drawable rectangle, at an even distance from its top-left corner.
Picture WithFrame(const Picture& clean, const std::optional<TRect>& frame) {
    Picture p = clean;
    if (!frame) return p;
    const TRect f = *frame;
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x) {
            const bool inside = x >= f.Left && x <= f.Right && y >= f.Top && y <= f.Bottom;
            const bool edge = x == f.Left || x == f.Right || y == f.Top || y == f.Bottom;
            if (inside && edge && (x - f.Left + y - f.Top) % 2 == 0)
                p.setPixel(x, y, p.pixel(x, y) ^ 0x00ffff7fu);
        }
    return p;
}

// What the window shows: the picture is the selection's, the rest is taken
// from the outcomes as the window's handlers take them.
struct Window {
    Picture picture;
    Selection sel;
    std::string sizeText, cursorText;
    bool actionsEnabled = false;
    int beeps = 0, menusOpened = 0;
    SelectionOutcome last;

    explicit Window(int width, int height) : picture(width, height) {}

    void Apply(const SelectionOutcome& o) {
        last = o;
        if (o.sizeText) sizeText = *o.sizeText;
        if (o.cursorText) cursorText = *o.cursorText;
        if (o.actionsEnabled) actionsEnabled = *o.actionsEnabled;
        beeps += o.beep;
        menusOpened += o.openContextMenu;
    }
    void Down(int x, int y, MouseButton b = MouseButton::Left) {
        Apply(sel.ImageMouseDown(picture, b, x, y));
    }
    void Move(int x, int y) { Apply(sel.ImageMouseMove(picture, x, y)); }
    void Up(int x, int y, MouseButton b = MouseButton::Left) {
        Apply(sel.ImageMouseUp(picture, b, x, y));
    }
    void Drag(TPoint from, TPoint to) {
        Down(from.X, from.Y);
        Move((from.X + to.X) / 2, (from.Y + to.Y) / 2);
        Move(to.X, to.Y);
        Up(to.X, to.Y);
    }
    void Key(BorderMove move) { Apply(sel.MoveBorder(picture, move)); }
    void SelectAll() { Apply(sel.mnSelectClick(picture)); }
};

} // namespace

// The frame on white: navy on every second outline pixel from the top-left
// corner on, nothing else touched; drawing it again gives the white back.
TEST(SelectionFrame, DottedNavyOutlineInvertsItself) {
    Picture p(9, 7);
    const auto strips = ToggleFramePixels(p, {1, 1, 7, 5});
    // On where the distance along the outline from (1, 1) is even; the sides
    // are 6 and 4 steps long, so every corner is on.
    const char* expected[] = {
        ".........", //
        ".#.#.#.#.", //
        ".........", //
        ".#.....#.", //
        ".........", //
        ".#.#.#.#.", //
        ".........", //
    };
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
            EXPECT_EQ(p.pixel(x, y), expected[y][x] == '#' ? Navy : White) << x << ',' << y;

    const std::vector<TRect> fourStrips{{1, 1, 7, 1}, {1, 5, 7, 5}, {1, 2, 1, 4}, {7, 2, 7, 4}};
    EXPECT_EQ(strips, fourStrips);

    ToggleFramePixels(p, {7, 5, 1, 1}); // the same frame, given the other way round
    EXPECT_TRUE(SamePixels(p, Picture(9, 7)));
}

TEST(SelectionFrame, PenIsNotOfNavyXorPixelAndKeepsAlpha) {
    const std::uint32_t colours[] = {0xff000000u, 0xffffffffu, 0xff123456u, 0xff000080u};
    for (std::uint32_t c : colours) {
        Picture p(4, 4, c);
        ToggleFramePixels(p, {0, 0, 3, 3});
        const std::uint32_t rgb = c & 0xffffffu;
        EXPECT_EQ(p.pixel(0, 0), 0xff000000u | (~(0x000080u ^ rgb) & 0xffffffu)) << std::hex << c;
        EXPECT_EQ(p.pixel(1, 0), c); // the gap
    }
}

// An outline partly outside the picture is drawn only where it meets the
// picture, and its strips stay inside; thin outlines touch each pixel once.
TEST(SelectionFrame, ClippedAndThinOutlines) {
    struct Case {
        const char* name;
        TRect r;
    };
    const Case cases[] = {
        {"past the right and bottom", {5, 4, 20, 15}},
        {"past the left and top", {-6, -3, 4, 5}},
        {"around the whole picture", {-1, -1, 8, 6}},
        {"wholly outside", {10, 10, 20, 20}},
        {"one row", {1, 2, 6, 2}},
        {"one column", {3, 0, 3, 5}},
        {"one pixel", {2, 2, 2, 2}},
        {"two rows", {1, 2, 6, 3}},
    };
    const Picture clean = NoisePicture(8, 6, 7);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Picture p = clean;
        const auto strips = ToggleFramePixels(p, c.r);
        // The oracle, restricted to the picture.
        Picture expected = clean;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) {
                const bool inside =
                    x >= c.r.Left && x <= c.r.Right && y >= c.r.Top && y <= c.r.Bottom;
                const bool edge =
                    x == c.r.Left || x == c.r.Right || y == c.r.Top || y == c.r.Bottom;
                if (inside && edge && (x - c.r.Left + y - c.r.Top) % 2 == 0)
                    expected.setPixel(x, y, clean.pixel(x, y) ^ SelectionFrameXor);
            }
        EXPECT_TRUE(SamePixels(p, expected));
        for (const TRect& s : strips) {
            EXPECT_TRUE(s.Left >= 0 && s.Top >= 0 && s.Right < 8 && s.Bottom < 6) << Str(s);
            EXPECT_TRUE(s.Left == s.Right || s.Top == s.Bottom) << Str(s);
        }
        ToggleFramePixels(p, c.r);
        EXPECT_TRUE(SamePixels(p, clean));
    }
    Picture empty;
    EXPECT_TRUE(ToggleFramePixels(empty, {0, 0, 5, 5}).empty());
}

TEST(SelectionFrame, DrawableOnlyBeyondTwoStepsAndClipped) {
    struct Case {
        TRect r;
        std::optional<TRect> expected; // picture 640 x 480
    };
    const Case cases[] = {
        {{10, 20, 12, 40}, std::nullopt}, // 2 steps wide
        {{10, 20, 40, 22}, std::nullopt}, // 2 steps high
        {{10, 20, 13, 23}, TRect{10, 20, 13, 23}},
        {{13, 23, 10, 20}, TRect{10, 20, 13, 23}}, // dragged up and left
        {{600, 20, 700, 69}, TRect{600, 20, 639, 69}},
        {{638, 20, 700, 69}, std::nullopt}, // only 2 columns inside the picture
        {{-50, -50, 2000, 2000}, TRect{0, 0, 639, 479}},
        {{700, 500, 800, 600}, std::nullopt}, // wholly outside
    };
    for (const auto& c : cases) EXPECT_EQ(DrawableFrame(c.r, 640, 480), c.expected) << Str(c.r);
}

TEST(SelectionTexts, SizeAndPointerFormats) {
    EXPECT_EQ(ShowSelectionSize({10, 20, 109, 69}), "100 x 50 ");
    EXPECT_EQ(ShowSelectionSize({0, 0, 119, 44}), "120 x 45 ");
    EXPECT_EQ(ShowSelectionSize({5, 5, 5, 5}), "1 x 1 ");
    EXPECT_EQ(ShowSelectionSize({-2147483647 - 1, 0, 2147483647, 0}), "4294967296 x 1 ");
    EXPECT_EQ(CursorPosText(109, 69), "109x69");
    EXPECT_EQ(CursorPosText(-3, 700), "-3x700");
    EXPECT_TRUE(SelectionValid({10, 20, 13, 23}));
    EXPECT_FALSE(SelectionValid({10, 20, 12, 23}));
    EXPECT_FALSE(SelectionValid({10, 20, 13, 22}));
}

// Drags from press to release: what the toolbar and status bar show during
// the last move, the rectangle kept and whether Save, Copy and Move end up
// enabled.
TEST(SelectionDrag, PressMoveRelease) {
    struct Case {
        const char* name;
        TPoint from, to;
        std::optional<TRect> frameDuringLastMove;
        const char* sizeDuringLastMove;
        const char* cursorDuringLastMove;
        TRect rect;
        bool enabled;
    };
    const Case cases[] = {
        {"down and right",
         {10, 20},
         {109, 69},
         TRect{10, 20, 109, 69},
         "100 x 50 ",
         "109x69",
         {10, 20, 109, 69},
         true},
        {"up and left",
         {109, 69},
         {10, 20},
         TRect{10, 20, 109, 69},
         "100 x 50 ",
         "10x20",
         {10, 20, 109, 69},
         true},
        {"3 steps both ways",
         {10, 20},
         {13, 23},
         TRect{10, 20, 13, 23},
         "4 x 4 ",
         "13x23",
         {10, 20, 13, 23},
         true},
        // The size text keeps what the middle move showed: too small a
        // rectangle changes no text.
        {"2 steps wide", {10, 20}, {12, 40}, std::nullopt, "", "12x40", {10, 20, 12, 40}, false},
        {"2 steps high", {10, 20}, {70, 22}, std::nullopt, "", "70x22", {10, 20, 70, 22}, false},
        {"past the right edge",
         {600, 20},
         {700, 69},
         TRect{600, 20, 639, 69},
         "40 x 50 ",
         "700x69",
         {600, 20, 700, 69},
         true},
        {"past the top left",
         {30, 30},
         {-20, -5},
         TRect{0, 0, 30, 30},
         "31 x 31 ",
         "-20x-5",
         {-20, -5, 30, 30},
         true},
        // Enabled although no frame can be drawn: the test is on the stored,
        // unclipped rectangle.
        {"two columns inside",
         {638, 20},
         {700, 69},
         std::nullopt,
         "",
         "700x69",
         {638, 20, 700, 69},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Window w(640, 480);
        w.Down(c.from.X, c.from.Y);
        EXPECT_EQ(w.sel.SelectState(), TSelectState::ssPressed);
        w.Move((c.from.X + c.to.X) / 2, (c.from.Y + c.to.Y) / 2);
        EXPECT_EQ(w.sel.SelectState(), TSelectState::ssDragging);
        w.Move(c.to.X, c.to.Y);
        EXPECT_EQ(w.sizeText, c.sizeDuringLastMove);
        EXPECT_EQ(w.cursorText, c.cursorDuringLastMove);
        EXPECT_EQ(w.sel.Frame(), c.frameDuringLastMove) << Str(w.sel.Frame());
        EXPECT_TRUE(w.sel.CursorPosShown());
        EXPECT_FALSE(w.actionsEnabled); // ComponentChange has no effect while dragging
        const Picture dragged = w.picture;

        w.Up(c.to.X, c.to.Y);
        EXPECT_EQ(w.sel.SelectState(), TSelectState::ssDone);
        EXPECT_EQ(w.sel.SelectRect(), c.rect) << Str(w.sel.SelectRect());
        EXPECT_EQ(w.actionsEnabled, c.enabled);
        EXPECT_EQ(w.sizeText, c.sizeDuringLastMove); // the release keeps the size shown
        EXPECT_FALSE(w.sel.CursorPosShown());
        EXPECT_TRUE(SamePixels(w.picture, dragged));
        EXPECT_TRUE(SamePixels(w.picture, WithFrame(Picture(640, 480), c.frameDuringLastMove)));
    }
}

// A click without dragging after a finished selection: the old frame goes,
// the size text is cleared, nothing is enabled.
TEST(SelectionDrag, ClickLeavesOnePixelAndNothingEnabled) {
    Window w(200, 100);
    w.Drag({10, 10}, {50, 40});
    ASSERT_TRUE(w.actionsEnabled);
    w.Down(70, 70);
    EXPECT_EQ(w.sizeText, "");
    w.Up(70, 70);
    EXPECT_EQ(w.sel.SelectRect(), (TRect{70, 70, 70, 70}));
    EXPECT_FALSE(w.sel.Frame().has_value());
    EXPECT_EQ(w.sizeText, "");
    EXPECT_FALSE(w.actionsEnabled);
    EXPECT_TRUE(SamePixels(w.picture, Picture(200, 100)));
}

// Events in every state: which are taken and which are ignored.
TEST(SelectionStates, EventsPerState) {
    enum class Event { LeftDown, MiddleDown, RightDown, Move, LeftUp, RightUp, MenuClosed };
    struct Case {
        const char* name;
        TSelectState from;
        Event event;
        TSelectState to;
        bool cursorShown; // a coordinates text comes out
        bool menu;
    };
    using S = TSelectState;
    const Case cases[] = {
        {"none: press starts", S::ssNone, Event::LeftDown, S::ssPressed, false, false},
        {"none: middle press starts", S::ssNone, Event::MiddleDown, S::ssPressed, false, false},
        {"none: right press ignored", S::ssNone, Event::RightDown, S::ssNone, false, false},
        {"none: move ignored", S::ssNone, Event::Move, S::ssNone, false, false},
        {"none: release without press ignored", S::ssNone, Event::LeftUp, S::ssNone, false, false},
        {"done: press starts anew", S::ssDone, Event::LeftDown, S::ssPressed, false, false},
        {"done: right press opens the menu", S::ssDone, Event::RightDown, S::ssMenu, false, true},
        {"done: move shows coordinates", S::ssDone, Event::Move, S::ssDone, true, false},
        {"done: release without press ignored", S::ssDone, Event::LeftUp, S::ssDone, false, false},
        {"pressed: move drags", S::ssPressed, Event::Move, S::ssDragging, true, false},
        {"pressed: release finishes", S::ssPressed, Event::LeftUp, S::ssDone, false, false},
        {"pressed: right release ignored", S::ssPressed, Event::RightUp, S::ssPressed, false,
         false},
        {"dragging: another press ignored", S::ssDragging, Event::MiddleDown, S::ssDragging, false,
         false},
        {"dragging: right press ignored", S::ssDragging, Event::RightDown, S::ssDragging, false,
         false},
        {"dragging: release finishes", S::ssDragging, Event::LeftUp, S::ssDone, false, false},
        {"menu: move ignored", S::ssMenu, Event::Move, S::ssMenu, false, false},
        {"menu: right press ignored", S::ssMenu, Event::RightDown, S::ssMenu, false, false},
        {"menu: press starts anew", S::ssMenu, Event::LeftDown, S::ssPressed, false, false},
        {"menu: closing finishes", S::ssMenu, Event::MenuClosed, S::ssDone, false, false},
        {"done: menu closed changes nothing", S::ssDone, Event::MenuClosed, S::ssDone, false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Window w(100, 80);
        // Reach the starting state with a frame drawn where there is one.
        if (c.from != S::ssNone) w.Down(10, 10);
        if (c.from == S::ssDragging) w.Move(40, 30);
        if (c.from == S::ssDone || c.from == S::ssMenu) w.Up(40, 30);
        if (c.from == S::ssMenu) w.Down(20, 20, MouseButton::Right);
        ASSERT_EQ(w.sel.SelectState(), c.from);
        const TRect before = w.sel.SelectRect();
        w.menusOpened = 0;

        SelectionOutcome o;
        switch (c.event) {
        case Event::LeftDown:
            o = w.sel.ImageMouseDown(w.picture, MouseButton::Left, 50, 50);
            break;
        case Event::MiddleDown:
            o = w.sel.ImageMouseDown(w.picture, MouseButton::Middle, 50, 50);
            break;
        case Event::RightDown:
            o = w.sel.ImageMouseDown(w.picture, MouseButton::Right, 50, 50);
            break;
        case Event::Move:
            o = w.sel.ImageMouseMove(w.picture, 60, 55);
            break;
        case Event::LeftUp:
            o = w.sel.ImageMouseUp(w.picture, MouseButton::Left, 60, 55);
            break;
        case Event::RightUp:
            o = w.sel.ImageMouseUp(w.picture, MouseButton::Right, 60, 55);
            break;
        case Event::MenuClosed:
            w.sel.ContextMenuClosed();
            break;
        }
        EXPECT_EQ(w.sel.SelectState(), c.to);
        EXPECT_EQ(o.cursorText.has_value(), c.cursorShown);
        EXPECT_EQ(o.openContextMenu, c.menu);
        if (c.menu) {
            EXPECT_EQ(o.menuAt, (TPoint{50, 50}));
        }
        if (c.from == c.to && c.event != Event::Move) {
            EXPECT_EQ(w.sel.SelectRect(), before);
            EXPECT_TRUE(o.repaint.empty());
        }
        // Whatever happened, the picture holds exactly the recorded frame.
        EXPECT_TRUE(SamePixels(w.picture, WithFrame(Picture(100, 80), w.sel.Frame())));
    }
}

// While HandlerBusy is set (a handler let events through), presses and
// releases do nothing and moves only update the coordinates.
TEST(SelectionStates, BusyHandlerTurnsNestedEventsIntoNoOps) {
    Window w(100, 80);
    w.Down(10, 10);
    w.Move(40, 30);
    const Picture dragged = w.picture;
    w.sel.SetHandlerBusy(true);
    w.Move(60, 60);
    EXPECT_EQ(w.cursorText, "60x60");
    EXPECT_EQ(w.sel.SelectRect(), (TRect{10, 10, 40, 30}));
    w.Up(60, 60);
    EXPECT_EQ(w.sel.SelectState(), TSelectState::ssDragging);
    w.sel.SetHandlerBusy(false);
    w.Up(60, 60);
    w.sel.SetHandlerBusy(true);
    w.Down(5, 5);
    EXPECT_EQ(w.sel.SelectState(), TSelectState::ssDone);
    EXPECT_TRUE(w.sel.HandlerBusy()); // an ignored event leaves the guard to its owner
    EXPECT_TRUE(SamePixels(dragged, WithFrame(Picture(100, 80), TRect{10, 10, 40, 30})));
    EXPECT_TRUE(SamePixels(w.picture, WithFrame(Picture(100, 80), TRect{10, 10, 60, 60})));
}

TEST(SelectAll, WholePictureFinished) {
    Window w(100, 80);
    w.Drag({10, 10}, {30, 30});
    w.SelectAll();
    EXPECT_EQ(w.sel.SelectRect(), (TRect{0, 0, 99, 79}));
    EXPECT_EQ(w.sel.SelectState(), TSelectState::ssDone);
    EXPECT_EQ(w.sizeText, "100 x 80 ");
    EXPECT_TRUE(w.actionsEnabled);
    EXPECT_EQ(w.last.erased, (TRect{10, 10, 30, 30}));
    EXPECT_TRUE(SamePixels(w.picture, WithFrame(Picture(100, 80), TRect{0, 0, 99, 79})));

    // In the middle of a drag the frame being dragged goes too, and the
    // release that follows finishes nothing.
    Window d(100, 80);
    d.Down(10, 10);
    d.Move(50, 50);
    d.SelectAll();
    d.Up(60, 60);
    EXPECT_EQ(d.sel.SelectRect(), (TRect{0, 0, 99, 79}));
    EXPECT_TRUE(SamePixels(d.picture, WithFrame(Picture(100, 80), TRect{0, 0, 99, 79})));

    // A picture too small for a frame still gets its size shown.
    Window s(3, 3);
    s.SelectAll();
    EXPECT_EQ(s.sizeText, "3 x 3 ");
    EXPECT_FALSE(s.sel.Frame().has_value());
}

TEST(BorderMoveCommands, MovesRedrawAndReport) {
    Window w(100, 80);
    w.Drag({0, 5}, {40, 30});
    const Picture framed = w.picture;

    w.Key(BorderMove::mnMoveLeft_L); // Shift+Left at 0
    EXPECT_EQ(w.beeps, 1);
    EXPECT_TRUE(w.last.repaint.empty());
    EXPECT_TRUE(SamePixels(w.picture, framed));

    w.Key(BorderMove::mnMoveLeft_R); // Shift+Right
    EXPECT_EQ(w.sel.SelectRect(), (TRect{1, 5, 40, 30}));
    EXPECT_EQ(w.sizeText, "40 x 26 ");
    EXPECT_EQ(w.last.erased, (TRect{0, 5, 40, 30}));
    EXPECT_EQ(w.last.drawn, (TRect{1, 5, 40, 30}));
    // Both frames share the right column's strip.
    EXPECT_EQ(w.last.repaint.size(), 7u);
    EXPECT_TRUE(SamePixels(w.picture, WithFrame(Picture(100, 80), TRect{1, 5, 40, 30})));
    EXPECT_EQ(w.sel.SelectState(), TSelectState::ssDone);
}

// Holding Shift+Right down to two pixels wide: the frame goes at 2 steps,
// Save and Copy stay enabled, the size text follows, and every further repeat
// beeps.
TEST(BorderMoveCommands, TwoPixelsWideKeepsActionsEnabled) {
    Window w(100, 80);
    w.Drag({10, 10}, {20, 20});
    int repeats = 0;
    while (w.sel.SelectRect().Left < 19) {
        w.Key(BorderMove::mnMoveLeft_R);
        ASSERT_LT(++repeats, 20);
    }
    EXPECT_EQ(w.sel.SelectRect(), (TRect{19, 10, 20, 20}));
    EXPECT_EQ(w.beeps, 0);
    EXPECT_EQ(w.sizeText, "2 x 11 ");
    EXPECT_FALSE(w.sel.Frame().has_value());
    EXPECT_TRUE(w.actionsEnabled);
    EXPECT_TRUE(SamePixels(w.picture, Picture(100, 80)));

    w.Key(BorderMove::mnMoveLeft_R);
    w.Key(BorderMove::mnMoveRight_L);
    EXPECT_EQ(w.beeps, 2);
    EXPECT_EQ(w.sel.SelectRect(), (TRect{19, 10, 20, 20}));
    w.Key(BorderMove::mnMoveLeft_L);
    w.Key(BorderMove::mnMoveRight_R);
    EXPECT_EQ(w.beeps, 2);
    EXPECT_EQ(w.sel.SelectRect(), (TRect{18, 10, 21, 20}));
    EXPECT_EQ(w.sizeText, "4 x 11 ");
    EXPECT_EQ(w.sel.Frame(), (TRect{18, 10, 21, 20}));
    EXPECT_TRUE(w.actionsEnabled);
}

// A selection dragged past the edge keeps moving outward with the keys; the
// frame stays clipped to the picture and the size text shows the whole
// selection.
TEST(BorderMoveCommands, BeyondThePictureMovesOn) {
    Window w(100, 80);
    w.Drag({50, 40}, {120, 90});
    w.Key(BorderMove::mnMoveRight_R);
    w.Key(BorderMove::mnMoveBottom_D);
    EXPECT_EQ(w.beeps, 0);
    EXPECT_EQ(w.sel.SelectRect(), (TRect{50, 40, 121, 91}));
    EXPECT_EQ(w.sizeText, "72 x 52 ");
    EXPECT_EQ(w.sel.Frame(), (TRect{50, 40, 99, 79}));

    Window edge(100, 80);
    edge.SelectAll();
    edge.Key(BorderMove::mnMoveRight_R);
    edge.Key(BorderMove::mnMoveBottom_D);
    edge.Key(BorderMove::mnMoveUpper_U);
    EXPECT_EQ(edge.beeps, 3);
}

TEST(BorderMoveCommands, NothingWithoutASelection) {
    Window w(100, 80);
    w.Key(BorderMove::mnMoveLeft_R);
    EXPECT_EQ(w.sel.SelectRect(), (TRect{}));
    EXPECT_EQ(w.beeps, 0);
}

// Saving and copying read the picture with the frame out of it, also from the
// context menu, and the frame comes back afterwards, also after a failure.
TEST(SelectionFrameErased, ReadersNeverSeeTheFrame) {
    const Picture clean = NoisePicture(60, 40, 3);
    struct Case {
        const char* name;
        bool fromMenu, menuClosedFirst, fails;
    };
    const Case cases[] = {
        {"from the keyboard", false, false, false},
        {"from the menu", true, true, false},
        {"from the menu, state not reset", true, false, false},
        {"failing encoder", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Window w(60, 40);
        w.picture = clean;
        w.Drag({5, 6}, {30, 20});
        const Picture framed = w.picture;
        if (c.fromMenu) w.Down(10, 10, MouseButton::Right);
        if (c.menuClosedFirst) w.sel.ContextMenuClosed();

        bool ran = false;
        const auto read = [&] {
            ran = true;
            EXPECT_TRUE(SamePixels(w.picture, clean));
            if (c.fails) throw std::runtime_error("encoder failed");
        };
        if (c.fails) {
            EXPECT_THROW(w.sel.WithFrameErased(w.picture, read), std::runtime_error);
        } else {
            w.Apply(w.sel.WithFrameErased(w.picture, read));
            EXPECT_EQ(w.last.repaint.size(), 4u);
        }
        EXPECT_TRUE(ran);
        EXPECT_TRUE(SamePixels(w.picture, framed));
        EXPECT_EQ(w.sel.Frame(), (TRect{5, 6, 30, 20}));
    }
}

// Selection changes while the frame is out wait for the end, and only then
// is the frame drawn around the new rectangle.
TEST(SelectionFrameErased, ChangesWhileOutAreDrawnAtTheEnd) {
    Window w(60, 40);
    w.Drag({5, 6}, {30, 20});
    w.Apply(w.sel.BeginFrameErase(w.picture));
    w.Key(BorderMove::mnMoveRight_R);
    w.Down(1, 1);
    w.Move(40, 30);
    EXPECT_TRUE(SamePixels(w.picture, Picture(60, 40)));
    w.Up(40, 30);
    w.Apply(w.sel.EndFrameErase(w.picture));
    EXPECT_TRUE(SamePixels(w.picture, WithFrame(Picture(60, 40), TRect{1, 1, 40, 30})));
}

TEST(SelectionReset, NewPictureLeavesNoFrame) {
    Window w(60, 40);
    w.Drag({5, 6}, {30, 20});
    w.Apply(w.sel.ResetSelection(w.picture));
    EXPECT_EQ(w.sel.SelectState(), TSelectState::ssNone);
    EXPECT_EQ(w.sizeText, "");
    EXPECT_FALSE(w.actionsEnabled);
    EXPECT_TRUE(SamePixels(w.picture, Picture(60, 40)));

    // Once the picture holding the frame is gone, the next one is never
    // inverted with the old outline.
    w.Drag({5, 6}, {30, 20});
    w.picture = Picture(50, 50);
    w.Apply(w.sel.DiscardSelection());
    w.SelectAll();
    w.Apply(w.sel.ResetSelection(w.picture));
    EXPECT_TRUE(SamePixels(w.picture, Picture(50, 50)));
}

// Any sequence of events keeps the frame invariant: after every event the
// picture holds exactly the outline of the recorded frame, which is the
// drawable frame of the selection whenever there is a selection, every
// changed pixel lies in a reported strip, and a final reset gives back the
// picture unchanged.
TEST(SelectionProperties, RandomEventsKeepTheFrameInvariant) {
    constexpr int Width = 23, Height = 17;
    const Picture clean = NoisePicture(Width, Height, 11);
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        const auto pick = [&](int lo, int hi) {
            return std::uniform_int_distribution<int>(lo, hi)(rng);
        };
        Window w(Width, Height);
        w.picture = clean;
        for (int step = 0; step < 300; ++step) {
            const Picture before = w.picture;
            const int x = pick(-6, Width + 5), y = pick(-6, Height + 5);
            const auto button = static_cast<MouseButton>(pick(0, 3));
            std::string event;
            switch (pick(0, 9)) {
            case 0:
                event = "down";
                w.Down(x, y, button);
                break;
            case 1:
            case 2:
            case 3:
                event = "move";
                w.Move(x, y);
                break;
            case 4:
                event = "up";
                w.Up(x, y, button);
                break;
            case 5:
                event = "menu closed";
                w.sel.ContextMenuClosed();
                w.last = {};
                break;
            case 6:
                event = "select all";
                w.SelectAll();
                break;
            case 7:
                event = "border";
                w.Key(static_cast<BorderMove>(pick(0, 7)));
                break;
            case 8:
                event = "busy";
                w.sel.SetHandlerBusy(!w.sel.HandlerBusy());
                w.last = {};
                break;
            case 9:
                event = "save";
                w.Apply(w.sel.WithFrameErased(w.picture,
                                              [&] { ASSERT_TRUE(SamePixels(w.picture, clean)); }));
                break;
            }
            SCOPED_TRACE(event + " " + std::to_string(step));
            ASSERT_TRUE(SamePixels(w.picture, WithFrame(clean, w.sel.Frame())))
                << Str(w.sel.Frame());
            if (w.sel.SelectState() != TSelectState::ssNone) {
                ASSERT_EQ(w.sel.Frame(), DrawableFrame(w.sel.SelectRect(), Width, Height))
                    << Str(w.sel.SelectRect());
            }
            for (int py = 0; py < Height; ++py)
                for (int px = 0; px < Width; ++px) {
                    if (before.pixel(px, py) == w.picture.pixel(px, py)) continue;
                    bool reported = false;
                    for (const TRect& s : w.last.repaint)
                        reported |= px >= s.Left && px <= s.Right && py >= s.Top && py <= s.Bottom;
                    ASSERT_TRUE(reported) << px << ',' << py;
                }
        }
        w.Apply(w.sel.ResetSelection(w.picture));
        ASSERT_TRUE(SamePixels(w.picture, clean));
    }
}
