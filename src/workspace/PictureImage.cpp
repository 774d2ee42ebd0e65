/*
 * Shows a picture in a widget, usually the content of a scroll area, at power-of-two zooms given
 * by exponent_: 0 draws the picture's pixels directly, a positive exponent draws each pixel as a
 * square cell with a grid from 8x, and a negative one draws a level of the reduction pyramid or
 * block means. Sizes and scroll positions are worked out in device pixels through ZoomView and
 * converted to logical pixels by the display ratio. Every selection change from the mouse, the
 * keyboard or the menu runs through change(), which keeps the pyramid's frame in step with the
 * selection. The result then goes to apply(), which repaints the touched cells, emits the texts
 * and signals the outcome carries, and updates the screen-reader texts. setPicture must come
 * first; until then most calls return without doing anything.
 */
#include "workspace/PictureImage.h"

#include "formats/SelectionBlock.h"
#include "selection/BoundsText.h"
#include "texts/MainWindowTexts.h"
#include "util/Placement.h"
#include "view/ReductionPyramid.h"

#include "platform/Clipboard.h"
#include "platform/ScreenReader.h"
#include "platform/Sound.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace quorvel {

namespace {

// Maps Qt's button to the selection's own kind; any button other than left, right and middle
// becomes Other.
MouseButton ButtonOf(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton:
        return MouseButton::Left;
    case Qt::RightButton:
        return MouseButton::Right;
    case Qt::MiddleButton:
        return MouseButton::Middle;
    default:
        return MouseButton::Other;
    }
}

// The dotted frame's dots: the pixel XOR this (Selection's ToggleFramePixels).
constexpr std::uint32_t FrameDot = 0x00ffff7fu;
// From 8x a grid line, the magnifier's, separates the cells.
constexpr int GridFromExponent = 3;
// The grid fills a cell's whole first row and first column, so at 8x one of every eight screen
// rows and columns is grid.
constexpr std::uint32_t GridColour = 0xff808080u;

// Picture pixels [x0, x1) of row y without the frame's dots: the zoomed view
// draws the frame on cell edges instead.
const std::uint32_t* RowWithoutFrame(const Picture& picture, const std::optional<TRect>& frame,
                                     int y, int x0, int x1, std::vector<std::uint32_t>& buffer) {
    // With an offset of x0, index 0 of the returned row is pixel x0, both for the picture's own
    // row and for the buffer.
    const std::uint32_t* row = picture.row(y) + x0;
    // No frame dot can lie in this row, so the picture's row is returned without copying.
    if (!frame || y < frame->Top || y > frame->Bottom || x1 <= x0) return row;
    buffer.assign(row, row + (x1 - x0));
    const TRect& f = *frame;
    // Dots lie where the distance from the frame's top-left corner is even. With Left 10 and Top
    // 5, pixel (12, 5) gives 2 and is XORed back, while (11, 5) gives 1 and stays as it is. XORing
    // a second time restores the picture's pixel.
    const auto undot = [&](int x) {
        if (x >= x0 && x < x1 && (x - f.Left + y - f.Top) % 2 == 0) buffer[x - x0] ^= FrameDot;
    };
    // The top and bottom rows are dotted across the frame's width; the rows in between are dotted
    // only at the two side columns.
    if (y == f.Top || y == f.Bottom) {
        for (int x = std::max(f.Left, x0); x < std::min(f.Right + 1, x1); ++x) undot(x);
    } else {
        undot(f.Left);
        // A one-column frame is toggled once, since a second XOR would put the dot back.
        if (f.Right != f.Left) undot(f.Right);
    }
    // The pointer is valid only until the buffer is next assigned, that is, until the next call
    // with the same buffer.
    return buffer.data();
}

// Cells: each picture pixel a 2^exponent square, the grid from 8x.
void DrawCells(QImage& tile, QPoint origin, const Picture& picture,
               const std::optional<TRect>& frame, int exponent) {
    // Each tile covers picture columns [x0, x1). For example, at exponent 3 with origin.x 20 and
    // width 30, x0 = 2 and x1 = (49 >> 3) + 1 = 7.
    const int w = tile.width(), h = tile.height();
    const int x0 = origin.x() >> exponent, x1 = ((origin.x() + w - 1) >> exponent) + 1;
    // (c & mask) is the position inside a cell, and 0 marks the cell's first row or column.
    const int mask = (1 << exponent) - 1;
    const bool grid = exponent >= GridFromExponent;
    std::vector<std::uint32_t> buffer;
    std::vector<std::uint32_t> line(static_cast<std::size_t>(w));
    // The expanded screen line is kept while tile rows stay within one picture row. At 8x, seven
    // rows of each cell copy it instead of rebuilding it.
    int lineOf = -1;
    for (int ty = 0; ty < h; ++ty) {
        const int cy = origin.y() + ty;
        const int py = cy >> exponent;
        auto* out = reinterpret_cast<std::uint32_t*>(tile.scanLine(ty));
        // Grid rows skip the cache without clearing it, because the next row of the same picture
        // row reuses the line unchanged.
        if (grid && (cy & mask) == 0) {
            std::fill_n(out, w, GridColour);
            continue;
        }
        if (py != lineOf) {
            const std::uint32_t* row = RowWithoutFrame(picture, frame, py, x0, x1, buffer);
            for (int tx = 0; tx < w; ++tx) {
                const int cx = origin.x() + tx;
                // Indexed from x0 because RowWithoutFrame returns the row starting at pixel x0.
                line[std::size_t(tx)] =
                    grid && (cx & mask) == 0 ? GridColour : row[(cx >> exponent) - x0];
            }
            lineOf = py;
        }
        std::copy(line.begin(), line.end(), out);
    }
}

