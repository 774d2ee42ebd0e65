// Draws the program's pictures, cursors and glyphs and synthesises its two
// sounds. Run as `quorvel_make_resources <folder>`; the files it writes are the
// ones committed beside this source, and the build's "resources.reproduce"
// test checks that they still come out the same.
//
// One look throughout: dark outlines, clean fills with a light-to-shade
// gradient, the 16-colour palette for the cursors and glyphs.

#include "formats/CursorFile.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTransform>

#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <vector>

using namespace quorvel;

namespace {

// Set once by main from its only argument before any writer runs; every writer joins a relative
// name onto it with "/".
QString outDir;

// Opens the file for writing and writes the whole vector in one call. A failed open or a short
// write prints the full path and ends the program with status 1, so a run that could not write
// every resource never exits with 0.
void WriteBytes(const QString& name, const std::vector<std::uint8_t>& bytes) {
    QFile f(outDir + "/" + name);
    if (!f.open(QIODevice::WriteOnly) || f.write(reinterpret_cast<const char*>(bytes.data()),
                                                 qint64(bytes.size())) != qint64(bytes.size())) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
        std::exit(1);
    }
}

// The format is named as "PNG" rather than taken from the suffix. On failure only the relative
// name is printed before exiting with status 1.
void SavePng(const QImage& image, const QString& name) {
    if (!image.save(outDir + "/" + name, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
        std::exit(1);
    }
}

// ---------------------------------------------------------------- palette --

// The 16 colours of the classic display palette, the order the cursors use.
const std::array<QRgb, 16> Vga{0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                               0x008080, 0xc0c0c0, 0x808080, 0xff0000, 0x00ff00, 0xffff00,
                               0x0000ff, 0xff00ff, 0x00ffff, 0xffffff};

// Finds the palette index closest to c by squared distance, with red, green and blue weighted 3, 4
// and 2; alpha is ignored. The -1 start means no candidate yet, and the strict "<" keeps the lower
// index on a tie. Example: orange (255, 128, 0) is 65536 from red, 64516 from yellow and 48387
// from olive, so it maps to index 3.
int NearestVga(QRgb c) {
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < 16; ++i) {
        const long dr = qRed(c) - qRed(Vga[i]), dg = qGreen(c) - qGreen(Vga[i]),
                   db = qBlue(c) - qBlue(Vga[i]);
        const long d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
        if (bestDistance < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

// Each pixel becomes one index and one transparency flag, row by row from the top, so both vectors
// end up Width × Height long.
IndexedCursorImage ToCursorImage(const QImage& drawn, int hotX, int hotY) {
    const QImage img = drawn.convertToFormat(QImage::Format_ARGB32);
    IndexedCursorImage out;
    out.Width = img.width();
    out.Height = img.height();
    out.HotX = hotX;
    out.HotY = hotY;
    // Every cursor carries the same 16-entry palette with its top byte cleared, so pixel indices
    // from NearestVga refer straight into it.
    for (int i = 0; i < 16; ++i) out.Palette[std::size_t(i)] = Vga[std::size_t(i)] & 0xffffff;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            // Alpha below 128 counts as see-through. Such a pixel gets index 0 and a set flag; any
            // other pixel gets its nearest palette colour and a clear flag.
            const bool clear = qAlpha(p) < 128;
            out.Indices.push_back(std::uint8_t(clear ? 0 : NearestVga(p)));
            out.Transparent.push_back(clear ? 1 : 0);
        }
    return out;
}

// Starts fully transparent, so every pixel a drawing leaves untouched comes out see-through in the
// cursor.
QImage Canvas(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    return img;
}

// ---------------------------------------------------------------- cursors --

// A shape in 16 colours: a grey shadow one pixel down-right, a white-to-silver
// body and a black outline, the raised look of the program's pointers.
void Raised(QPainter& p, const QPainterPath& shape, const QColor& light = Qt::white,
            const QColor& shade = QColor(0xc0, 0xc0, 0xc0)) {
    // Antialiasing is off, so edge pixels are either untouched or fully painted. The alpha
    // threshold in ToCursorImage then never sees half-covered pixels.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x80, 0x80, 0x80));
    // The shadow is the same shape, offset by (2, 2) and drawn first so the body covers all of it
    // but its lower-right edge.
    p.drawPath(shape.translated(2, 2));
    const QRectF r = shape.boundingRect();
    // The stops at 0.55 and 0.56 make an almost hard split along the diagonal: flat light up to
    // 55%, flat shade beyond. The palette mapping then meets two colours rather than a ramp.
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, light);
    g.setColorAt(0.55, light);
    g.setColorAt(0.56, shade);
    g.setColorAt(1, shade);
    p.setBrush(g);
    p.setPen(QPen(Qt::black, 1));
    p.drawPath(shape);
}

// The tip sits at (0, 0), the hot spot WriteCursors gives this cursor.
QImage ArrowCursor() {
    QImage img = Canvas(32, 32);
    QPainter p(&img);
    QPainterPath a;
    a.moveTo(0, 0);
    a.lineTo(0, 20);
    a.lineTo(5, 15);
    a.lineTo(9, 24);
    a.lineTo(12, 23);
    a.lineTo(8, 14);
    a.lineTo(14, 14);
    a.closeSubpath();
    Raised(p, a);
    return img;
}

// The hand is built from overlapping rounded rectangles plus a palm, merged into one path. Raised
// then outlines only the hand's outer edge.
QImage HandCursor() {
    QImage img = Canvas(32, 32);
    QPainter p(&img);
    QPainterPath hand;
    // Winding fill lets overlapping rectangles add up. Under odd-even fill their overlaps would
    // become holes.
    hand.setFillRule(Qt::WindingFill);
    hand.addRoundedRect(QRectF(10, 1, 4, 16), 2, 2); // the pointing finger, tip at (12, 1)
    hand.addRoundedRect(QRectF(14, 9, 4, 9), 2, 2);
    hand.addRoundedRect(QRectF(18, 10, 4, 9), 2, 2);
    hand.addRoundedRect(QRectF(22, 11, 4, 9), 2, 2);
    hand.addRoundedRect(QRectF(5, 13, 4, 8), 2, 2); // thumb
    QPainterPath palm;
    palm.moveTo(6, 19);
    palm.lineTo(10, 15);
    palm.lineTo(26, 15);
    palm.lineTo(26, 22);
    palm.lineTo(23, 28);
    palm.lineTo(12, 28);
    palm.closeSubpath();
    Raised(p, hand.united(palm).simplified());
    // The grey lines are drawn over the fill to mark the gaps between the fingers.
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawLine(14, 12, 14, 16);
    p.drawLine(18, 12, 18, 16);
    p.drawLine(22, 13, 22, 17);
    return img;
}

// The hourglass centred on (16, 15): sand is the share of sand still on top;
// angle turns the glass, sand staying where gravity puts it.
QImage HourglassFrame(double sand, double angle, bool stream) {
    // The origin is moved to (16, 15), the hot spot WriteCursors uses, before rotating. Turning
    // frames therefore spin about that point, and everything below is drawn around (0, 0).
    QImage img = Canvas(32, 32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.translate(16, 15);
    p.rotate(angle);
    // Glass
    QPainterPath glass;
    // The glass spans y from -10 to 10 and x from -7 to 7, narrowing to a neck two units wide at y
    // = 0.
    glass.moveTo(-7, -10);
    glass.lineTo(7, -10);
    glass.cubicTo(7, -4, 1, -2, 1, 0);
    glass.cubicTo(1, 2, 7, 4, 7, 10);
    glass.lineTo(-7, 10);
    glass.cubicTo(-7, 4, -1, 2, -1, 0);
    glass.cubicTo(-1, -2, -7, -4, -7, -10);
    glass.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x80, 0x80, 0x80));
    p.drawPath(glass.translated(1, 1));
    p.setBrush(QColor(0x00, 0xff, 0xff));
    p.drawPath(glass);
    // Sand: clipped to the glass, top bulb holds `sand`, the bottom the rest.
    p.save();
    p.setClipPath(glass);
    p.setBrush(QColor(0xff, 0xff, 0x00));
    // The exact comparison is enough because the upright frames are asked for with a literal 0;
    // the turning frames use 45, 90 and 135.
    if (angle == 0) {
        // The upper sand is 8 × sand high and the lower 8 × (1 − sand), so together they always
        // fill 8 units. Example: sand 0.5 gives topLevel −5, a 4-high upper rectangle, and
        // bottomLevel 6, a 4-high lower one.
        const double topLevel = -1 - 8 * sand; // surface of the upper sand
        // A nearly empty top bulb is left undrawn rather than given a sliver; the last upright
        // frame has sand exactly 0.
        if (sand > 0.01) p.drawRect(QRectF(-8, topLevel, 16, -1 - topLevel));
        const double bottomLevel = 10 - 8 * (1 - sand);
        p.drawRect(QRectF(-8, bottomLevel, 16, 10 - bottomLevel));
        p.setBrush(QColor(0x80, 0x80, 0x00));
        p.drawRect(QRectF(-8, bottomLevel, 16, 1));
        // The stream is a one-unit column from the neck at y = −1 down to the surface of the lower
        // sand.
        if (stream) p.drawRect(QRectF(-0.5, -1, 1, bottomLevel + 1));
    } else {
        // Turning: the sand lies in the lower bulb of the glass as it stood.
        p.drawRect(QRectF(-8, 2, 16, 8));
    }
    // Restoring drops the clip, so the outline, highlight and plates may reach outside the glass.
    p.restore();
    p.setPen(QPen(QColor(0x00, 0x00, 0x80), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(glass);
    p.setPen(QColor(0xff, 0xff, 0xff));
    p.drawLine(QPointF(-5, -8), QPointF(-4, -5));
    // Wooden plates
    for (int y : {-12, 10}) {
        p.setPen(QPen(Qt::black, 1));
        QLinearGradient g(0, y, 0, y + 3);
        g.setColorAt(0, QColor(0xff, 0xff, 0x00));
        g.setColorAt(0.4, QColor(0xff, 0xff, 0x00));
        g.setColorAt(0.41, QColor(0x80, 0x00, 0x00));
        g.setColorAt(1, QColor(0x80, 0x00, 0x00));
        p.setBrush(g);
        p.drawRect(QRectF(-9, y, 18, 2));
    }
    return img;
}

// A four-way arrow centred on (12, 12), the arrow heads `spread` pixels
// further out (negative: pulled in).
QImage MoveFrame(int spread) {
    // With spread 0 the tips lie 10 from the centre and each head's base 6; spread −2 gives 8 and
    // 4. The 24 points run clockwise from the upper tip through all four heads and shafts.
    QImage img = Canvas(32, 32);
    QPainter p(&img);
    const int r = 10 + spread; // tip distance from the centre
    const int h = r - 4;       // where a head meets its shaft
    const QPolygon star{{0, -r}, {4, -h},  {2, -h},  {2, -2},  {h, -2},  {h, -4},
                        {r, 0},  {h, 4},   {h, 2},   {2, 2},   {2, h},   {4, h},
                        {0, r},  {-4, h},  {-2, h},  {-2, 2},  {-h, 2},  {-h, 4},
                        {-r, 0}, {-h, -4}, {-h, -2}, {-2, -2}, {-2, -h}, {-4, -h}};
    QPainterPath shape;
    // The shape is shifted onto (12, 12), the hot spot WriteCursors gives the move cursor.
    shape.addPolygon(star.translated(12, 12));
    shape.closeSubpath();
    Raised(p, shape);
    return img;
}

// A double arrow along one axis, 9 pixels across and centred on (4, 9) for
// north-south; the heads `spread` pixels apart from the shortest length.
QImage SizerFrame(bool vertical, int spread) {
    QImage img = Canvas(32, 32);
    QPainter p(&img);
    // With spread 0 the tips are 7 from the centre and the heads meet the shaft 3 from it; each
    // step of spread lengthens only the shaft.
    const int half = 7 + spread;
    QPainterPath a;
    a.moveTo(0, -half);
    a.lineTo(4, -half + 4);
    a.lineTo(1, -half + 4);
    a.lineTo(1, half - 4);
    a.lineTo(4, half - 4);
    a.lineTo(0, half);
    a.lineTo(-4, half - 4);
    a.lineTo(-1, half - 4);
    a.lineTo(-1, -half + 4);
    a.lineTo(-4, -half + 4);
    a.closeSubpath();
    // The rotation about the origin comes before the shift. The horizontal arrow is thus centred
    // on (9, 4), the hot spot WriteCursors passes for it.
    if (!vertical) a = QTransform().rotate(90).map(a);
    Raised(p, a.translated(vertical ? 4 : 9, vertical ? 9 : 4));
    return img;
}

void WriteCursors() {
    QDir().mkpath(outDir + "/cursors");
    WriteBytes("cursors/CUR3DARROW.cur", WriteCursorFile(ToCursorImage(ArrowCursor(), 0, 0)));
    WriteBytes("cursors/CUR3DHAND.cur", WriteCursorFile(ToCursorImage(HandCursor(), 12, 1)));

    // Twelve upright frames run from a full top bulb (i = 0) to an empty one (i = 11) in steps of
    // 1/11. The falling stream shows only on frames 1 to 10.
    std::vector<IndexedCursorImage> wait;
    for (int i = 0; i <= 11; ++i) {
        const double sand = 1.0 - i / 11.0;
        wait.push_back(ToCursorImage(HourglassFrame(sand, 0, i > 0 && i < 11), 16, 15));
    }
    // Three more frames turn the empty glass by 45, 90 and 135 degrees, making 15 frames in all.
    for (int i = 1; i <= 3; ++i)
        wait.push_back(ToCursorImage(HourglassFrame(0, 45.0 * i, false), 16, 15));
    std::vector<std::uint32_t> waitOrder, waitRates;
    // The frames play in stored order. The 11 filling frames share one rate, the empty upright
    // frame holds for 40, and the three turning frames pass quickly at 5.
    for (std::uint32_t i = 0; i < 15; ++i) {
        waitOrder.push_back(i);
        waitRates.push_back(i < 11 ? 14 : i == 11 ? 40 : 5);
    }
    WriteBytes("cursors/CUR3DWAIT.ani", WriteAnimatedCursor(wait, waitOrder, waitRates));

    std::vector<IndexedCursorImage> move;
    // Frames 0 to 4 are spreads 0, 1, 2, −1 and −2. The sequence 0,1,2,1,0,3,4,3 pushes the heads
    // out and back, then pulls them in and back, with one rate for each of its 8 steps.
    for (int spread : {0, 1, 2, -1, -2}) move.push_back(ToCursorImage(MoveFrame(spread), 12, 12));
    WriteBytes("cursors/CUR3DMOVE.ani", WriteAnimatedCursor(move, {0, 1, 2, 1, 0, 3, 4, 3},
                                                            std::vector<std::uint32_t>(8, 3)));

    for (bool vertical : {true, false}) {
        std::vector<IndexedCursorImage> frames;
        // Three lengths, played 0,1,2,1 so the arrow grows and shrinks; the hot spot follows the
        // centre used in SizerFrame.
        for (int spread : {0, 1, 2})
            frames.push_back(
                ToCursorImage(SizerFrame(vertical, spread), vertical ? 4 : 9, vertical ? 9 : 4));
        WriteBytes(vertical ? "cursors/CUR3DSIZENS.ani" : "cursors/CUR3DSIZEWE.ani",
                   WriteAnimatedCursor(frames, {0, 1, 2, 1}, {5, 5, 5, 5}));
    }
}

// ----------------------------------------------------------------- glyphs --

// A 16-colour picture: the palette's colours with olive standing for
// transparent, so the glyph shows the button through wherever it is drawn.
QImage SixteenColourGlyph(const QImage& drawn) {
    // Builds a 16-entry colour table from the palette, fully opaque, then makes entry 3 (olive)
    // fully transparent. Every pixel is mapped through NearestVga, so the olive background of
    // GlyphPair becomes transparent, and so does any drawn colour whose nearest palette entry is
    // olive.
    QImage out(drawn.size(), QImage::Format_Indexed8);
    QList<QRgb> table;
    for (QRgb c : Vga) table.push_back(0xff000000u | c);
    const int clear = 3; // olive
    table[clear] = qRgba(0x80, 0x80, 0x00, 0);
    out.setColorTable(table);
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            out.setPixel(x, y, uint(NearestVga(drawn.pixel(x, y))));
    return out;
}

// Normal and disabled glyphs side by side on olive, the transparent colour. The disabled one is the
// shape embossed in white and grey.
QImage GlyphPair(const std::function<void(QPainter&, const QColor&, const QColor&)>& draw) {
    // The 36 × 18 canvas holds two 18-wide glyphs on an opaque olive fill, which
    // SixteenColourGlyph later turns transparent.
    QImage img(36, 18, QImage::Format_ARGB32);
    img.fill(QColor(0x80, 0x80, 0x00));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    // Invalid colours tell the drawer to use its own full colours for the normal glyph.
    draw(p, QColor(), QColor());
    // The disabled glyph is drawn twice: white at (19, 1), then grey at (18, 0) over it. The white
    // shows only along the lower-right edges, giving the embossed look.
    p.translate(19, 1);
    draw(p, Qt::white, Qt::white);
    p.translate(-1, -1);
    draw(p, QColor(0x80, 0x80, 0x80), QColor(0x80, 0x80, 0x80));
    return img;
}

// Only the first colour is used. A valid ink draws both outline and fill in that colour; otherwise
// the tick is bright green with a dark green edge.
void YesGlyph(QPainter& p, const QColor& ink, const QColor&) {
    QPainterPath tick;
    tick.moveTo(2, 9);
    tick.lineTo(5, 6);
    tick.lineTo(8, 9);
    tick.lineTo(14, 3);
    tick.lineTo(17, 6);
    tick.lineTo(8, 15);
    tick.closeSubpath();
    p.setPen(QPen(ink.isValid() ? ink : QColor(0x00, 0x80, 0x00), 1));
    p.setBrush(ink.isValid() ? ink : QColor(0x00, 0xff, 0x00));
    p.drawPath(tick);
}

void AbortGlyph(QPainter& p, const QColor& ink, const QColor&) {
    // A round red stop sign with a white cross.
    p.setPen(QPen(ink.isValid() ? ink : QColor(0x80, 0x00, 0x00), 1));
    p.setBrush(ink.isValid() ? ink : QColor(0xff, 0x00, 0x00));
    p.drawEllipse(QRect(1, 1, 15, 15));
    // The white cross belongs only to the full-colour glyph; the embossed disabled copies show the
    // bare disc.
    if (!ink.isValid()) {
        p.setPen(QPen(Qt::white, 2));
        p.drawLine(6, 6, 11, 11);
        p.drawLine(11, 6, 6, 11);
    }
}

void WriteGlyphs() {
    QDir().mkpath(outDir + "/glyphs");
    SavePng(SixteenColourGlyph(GlyphPair(YesGlyph)), "glyphs/BBYES.png");
    SavePng(SixteenColourGlyph(GlyphPair(AbortGlyph)), "glyphs/BBABORT.png");
}

// ------------------------------------------------------- program pictures --

const QColor Outline(0x23, 0x2d, 0x3c);

// A vertical gradient over r's own height, 35% lighter at the top than c at the bottom. Callers
// pass the shape's bounds so the shading spans the shape.
QBrush Shade(const QRectF& r, const QColor& c) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, c.lighter(135));
    g.setColorAt(1, c);
    return g;
}