// Reduced: screen pixel (x, y) is pixel (x, y) of the exponent's level, or,
// until that is ready, the mean of the block of the best ready level it
// stands for.
void DrawReduced(QImage& tile, QPoint origin, const Picture& picture,
                 const std::optional<TRect>& frame, int exponent, const ReductionPyramid* pyramid) {
    // Without a pyramid, the working picture at level 0 is the only source, so every screen pixel
    // is a block mean of it.
    ReductionPyramid::Source source{&picture, 0};
    if (pyramid) source = pyramid->bestFor(exponent);
    const Picture& level = *source.picture;
    // Only the working picture holds the frame; the levels are made without it.
    const std::optional<TRect> dots = source.level == 0 ? frame : std::nullopt;
    // halvings is how much further the ready level must be reduced, and it never goes below zero.
    // For exponent -3 with level 1 ready, halvings is 2 and n is 4, so each screen pixel averages
    // a 4x4 block of level 1.
    const int halvings = std::max(0, -exponent - source.level);
    const int n = 1 << halvings;
    const int w = tile.width(), h = tile.height();
    // Source columns are clamped to the level, so a block at the right edge covers only the pixels
    // that exist.
    const int sx0 = std::min(origin.x() * n, level.width());
    const int sx1 = std::min((origin.x() + w) * n, level.width());
    std::vector<std::uint32_t> buffer;
    if (halvings == 0) {
        for (int ty = 0; ty < h; ++ty) {
            // Rows are clamped to the level's last row, so the row pointer stays inside the level.
            const int y = std::min(origin.y() + ty, level.height() - 1);
            const std::uint32_t* row = RowWithoutFrame(level, dots, y, sx0, sx1, buffer);
            std::copy_n(row, std::min(w, sx1 - sx0),
                        reinterpret_cast<std::uint32_t*>(tile.scanLine(ty)));
        }
        return;
    }
    // Four sums for each screen column: red, green, blue and the pixel count.
    std::vector<std::uint32_t> sums(std::size_t(w) * 4);
    for (int ty = 0; ty < h; ++ty) {
        std::fill(sums.begin(), sums.end(), 0u);
        // Blocks at the bottom edge take only the rows that exist, and their mean is over fewer
        // pixels.
        const int y0 = (origin.y() + ty) * n, y1 = std::min(y0 + n, level.height());
        for (int y = y0; y < y1; ++y) {
            const std::uint32_t* row = RowWithoutFrame(level, dots, y, sx0, sx1, buffer);
            for (int x = sx0; x < sx1; ++x) {
                const std::uint32_t p = row[x - sx0];
                // x / n is the screen column of source pixel x; subtracting origin.x makes it a
                // tile column.
                std::uint32_t* s = &sums[std::size_t((x / n) - origin.x()) * 4];
                s[0] += (p >> 16) & 0xff;
                s[1] += (p >> 8) & 0xff;
                s[2] += p & 0xff;
                ++s[3];
            }
        }
        auto* out = reinterpret_cast<std::uint32_t*>(tile.scanLine(ty));
        for (int tx = 0; tx < w; ++tx) {
            const std::uint32_t* s = &sums[std::size_t(tx) * 4];
            // A column that no source pixel reached has a count of 0, and counting it as 1 avoids
            // dividing by zero, which gives black.
            const std::uint32_t count = std::max(1u, s[3]);
            // The mean is rounded to nearest: a sum of 10 over 4 pixels gives (10 + 2) / 4 = 3.
            const auto mean = [&](int i) { return (s[i] + count / 2) / count; };
            out[tx] = 0xff000000u | (mean(0) << 16) | (mean(1) << 8) | mean(2);
        }
    }
}

// The frame's dotted ring on the outer cells of its rectangle, inverted as
// the 1:1 frame inverts its pixels.
void DrawFrameRing(QImage& tile, QPoint origin, const ScreenRect& ring) {
    // ring is in content device pixels with exclusive right and bottom edges. dot converts to tile
    // coordinates, drops points outside the tile, and keeps the same parity as the 1:1 frame,
    // counted from the ring's top-left.
    const auto dot = [&](std::int64_t x, std::int64_t y) {
        const std::int64_t tx = x - origin.x(), ty = y - origin.y();
        if (tx < 0 || ty < 0 || tx >= tile.width() || ty >= tile.height()) return;
        if ((x - ring.left + y - ring.top) % 2 != 0) return;
        reinterpret_cast<std::uint32_t*>(tile.scanLine(int(ty)))[tx] ^= FrameDot;
    };
    // Only the ring's columns that fall inside this tile are visited.
    const std::int64_t xa = std::max<std::int64_t>(ring.left, origin.x()),
                       xb = std::min<std::int64_t>(ring.right, origin.x() + tile.width());
    for (std::int64_t x = xa; x < xb; ++x) {
        dot(x, ring.top);
        // A ring one row high has its single row toggled once, not twice.
        if (ring.bottom - 1 != ring.top) dot(x, ring.bottom - 1);
    }
    // The side columns run from top + 1 to bottom - 2, so the corners that the rows already
    // toggled are not XORed back.
    const std::int64_t ya = std::max<std::int64_t>(ring.top + 1, origin.y()),
                       yb = std::min<std::int64_t>(ring.bottom - 1, origin.y() + tile.height());
    for (std::int64_t y = ya; y < yb; ++y) {
        dot(ring.left, y);
        // A ring one column wide has its single column toggled once.
        if (ring.right - 1 != ring.left) dot(ring.right - 1, y);
    }
}

} // namespace

namespace {

// Gives screen readers the image's name and description as kept by updateAccessibleTexts; every
// other text is Qt's default.
class PictureAreaAccessible : public QAccessibleWidget {
public:
    explicit PictureAreaAccessible(TPictureImage* image)
        : QAccessibleWidget(image, QAccessible::Graphic) {}
    QString text(QAccessible::Text t) const override {
        const auto* image = static_cast<const TPictureImage*>(widget());
        if (t == QAccessible::Name) return image->spokenName();
        if (t == QAccessible::Description) return image->spokenDescription();
        return QAccessibleWidget::text(t);
    }
};

// Only a TPictureImage gets this interface; returning nullptr for other objects leaves them to
// Qt's other factories.
QAccessibleInterface* PictureAreaFactory(const QString&, QObject* object) {
    if (auto* image = qobject_cast<TPictureImage*>(object)) return new PictureAreaAccessible(image);
    return nullptr;
}

} // namespace

// By default, beep plays system sound 0; apply calls it only when an outcome asks for a beep.
TPictureImage::TPictureImage(QWidget* parent) : QWidget(parent), beep([] { PlaySystemSound(0); }) {
    // The static initialiser installs the factory once per process, on the first construction.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(PictureAreaFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    // Moves over a finished selection show the pointer's coordinates too.
    setMouseTracking(true);
    // paintEvent fills every dirty pixel itself, with picture, cells or the window colour, so Qt
    // is not asked to clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(0, 0);
    updateAccessibleTexts();
}

void TPictureImage::updateAccessibleTexts() {
    const QString name = QString::fromStdString(Tr(sPictureAreaName));
    std::optional<TRect> shown;
    // With no selection the description is built from nothing, otherwise from the selection's
    // rectangle.
    if (selection_.SelectState() != TSelectState::ssNone) shown = selection_.SelectRect();
    const QString description = QString::fromStdString(SelectionSpokenText(shown));
    // Kept here, not in the widget's own properties, whose setters tell every
    // change themselves: each change is told once.
    if (name != spokenName_) {
        spokenName_ = name;
        TellScreenReader(this, QAccessible::NameChanged);
    }
    if (description != spokenDescription_) {
        spokenDescription_ = description;
        // Each one-pixel step of a border is heard.
        TellScreenReader(this, QAccessible::DescriptionChanged);
    }
}

// A plain picture becomes a source with only its shown pixels set.
void TPictureImage::setPicture(Picture picture) {
    SourcePicture source;
    source.shown = std::move(picture);
    setPicture(std::move(source));
}

TPictureImage::~TPictureImage() {
    // The worker reads picture_: stopped before anything goes.
    pyramid_.reset();
}