// The program's own sign: a landscape with a dashed selection over part of it.
QImage ProgramIcon(int size) {
    // Everything is drawn in a 32-unit space scaled to the requested size, so each icon size comes
    // from the same geometry. The half-unit coordinates put one-unit lines on pixel centres at
    // size 32.
    QImage img = Canvas(size, size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 32.0, size / 32.0);
    const QRectF frame(2.5, 4.5, 27, 23);
    QLinearGradient sky(frame.topLeft(), frame.bottomLeft());
    sky.setColorAt(0, QColor(0x5d, 0xa9, 0xf0));
    sky.setColorAt(1, QColor(0xc8, 0xe6, 0xff));
    p.setPen(QPen(Outline, 1));
    p.setBrush(sky);
    p.drawRoundedRect(frame, 2, 2);
    // Sun and hills are clipped to the frame, inset by half a unit, so they stay inside its
    // rounded border. The clip is dropped again before the selection, which may cross the border.
    p.save();
    QPainterPath clip;
    clip.addRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    p.setClipPath(clip);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff, 0xd2, 0x3c));
    p.drawEllipse(QPointF(22, 10.5), 3, 3);
    QPainterPath hills;
    hills.moveTo(2, 22);
    hills.cubicTo(8, 14, 13, 14, 18, 20);
    hills.cubicTo(21, 17, 26, 16, 30, 20);
    hills.lineTo(30, 28);
    hills.lineTo(2, 28);
    hills.closeSubpath();
    QLinearGradient grass(0, 15, 0, 28);
    grass.setColorAt(0, QColor(0x6c, 0xc2, 0x4a));
    grass.setColorAt(1, QColor(0x2e, 0x7d, 0x32));
    p.setBrush(grass);
    p.drawPath(hills);
    p.restore();
    // The cut: a white-and-dark dashed rectangle with a handle.
    const QRectF cut(8.5, 9.5, 14, 12);
    // A solid white rectangle goes under the dark dashed one, so the dash gaps show white and the
    // frame stands out on light and dark ground.
    p.setBrush(QColor(255, 255, 255, 50));
    p.setPen(QPen(Qt::white, 1.2));
    p.drawRect(cut);
    QPen dash(QColor(0x10, 0x10, 0x10), 1.2);
    dash.setDashPattern({2, 2});
    p.setPen(dash);
    p.setBrush(Qt::NoBrush);
    p.drawRect(cut);
    p.setPen(QPen(Outline, 0.8));
    p.setBrush(QColor(0xe5, 0x39, 0x35));
    // The handle is a 3-unit square centred on the selection's lower-right corner.
    p.drawRect(QRectF(cut.right() - 1.5, cut.bottom() - 1.5, 3, 3));
    return img;
}