// The order matters. The pyramid stops before picture_ changes, and resetSelection still works on
// the old pixels with no pyramid. image_ is emptied before picture_ is replaced, and the new
// pyramid starts from the new pixels.
void TPictureImage::setPicture(SourcePicture source) {
    Picture picture = std::move(source.shown);
    facts_ = std::move(source);
    // facts_ keeps the source's facts without a second copy of the pixels, which now live in
    // picture_.
    facts_.shown = Picture();
    pyramid_.reset();
    resetSelection();
    image_ = QImage(); // never left pointing at freed pixels
    picture_ = std::move(picture);
    // The QImage wraps picture_'s pixel buffer without copying it, so it must be rebuilt whenever
    // picture_ is replaced.
    image_ = picture_.empty() ? QImage()
                              : QImage(reinterpret_cast<uchar*>(picture_.data()), picture_.width(),
                                       picture_.height(), qsizetype(picture_.bytesPerLine()),
                                       QImage::Format_RGB32);
    // Every picture opens 1:1.
    exponent_ = 0;
    fit_ = false;
    resizeToContent();
    updateGeometry();
    update();
    if (!picture_.empty())
        pyramid_ = std::make_unique<ReductionPyramid>(picture_, selection_.Frame(), [this](int) {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (exponent_ < 0) update();
                },
                Qt::QueuedConnection);
        });
    emit zoomChanged(QString::fromStdString(ZoomPercentText(exponent_)));
}

bool TPictureImage::hasPicture() const {
    return !picture_.empty();
}

const Picture& TPictureImage::picture() const {
    return picture_;
}

Selection& TPictureImage::selection() {
    return selection_;
}

namespace {

// Device-to-logical conversion uses floor for left and top edges and ceil for right and bottom
// edges, so the logical rectangle covers every device pixel. At ratio 1.5, device 7 is 4.67, which
// gives 4 and 5.
int DeviceToLogicalFloor(std::int64_t v, double ratio) {
    return int(std::floor(double(v) / ratio));
}

int DeviceToLogicalCeil(std::int64_t v, double ratio) {
    return int(std::ceil(double(v) / ratio));
}

} // namespace

double TPictureImage::ratio() const {
    return devicePixelRatioF();
}

// The content's device size is divided by the ratio and rounded up. At ratio 1.25, 1000 pixels
// need 800 logical pixels and 1001 need 801.
QSize TPictureImage::sizeHint() const {
    const double r = ratio();
    const ZoomView v{{picture_.width(), picture_.height()}, {}, exponent_};
    return {DeviceToLogicalCeil(v.contentWidth(), r), DeviceToLogicalCeil(v.contentHeight(), r)};
}

void TPictureImage::resizeToContent() {
    // The viewport's resizes come to eventFilter, which refits in fit mode.
    if (QScrollArea* box = scrollBox()) box->viewport()->installEventFilter(this);
    resize(sizeHint());
}

// Only the nearest scroll area counts, and only when this widget is its content; a nearer scroll
// area holding another widget gives nullptr.
QScrollArea* TPictureImage::scrollBox() const {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* box = qobject_cast<QScrollArea*>(w)) return box->widget() == this ? box : nullptr;
    return nullptr;
}

// Viewport size and scroll position are converted to device pixels so that they share units with
// the zoomed content.
ZoomView TPictureImage::zoomView() const {
    const double r = ratio();
    ZoomView v;
    v.picture = {picture_.width(), picture_.height()};
    v.exponent = exponent_;
    const QScrollArea* box = scrollBox();
    const QSize view = box ? box->viewport()->size() : size();
    v.view = {std::int32_t(std::lround(view.width() * r)),
              std::int32_t(std::lround(view.height() * r))};
    if (box) {
        v.scrollX = std::lround(box->horizontalScrollBar()->value() * r);
        v.scrollY = std::lround(box->verticalScrollBar()->value() * r);
    }
    return v;
}

// Device scroll positions are converted back to the scroll bars' logical values, rounded to
// nearest.
void TPictureImage::scrollTo(const ZoomView& view) {
    QScrollArea* box = scrollBox();
    if (!box) return;
    const double r = ratio();
    box->horizontalScrollBar()->setValue(int(std::lround(double(view.scrollX) / r)));
    box->verticalScrollBar()->setValue(int(std::lround(double(view.scrollY) / r)));
}

// A logical point becomes the device pixel containing it, floored so that negative fractions go to
// -1.
QPoint TPictureImage::contentPixel(QPointF at) const {
    const double r = ratio();
    return {int(std::floor(at.x() * r)), int(std::floor(at.y() * r))};
}

// The picture pixel under a point of the control: floor, not rounding, so
// that the half-pixel left of or above the picture is -1, not 0.
QPoint TPictureImage::pictureAt(QPointF at) const {
    const QPoint c = contentPixel(at);
    return {PictureAt(c.x(), exponent_), PictureAt(c.y(), exponent_)};
}