void Arrow(QPainter& p, QPointF from, QPointF to, const QColor& fill, double width = 3.2) {
    const QLineF line(from, to);
    // QLineF::angle counts degrees anticlockwise, while QPainter::rotate turns clockwise on a
    // y-down screen, hence the minus. After translating to the tip and rotating, the arrow is
    // built pointing along +x with its tip at the origin.
    const double angle = -line.angle();
    p.save();
    p.translate(to);
    p.rotate(angle);
    // The head is 4.5 deep and 9 wide, and the shaft runs back the full line length. Example: from
    // (6, 8) to (15.5, 8) gives angle 0 and length 9.5, so the tail ends at x = 6.
    const double len = line.length();
    QPainterPath a;
    a.moveTo(0, 0);
    a.lineTo(-4.5, -4.5);
    a.lineTo(-4.5, -width / 2);
    a.lineTo(-len, -width / 2);
    a.lineTo(-len, width / 2);
    a.lineTo(-4.5, width / 2);
    a.lineTo(-4.5, 4.5);
    a.closeSubpath();
    p.setPen(QPen(fill.darker(170), 1));
    p.setBrush(Shade(a.boundingRect(), fill));
    p.drawPath(a);
    p.restore();
}

// A page whose top-right corner is cut back 3 units for a folded corner.
void Page(QPainter& p, const QRectF& r) {
    QPainterPath page;
    page.moveTo(r.topLeft());
    page.lineTo(r.right() - 3, r.top());
    page.lineTo(r.right(), r.top() + 3);
    page.lineTo(r.bottomRight());
    page.lineTo(r.bottomLeft());
    page.closeSubpath();
    p.setPen(QPen(Outline, 1));
    p.setBrush(Shade(r, QColor(0xee, 0xf2, 0xf7)));
    p.drawPath(page);
}

void Lines(QPainter& p, double x0, double x1, double y0, int count, const QColor& c) {
    p.setPen(QPen(c, 1));
    for (int i = 0; i < count; ++i) p.drawLine(QPointF(x0, y0 + 2 * i), QPointF(x1, y0 + 2 * i));
}

void DashedRect(QPainter& p, const QRectF& r) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 1));
    p.drawRect(r);
    QPen dash(Outline, 1);
    dash.setDashPattern({2, 2});
    p.setPen(dash);
    p.drawRect(r);
}

// The edge is 0 for left, 1 for top, 2 for right, and any other value for bottom. MenuPicture
// passes index − 13, matching the names border-left, border-upper, border-right and border-bottom.
void BorderPicture(QPainter& p, int edge) {
    const QRectF r(2.5, 2.5, 11, 11);
    p.setPen(QPen(QColor(0x90, 0x9a, 0xa8), 1));
    p.setBrush(Shade(r, QColor(0xd6, 0xe4, 0xf2)));
    p.drawRect(r);
    p.setPen(QPen(QColor(0xe5, 0x39, 0x35), 2.4, Qt::SolidLine, Qt::RoundCap));
    switch (edge) {
    case 0:
        p.drawLine(r.topLeft(), r.bottomLeft());
        break;
    case 1:
        p.drawLine(r.topLeft(), r.topRight());
        break;
    case 2:
        p.drawLine(r.topRight(), r.bottomRight());
        break;
    default:
        p.drawLine(r.bottomLeft(), r.bottomRight());
        break;
    }
}