// A point is used as the anchor only when it lies on the content. The anchor is taken relative to
// the viewport, so the pixel under it stays under it; otherwise the zoom keeps the view's centre.
void TPictureImage::zoomTo(int exponent, bool fit, std::optional<QPoint> at) {
    if (!hasPicture()) return;
    const ZoomView before = zoomView();
    std::optional<QPoint> anchor;
    if (at) {
        const QPoint c = contentPixel(*at);
        if (c.x() >= 0 && c.y() >= 0 && c.x() < before.contentWidth() &&
            c.y() < before.contentHeight())
            anchor = QPoint(int(c.x() - before.scrollX), int(c.y() - before.scrollY));
    }
    ZoomView after = anchor ? ZoomAround(before, exponent, anchor->x(), anchor->y())
                            : ZoomAroundCentre(before, exponent);
    // ZoomAround can return another exponent than the one asked for, so the change is judged by
    // its result.
    const bool changed = after.exponent != exponent_;
    exponent_ = after.exponent;
    fit_ = fit;
    resizeToContent();
    // The scroll bars came or went with the new size.
    after.view = zoomView().view;
    // The scroll position is clamped against the viewport as it is after resizing.
    scrollTo(ClampScroll(after));
    if (changed) update();
    emit zoomChanged(QString::fromStdString(ZoomPercentText(exponent_)));
}

// Zooming in or out clears fit mode; only zoomFit sets it.
void TPictureImage::zoomIn(std::optional<QPoint> at) {
    zoomTo(ZoomInExponent(exponent_), false, at);
}

void TPictureImage::zoomOut(std::optional<QPoint> at) {
    zoomTo(ZoomOutExponent(exponent_), false, at);
}

// Goes to 1:1, keeping the view's centre and leaving fit mode.
void TPictureImage::zoomActual() {
    zoomTo(0, false, std::nullopt);
}

void TPictureImage::zoomFit() {
    if (!hasPicture()) return;
    const QScrollArea* box = scrollBox();
    // The room without scroll bars: the fitted picture needs none.
    const QSize room = box ? box->maximumViewportSize() : size();
    const double r = ratio();
    // Floored so the fitted content is never larger than the room.
    const TSize view{std::int32_t(std::floor(room.width() * r)),
                     std::int32_t(std::floor(room.height() * r))};
    zoomTo(FitExponent({picture_.width(), picture_.height()}, view), true, std::nullopt);
}

bool TPictureImage::eventFilter(QObject* watched, QEvent* event) {
    // In fit mode, each resize of the viewport refits the picture; the event then goes on as
    // usual.
    if (event->type() == QEvent::Resize && fit_) {
        const QScrollArea* box = scrollBox();
        if (box && watched == box->viewport()) zoomFit();
    }
    return QWidget::eventFilter(watched, event);
}

// Every selection change runs here. With a pyramid, the call runs inside changeSource, which
// receives the frame as it is after the call, so the levels follow the frame. apply then acts on
// the outcome.
void TPictureImage::change(const std::function<SelectionOutcome()>& call) {
    SelectionOutcome outcome;
    if (pyramid_)
        pyramid_->changeSource([&] {
            outcome = call();
            return selection_.Frame();
        });
    else
        outcome = call();
    apply(outcome);
}

// There is no picture check here, because setPicture calls this while swapping pictures.
void TPictureImage::resetSelection() {
    change([this] { return selection_.ResetSelection(picture_); });
}

void TPictureImage::mnSelectClick() {
    if (!hasPicture()) return;
    change([this] { return selection_.mnSelectClick(picture_); });
}

void TPictureImage::setBounds(const TRect& bounds) {
    if (!hasPicture()) return;
    change([&] { return selection_.SetBounds(picture_, bounds); });
}

void TPictureImage::moveBorder(BorderMove move) {
    if (!hasPicture()) return;
    // The view scrolls only after the border has moved, so it shows the border at its new place.
    change([&] { return selection_.MoveBorder(picture_, move); });
    keepBorderVisible(move);
}

// Only the axis of the moved border scrolls. Moving the left or right border keeps the vertical
// scroll, and moving the top or bottom border keeps the horizontal scroll.
void TPictureImage::keepBorderVisible(BorderMove move) {
    if (selection_.SelectState() == TSelectState::ssNone || !scrollBox()) return;
    // Normalised so that Left and Top are the smaller coordinates, whichever way the selection was
    // made.
    const TRect r = NormalizeRect(selection_.SelectRect());
    const ZoomView view = zoomView();
    // The other axis stays where it is: the pixel in the middle of the view.
    const TPoint middle = PixelAt(view, view.view.Width / 2, view.view.Height / 2);
    bool horizontal = true;
    TPoint border = middle;
    switch (move) {
    case BorderMove::mnMoveLeft_L:
    case BorderMove::mnMoveLeft_R:
        border.X = r.Left;
        break;
    case BorderMove::mnMoveRight_L:
    case BorderMove::mnMoveRight_R:
        border.X = r.Right;
        break;
    case BorderMove::mnMoveUpper_U:
    case BorderMove::mnMoveUpper_D:
        border.Y = r.Top;
        horizontal = false;
        break;
    case BorderMove::mnMoveBottom_U:
    case BorderMove::mnMoveBottom_D:
        border.Y = r.Bottom;
        horizontal = false;
        break;
    }
    ZoomView shown = ScrollToShowPixel(view, border);
    if (horizontal)
        shown.scrollY = view.scrollY;
    else
        shown.scrollX = view.scrollX;
    // Scrolling happens only when a position actually differs.
    if (shown.scrollX != view.scrollX || shown.scrollY != view.scrollY) scrollTo(shown);
}