// The index selects the picture named at the same position in MenuPictureNames. Any index outside
// 0 to 20 gives a blank transparent 16 × 16 canvas.
QImage MenuPicture(int index) {
    QImage img = Canvas(16, 16);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor green(0x3c, 0xa5, 0x3c), blue(0x1e, 0x6e, 0xd2);
    switch (index) {
    case 0: { // exit: a door and an arrow leaving
        const QRectF door(1.5, 1.5, 8, 13);
        p.setPen(QPen(Outline, 1));
        p.setBrush(Shade(door, QColor(0xa0, 0x6a, 0x3c)));
        p.drawRect(door);
        p.setBrush(QColor(0xff, 0xd2, 0x3c));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(7.5, 8.5), 0.9, 0.9);
        Arrow(p, {6, 8}, {15.5, 8}, QColor(0xe5, 0x39, 0x35));
        break;
    }
    case 1: { // information
        const QRectF disc(1.5, 1.5, 13, 13);
        p.setPen(QPen(blue.darker(150), 1));
        p.setBrush(Shade(disc, blue));
        p.drawEllipse(disc);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(8, 4.8), 1.3, 1.3);
        p.drawRoundedRect(QRectF(6.9, 7, 2.2, 5.6), 0.8, 0.8);
        break;
    }
    case 2: { // keyboard
        const QRectF body(0.5, 3.5, 15, 9);
        p.setPen(QPen(Outline, 1));
        p.setBrush(Shade(body, QColor(0x4a, 0x55, 0x66)));
        p.drawRoundedRect(body, 1.5, 1.5);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        for (int row = 0; row < 2; ++row)
            for (int k = 0; k < 5; ++k)
                p.drawRect(QRectF(2 + 2.6 * k + row, 5 + 2.6 * row, 1.8, 1.8));
        p.drawRect(QRectF(4, 10.2, 8, 1.4));
        break;
    }
    case 3: { // about: the program's own sign
        p.drawImage(0, 0, ProgramIcon(16));
        break;
    }
    case 4: { // English: red cross on white
        const QRectF flag(0.5, 2.5, 15, 11);
        p.setPen(QPen(Outline, 1));
        p.setBrush(Qt::white);
        p.drawRect(flag);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xcf, 0x14, 0x2b));
        p.drawRect(QRectF(6.5, 3, 3, 10));
        p.drawRect(QRectF(1, 6.5, 14, 3));
        break;
    }
    case 5: { // Russian: white, blue and red bands
        const QRectF flag(0.5, 2.5, 15, 11);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        // Three bands of 3.67 units stack to fill the flag's 11-unit height from 2.5 down to 13.5.
        p.drawRect(QRectF(0.5, 2.5, 15, 3.67));
        p.setBrush(QColor(0x00, 0x39, 0xa6));
        p.drawRect(QRectF(0.5, 6.17, 15, 3.67));
        p.setBrush(QColor(0xd5, 0x2b, 0x1e));
        p.drawRect(QRectF(0.5, 9.83, 15, 3.67));
        p.setPen(QPen(Outline, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(flag);
        break;
    }
    case 6: { // open: a folder with its lid up
        p.setPen(QPen(QColor(0x9a, 0x6a, 0x10), 1));
        QPainterPath back;
        back.moveTo(1.5, 13.5);
        back.lineTo(1.5, 3.5);
        back.lineTo(5.5, 3.5);
        back.lineTo(7, 5);
        back.lineTo(12.5, 5);
        back.lineTo(12.5, 13.5);
        back.closeSubpath();
        p.setBrush(Shade(back.boundingRect(), QColor(0xe8, 0xb0, 0x3a)));
        p.drawPath(back);
        QPainterPath lid;
        lid.moveTo(1.5, 13.5);
        lid.lineTo(4, 7.5);
        lid.lineTo(15.5, 7.5);
        lid.lineTo(12.5, 13.5);
        lid.closeSubpath();
        p.setBrush(Shade(lid.boundingRect(), QColor(0xff, 0xd2, 0x5a)));
        p.drawPath(lid);
        break;
    }
    case 7: { // save: a floppy disk
        const QRectF disk(1.5, 1.5, 13, 13);
        QPainterPath body;
        body.moveTo(disk.topLeft());
        body.lineTo(12.5, 1.5);
        body.lineTo(14.5, 3.5);
        body.lineTo(disk.bottomRight());
        body.lineTo(disk.bottomLeft());
        body.closeSubpath();
        p.setPen(QPen(blue.darker(170), 1));
        p.setBrush(Shade(disk, blue));
        p.drawPath(body);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xdc, 0xe6, 0xf0));
        p.drawRect(QRectF(4, 2, 7, 4.5));
        p.setBrush(blue.darker(150));
        p.drawRect(QRectF(8.5, 2.8, 1.5, 3));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3.5, 9, 9, 5));
        Lines(p, 5, 11, 10.5, 2, QColor(0x90, 0x9a, 0xa8));
        break;
    }
    case 8: { // properties: a sheet with a list
        Page(p, QRectF(2.5, 1.5, 11, 13));
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 4; ++i) {
            p.setBrush(blue);
            p.drawRect(QRectF(4.5, 4.5 + 2.5 * i, 1.5, 1.5));
            p.setBrush(QColor(0x90, 0x9a, 0xa8));
            p.drawRect(QRectF(7, 4.8 + 2.5 * i, 4.5, 1));
        }
        break;
    }
    case 9: { // move border: a dashed frame and a sideways arrow
        DashedRect(p, QRectF(1.5, 3.5, 9, 9));
        Arrow(p, {7, 8}, {15.5, 8}, green, 2.6);
        break;
    }
    case 10: { // copy: two sheets
        Page(p, QRectF(1.5, 1.5, 8, 10));
        Lines(p, 3, 7.5, 4.5, 3, QColor(0x90, 0x9a, 0xa8));
        Page(p, QRectF(6.5, 4.5, 8, 10));
        Lines(p, 8, 12.5, 7.5, 3, blue);
        break;
    }
    case 11: { // browsing: a magnifying glass
        p.setPen(QPen(QColor(0x6d, 0x4c, 0x41), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(10, 10), QPointF(14.3, 14.3));
        const QRectF lens(1.5, 1.5, 10, 10);
        QRadialGradient g(lens.center() - QPointF(1.5, 1.5), 6);
        g.setColorAt(0, QColor(0xe8, 0xf4, 0xff));
        g.setColorAt(1, QColor(0x8c, 0xc4, 0xf0));
        p.setPen(QPen(Outline, 1.4));
        p.setBrush(g);
        p.drawEllipse(lens);
        break;
    }
    case 12: { // select all: a picture under a dashed frame
        const QRectF pic(2.5, 2.5, 11, 11);
        p.setPen(Qt::NoPen);
        p.setBrush(Shade(pic, QColor(0x8c, 0xc4, 0xf0)));
        p.drawRect(pic);
        p.setBrush(green);
        p.drawEllipse(QRectF(3, 8.5, 10, 8));
        p.setClipping(false);
        // The white strip hides the part of the green ellipse that reaches below the picture's
        // lower edge at 13.5.
        p.setBrush(Qt::white);
        p.drawRect(QRectF(0, 13.5, 16, 2.5));
        DashedRect(p, QRectF(1.5, 1.5, 13, 13));
        break;
    }
    case 13:
    case 14:
    case 15:
    case 16:
        BorderPicture(p, index - 13);
        break;
    case 17:
        // Cases 17 to 20 point left, up, right and down, matching the last four names.
        Arrow(p, {15, 8}, {1, 8}, green, 4);
        break;
    case 18:
        Arrow(p, {8, 15}, {8, 1}, green, 4);
        break;
    case 19:
        Arrow(p, {1, 8}, {15, 8}, green, 4);
        break;
    case 20:
        Arrow(p, {8, 1}, {8, 15}, green, 4);
        break;
    default:
        break;
    }
    return img;
}

// Index i names the file of MenuPicture(i), written as a two-digit index and this name. Example: 9
// gives "menu/09-move-border.png".
const char* const MenuPictureNames[21] = {
    "exit",       "information", "keyboard",     "about",        "english",       "russian",
    "open",       "save",        "properties",   "move-border",  "copy",          "browse",
    "select-all", "border-left", "border-upper", "border-right", "border-bottom", "left",
    "up",         "right",       "down"};

void WritePictures() {
    QDir().mkpath(outDir + "/icons");
    // The program icon is written in eight sizes, for example "icons/quorvel-48.png".
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        SavePng(ProgramIcon(size), QString("icons/quorvel-%1.png").arg(size));
    QDir().mkpath(outDir + "/menu");
    for (int i = 0; i < 21; ++i)
        SavePng(MenuPicture(i),
                QString("menu/%1-%2.png").arg(i, 2, 10, QChar('0')).arg(MenuPictureNames[i]));
}

// ----------------------------------------------------------------- sounds --

std::vector<std::uint8_t> Wave8(const std::vector<double>& samples, std::uint32_t rate) {
    // Builds an 8-bit mono PCM WAVE file. Every header field is pushed byte by byte, low byte
    // first, so the bytes do not depend on the host's byte order.
    std::vector<std::uint8_t> out;
    auto u16 = [&](std::uint32_t v) {
        out.push_back(std::uint8_t(v));
        out.push_back(std::uint8_t(v >> 8));
    };
    auto u32 = [&](std::uint32_t v) {
        u16(v & 0xffff);
        u16(v >> 16);
    };
    auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
    const std::uint32_t n = std::uint32_t(samples.size());
    tag("RIFF");
    // The RIFF size covers the bytes after this field: "WAVE" (4), the fmt chunk (8 + 16) and the
    // data header (8) make the 36, plus the samples and one pad byte when n is odd.
    u32(36 + n + (n & 1));
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(rate);
    // With one channel of one byte per sample, the byte rate equals the sample rate and the block
    // size is 1.
    u32(rate);
    u16(1);
    u16(8);
    tag("data");
    u32(n);
    for (double s : samples)
        out.push_back(std::uint8_t(std::lround(128 + 127 * std::clamp(s, -1.0, 1.0))));
    // RIFF chunks are word-aligned, so an odd sample count gets one silent pad byte. It is counted
    // in the RIFF size but not in the data size.
    if (n & 1) out.push_back(0x80);
    return out;
}