void TPictureImage::contextMenuClosed() {
    selection_.ContextMenuClosed();
}

// fn sees picture_ without the frame's dots. The busy flag is set while it runs and restored to
// its earlier value, so nested calls keep the outer one's state. On an exception, the flag and the
// frame are put back before rethrowing.
void TPictureImage::withFrameErased(const std::function<void()>& fn) {
    // Shown at once: if fn lets the window paint, it shows the pixels as they are.
    change([this] { return selection_.BeginFrameErase(picture_); });
    const bool wasBusy = selection_.HandlerBusy();
    selection_.SetHandlerBusy(true);
    try {
        fn();
    } catch (...) {
        selection_.SetHandlerBusy(wasBusy);
        change([this] { return selection_.EndFrameErase(picture_); });
        throw;
    }
    selection_.SetHandlerBusy(wasBusy);
    change([this] { return selection_.EndFrameErase(picture_); });
}

// Without a selection there is nothing to copy; with one, the clipboard gets the picture's pixels,
// not the dots.
void TPictureImage::mnCopyClick() {
    if (!hasPicture() || selection_.SelectState() == TSelectState::ssNone) return;
    withFrameErased([this] { CopyBlockToClipboard(picture_, facts_, selection_.SelectRect()); });
}

// rect and frame are captured now, but picture_ and facts_ are read through this when the work
// runs, so this widget must outlive the returned function.
std::function<SourcePicture(WorkProgress*)> TPictureImage::selectedBlockCut() const {
    const TRect rect = selection_.SelectRect();
    const std::optional<TRect> frame = selection_.Frame();
    return [this, rect, frame](WorkProgress* progress) {
        SourcePicture block = CopySourceBlock(picture_, facts_, rect, progress);
        if (frame) {
            // The outline's dots invert alike wherever it lies: toggled again
            // in the copy's own coordinates, the pixels are the picture's.
            const std::int32_t left = std::min(rect.Left, rect.Right),
                               top = std::min(rect.Top, rect.Bottom);
            const TRect f = NormalizeRect(*frame);
            ToggleFramePixels(block.shown,
                              {f.Left - left, f.Top - top, f.Right - left, f.Bottom - top});
        }
        return block;
    };
}

void TPictureImage::apply(const SelectionOutcome& outcome) {
    const double r = ratio();
    const ZoomView content{{picture_.width(), picture_.height()}, {}, exponent_};
    for (const TRect& s : outcome.repaint) {
        // At 1:1 and ratio 1, picture pixels are widget pixels, and the two-point QRect includes
        // both corners.
        if (exponent_ == 0 && r == 1.0) {
            update(QRect(QPoint(s.Left, s.Top), QPoint(s.Right, s.Bottom)));
            continue;
        }
        const ScreenRect c = CellsOnScreen(content, s);
        // Otherwise the rect's cells on screen are converted to logical pixels outwards. At ratio
        // 1.5, device 7 to 11 becomes logical 4 to 8.
        const int left = DeviceToLogicalFloor(c.left, r), top = DeviceToLogicalFloor(c.top, r);
        update(QRect(left, top, DeviceToLogicalCeil(c.right, r) - left,
                     DeviceToLogicalCeil(c.bottom, r) - top));
    }
    // Each signal is emitted only when the outcome sets its part.
    if (outcome.beep && beep) beep();
    if (outcome.sizeText) emit selectionSizeText(QString::fromStdString(*outcome.sizeText));
    if (outcome.cursorText) emit cursorText(QString::fromStdString(*outcome.cursorText));
    if (outcome.actionsEnabled) emit actionsEnabled(*outcome.actionsEnabled);
    updateAccessibleTexts();
    // Last: the window runs the menu from this signal, with everything above shown.
    if (outcome.openContextMenu) emit contextMenuRequested(mapToGlobal(menuAt_));
}

void TPictureImage::paintEvent(QPaintEvent* event) {
    // Before a picture exists there is nothing to draw, and the widget is then zero-sized.
    if (image_.isNull()) return;
    // The display's scale changed under the window (a live change, or a screen
    // of another scale): the control's logical size is the content's at the old
    // ratio. It takes the new size once this paint is done.
    if (size() != sizeHint()) QTimer::singleShot(0, this, [this] { resizeToContent(); });
    // Rectangle by rectangle: the bounding rectangle of a frame's strips is
    // the whole selection.
    QPainter painter(this);
    const double r = ratio();
    // Fast path: image_ already holds the frame's dots, and each dirty rect is drawn straight from
    // it.
    if (exponent_ == 0 && r == 1.0) {
        for (const QRect& dirty : event->region()) {
            const QRect d = dirty & image_.rect();
            if (!d.isEmpty()) painter.drawImage(d.topLeft(), image_, d);
        }
        return;
    }
    // In device pixels: one picture pixel at 1:1 is one pixel of the screen.
    if (r != 1.0) painter.scale(1.0 / r, 1.0 / r);
    const ZoomView content{{picture_.width(), picture_.height()}, {}, exponent_};
    // all is the whole content in device pixels; anything outside it is background.
    const QRect all(0, 0, int(content.contentWidth()), int(content.contentHeight()));
    const std::optional<TRect> frame = selection_.Frame();
    std::optional<ScreenRect> ring;
    // When zoomed, the frame is drawn as a ring of screen pixels around its cells. At exponent 0,
    // the dots are already in the picture.
    if (frame && exponent_ != 0) ring = CellsOnScreen(content, *frame);
    for (const QRect& dirty : event->region()) {
        // A logical dirty rect becomes device pixels outwards. At ratio 1.5, logical columns 3 to
        // 4 become device columns 4 to 7.
        const int left = int(std::floor(dirty.left() * r)), top = int(std::floor(dirty.top() * r));
        const QRect device(QPoint(left, top), QPoint(int(std::ceil((dirty.right() + 1) * r)) - 1,
                                                     int(std::ceil((dirty.bottom() + 1) * r)) - 1));
        // Beyond the picture where the control is rounded up to whole logical pixels.
        for (const QRect& outside : QRegion(device).subtracted(all))
            painter.fillRect(outside, palette().window());
        const QRect d = device & all;
        if (d.isEmpty()) continue;
        if (exponent_ == 0) {
            painter.drawImage(d.topLeft(), image_, d);
            continue;
        }
        // When the pyramid's level for this exponent is ready, it is drawn as it is.
        if (exponent_ < 0 && pyramid_) {
            // The exponent's own level is the screen's pixels: drawn as it
            // is, and only the frame's ring through a tile.
            const ReductionPyramid::Source source = pyramid_->bestFor(exponent_);
            // level == -exponent means the level's pixels are the screen's pixels, with no further
            // halving.
            if (source.level == -exponent_) {
                const Picture& level = *source.picture;
                // Wraps the level's pixels for this paint only, without copying.
                const QImage shown(reinterpret_cast<const uchar*>(level.data()), level.width(),
                                   level.height(), qsizetype(level.bytesPerLine()),
                                   QImage::Format_RGB32);
                painter.drawImage(d.topLeft(), shown, d);
                if (!ring) continue;
                // The ring's exclusive edges are converted to an inclusive outline for QRect.
                const QRect outline(QPoint(int(ring->left), int(ring->top)),
                                    QPoint(int(ring->right) - 1, int(ring->bottom) - 1));
                for (const QRect& side :
                     {QRect(outline.left(), outline.top(), outline.width(), 1),
                      QRect(outline.left(), outline.bottom(), outline.width(), 1),
                      QRect(outline.left(), outline.top(), 1, outline.height()),
                      QRect(outline.right(), outline.top(), 1, outline.height())}) {
                    const QRect part = side & d;
                    if (part.isEmpty()) continue;
                    // Each side strip is copied before the ring is XORed into it, so the pyramid's
                    // level is never changed.
                    QImage strip = shown.copy(part);
                    DrawFrameRing(strip, part.topLeft(), *ring);
                    painter.drawImage(part.topLeft(), strip);
                }
                continue;
            }
        }
        // Every other case builds a tile: cells when zoomed in, and block means when zoomed out
        // with the exact level not ready. The frame's ring is then inverted over it.
        QImage tile(d.size(), QImage::Format_RGB32);
        if (exponent_ > 0)
            DrawCells(tile, d.topLeft(), picture_, frame, exponent_);
        else
            DrawReduced(tile, d.topLeft(), picture_, frame, exponent_, pyramid_.get());
        if (ring) DrawFrameRing(tile, d.topLeft(), *ring);
        painter.drawImage(d.topLeft(), tile);
    }
}