// A soft bell: quick attack, exponential decay, a little of the octave.
double Bell(double t, double freq, double decay) {
    // Negative t is silence, so a note is started later by passing t minus its start time, and
    // several can be summed.
    if (t < 0) return 0;
    // Linear rise over the first 6 ms so a note does not start with a click.
    const double attack = std::min(1.0, t / 0.006);
    const double w = 2 * std::numbers::pi * freq * t;
    // The partials add up to more than 1 at their peaks; callers scale the sum down, and Wave8
    // clamps whatever still exceeds ±1.
    return attack * std::exp(-t / decay) *
           (std::sin(w) + 0.25 * std::sin(2 * w) + 0.08 * std::sin(3 * w));
}

void WriteSounds() {
    QDir().mkpath(outDir + "/sounds");
    {
        // Two falling notes, E5 then C5: "not quite".
        const std::uint32_t rate = 22050;
        // 0.45 s at 22050 Hz is 9922 samples after truncation.
        const std::size_t n = std::size_t(0.45 * rate);
        std::vector<double> s(n);
        for (std::size_t i = 0; i < n; ++i) {
            const double t = double(i) / rate;
            // The whole sound fades linearly to zero over its last 30 ms.
            const double fade = std::min(1.0, (0.45 - t) / 0.03);
            // The first note is cut off by a 20 ms ramp from 0.16 s to 0.18 s. The second starts
            // at 0.15 s, so the two overlap briefly.
            s[i] = 0.5 * fade *
                   (Bell(t, 659.26, 0.09) * (t < 0.16 ? 1 : std::max(0.0, 1 - (t - 0.16) / 0.02)) +
                    Bell(t - 0.15, 523.25, 0.14));
        }
        WriteBytes("sounds/ZarnIncorrec.wav", Wave8(s, rate));
    }
    {
        // A rising C major arpeggio that rings out.
        const std::uint32_t rate = 7000;
        // 2 s at 7000 Hz is 14000 samples. Even the third partial of the highest note (3139.5 Hz)
        // stays below half the rate (3500 Hz).
        const std::size_t n = std::size_t(2.0 * rate);
        std::vector<double> s(n);
        const double notes[] = {523.25, 659.26, 783.99, 1046.5};
        for (std::size_t i = 0; i < n; ++i) {
            const double t = double(i) / rate;
            double v = 0;
            // The four notes start 0.18 s apart, at 0, 0.18, 0.36 and 0.54 s. The top note decays
            // more slowly so it rings out last.
            for (int k = 0; k < 4; ++k) v += Bell(t - 0.18 * k, notes[k], k == 3 ? 0.55 : 0.4);
            const double fade = std::min(1.0, (2.0 - t) / 0.15);
            s[i] = 0.28 * fade * v;
        }
        WriteBytes("sounds/ZarnAbout.wav", Wave8(s, rate));
    }
}

} // namespace

int main(int argc, char** argv) {
    // Exactly one argument, the output folder. A wrong count exits with 2, which sets it apart
    // from the status 1 of a failed write.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    outDir = QString::fromLocal8Bit(argv[1]);
    // The folder is made first; each writer then makes its own subfolder. The writers share only
    // outDir, so their order does not change the files.
    QDir().mkpath(outDir);
    WriteCursors();
    WriteGlyphs();
    WritePictures();
    WriteSounds();
    return 0;
}