void TPictureImage::mousePressEvent(QMouseEvent* event) {
    if (!hasPicture()) return;
    // The middle button starts a pan only inside a scroll box; it never reaches the selection.
    if (event->button() == Qt::MiddleButton) {
        // The middle button drags the view.
        if (const QScrollArea* box = scrollBox()) {
            panFrom_ = event->globalPosition().toPoint();
            panScroll_ = {box->horizontalScrollBar()->value(), box->verticalScrollBar()->value()};
        }
        return;
    }
    const QPoint at = pictureAt(event->position());
    // Kept in widget coordinates for the context menu that apply may open after this press.
    menuAt_ = {int(std::floor(event->position().x())), int(std::floor(event->position().y()))};
    change([&] {
        return selection_.ImageMouseDown(picture_, ButtonOf(event->button()), at.x(), at.y());
    });
}

void TPictureImage::mouseMoveEvent(QMouseEvent* event) {
    if (!hasPicture()) return;
    if (panFrom_) {
        if (QScrollArea* box = scrollBox()) {
            // The scroll follows the pointer: moving it 30 pixels right lowers the horizontal
            // scroll value by 30, so the picture moves with the pointer.
            const QPoint moved = event->globalPosition().toPoint() - *panFrom_;
            box->horizontalScrollBar()->setValue(panScroll_.x() - moved.x());
            box->verticalScrollBar()->setValue(panScroll_.y() - moved.y());
        }
        return;
    }
    const QPoint at = pictureAt(event->position());
    change([&] { return selection_.ImageMouseMove(picture_, at.x(), at.y()); });
    // While dragging, the view scrolls so that the pointer's pixel, even one past the shown part,
    // comes into view.
    if (selection_.SelectState() == TSelectState::ssDragging) keepPointVisible(at);
    // The position is emitted on every move, even outside the picture, where it is negative or
    // past the edge.
    emit pointerAt(at);
}

void TPictureImage::mouseReleaseEvent(QMouseEvent* event) {
    if (!hasPicture()) return;
    // Releasing the middle button ends the pan without telling the selection.
    if (event->button() == Qt::MiddleButton) {
        panFrom_.reset();
        return;
    }
    const QPoint at = pictureAt(event->position());
    change([&] {
        return selection_.ImageMouseUp(picture_, ButtonOf(event->button()), at.x(), at.y());
    });
}

void TPictureImage::wheelEvent(QWheelEvent* event) {
    QScrollArea* box = scrollBox();
    // Ignored wheel events go on to the parent, so without a picture or a scroll box they scroll
    // as usual.
    if (!hasPicture() || !box) {
        event->ignore();
        return;
    }
    // The vertical turn is used; if there is none, the horizontal one is used instead.
    const int delta = event->angleDelta().y() ? event->angleDelta().y() : event->angleDelta().x();
    if (event->modifiers() & Qt::ControlModifier) {
        // Zooms at the pointer, a step a notch; a fine wheel's parts add up.
        wheelTurn_ += delta;
        for (; wheelTurn_ >= 120; wheelTurn_ -= 120)
            zoomIn(mapFromGlobal(event->globalPosition()).toPoint());
        for (; wheelTurn_ <= -120; wheelTurn_ += 120)
            zoomOut(mapFromGlobal(event->globalPosition()).toPoint());
        event->accept();
        return;
    }
    if (event->modifiers() & Qt::ShiftModifier) {
        // Sideways: the scroll box would page up and down.
        QScrollBar* bar = box->horizontalScrollBar();
        // A notch of 120 with 3 wheel lines and a single step of 20 moves 60 pixels; turning the
        // wheel forward lowers the value.
        bar->setValue(bar->value() -
                      delta * QApplication::wheelScrollLines() * bar->singleStep() / 120);
        event->accept();
        return;
    }
    // The scroll box scrolls.
    event->ignore();
}

// Scrolls the enclosing scroll box so that the picture point nearest the
// pointer comes into view: dragging past the visible part extends the
// selection into what was hidden.
void TPictureImage::keepPointVisible(const QPoint& at) {
    // When zoomed or scaled, widget and picture coordinates differ, so the pixel is shown through
    // ZoomView's scroll.
    if (exponent_ != 0 || ratio() != 1.0) {
        if (scrollBox()) scrollTo(ScrollToShowPixel(zoomView(), {at.x(), at.y()}));
        return;
    }
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* box = qobject_cast<QScrollArea*>(w)) {
            if (box->widget() != this) return;
            // At 1:1, widget pixels are picture pixels. The point is clamped so that dragging past
            // the picture scrolls only as far as its edge.
            box->ensureVisible(std::clamp(at.x(), 0, picture_.width() - 1),
                               std::clamp(at.y(), 0, picture_.height() - 1), 1, 1);
            return;
        }
    }
}

} // namespace quorvel
