/*
 * Serves the program's compiled-in resources from the Qt resource system: each public function
 * first makes sure the resource set is registered, then reads one file by its ":/" path. Menu
 * pictures and button glyphs are looked up by index in fixed name tables, and an index out of
 * range gives a null result before any table is touched. Glyph bitmaps get one colour made
 * transparent, and glyph icons are built once per kind and then reused, split into a normal and a
 * disabled half.
 */
#include "ui/ZarnResources.h"

#include <QBitmap>
#include <QFile>
#include <QImage>

#include <array>

static void InitQuorvelResources() {
    Q_INIT_RESOURCE(quorvel);
}

namespace quorvel {

// The lambda runs only on the first call: C++ initialises a function-local static once, even when
// calls race, and later calls only read the flag.
void EnsureResources() {
    // Static libraries drop an unreferenced resource initialiser: register by hand.
    static const bool done = [] {
        InitQuorvelResources();
        return true;
    }();
    (void)done;
}

QByteArray ResourceBytes(const QString& path) {
    EnsureResources();
    QFile f(QStringLiteral(":/") + path);
    // A missing resource and an empty one both give an empty array, so a caller cannot tell them
    // apart by the result.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

QIcon ApplicationIcon() {
    EnsureResources();
    QIcon icon;
    // Each size is added as its own file, so the icon can pick the nearest of 16, 32, 48 and 256
    // pixels when it is drawn.
    for (int size : {16, 32, 48, 256})
        icon.addFile(QStringLiteral(":/icons/quorvel-%1.png").arg(size), QSize(size, size));
    return icon;
}

namespace {

// Entry i is the file name, without ".png", of menu picture i; the array's size is MenuImageCount,
// so every index that passes the range checks below has a name.
constexpr std::array<const char*, MenuImageCount> MenuFiles{
    "00-exit",         "01-information",   "02-keyboard",   "03-about",       "04-english",
    "05-russian",      "06-open",          "07-save",       "08-properties",  "09-move-border",
    "10-copy",         "11-browse",        "12-select-all", "13-border-left", "14-border-upper",
    "15-border-right", "16-border-bottom", "17-left",       "18-up",          "19-right",
    "20-down"};

// Only pictures whose meaning a freedesktop theme names the same way.
constexpr std::array<const char*, MenuImageCount> ThemeNames{"application-exit",
                                                             "dialog-information",
                                                             "input-keyboard",
                                                             "help-about",
                                                             "",
                                                             "",
                                                             "document-open",
                                                             "document-save",
                                                             "document-properties",
                                                             "",
                                                             "edit-copy",
                                                             "edit-find",
                                                             "edit-select-all",
                                                             "",
                                                             "",
                                                             "",
                                                             "",
                                                             "go-previous",
                                                             "go-up",
                                                             "go-next",
                                                             "go-down"};

constexpr std::array<const char*, 10> GlyphNames{"BBABORT", "BBALL",    "BBCANCEL", "BBCLOSE",
                                                 "BBHELP",  "BBIGNORE", "BBNO",     "BBOK",
                                                 "BBRETRY", "BBYES"};

} // namespace

QPixmap MenuImage(int index) {
    // Checked before registration or any lookup, so a bad index costs nothing and gives a null
    // pixmap.
    if (index < 0 || index >= MenuImageCount) return {};
    EnsureResources();
    return QPixmap(
        QStringLiteral(":/menu/%1.png").arg(QLatin1String(MenuFiles[std::size_t(index)])));
}

QString MenuImageThemeName(int index) {
    if (index < 0 || index >= MenuImageCount) return {};
    return QString::fromLatin1(ThemeNames[std::size_t(index)]);
}

QIcon ThemedMenuIcon(int index) {
    const QString name = MenuImageThemeName(index);
    const QIcon own(MenuImage(index));
    // An empty theme name means the theme has no picture of the same meaning, so ours is used;
    // otherwise the theme is asked first, with ours as the fallback.
    return name.isEmpty() ? own : QIcon::fromTheme(name, own);
}

QPixmap ButtonGlyphBitmap(int kind) {
    if (kind < 0 || kind >= int(GlyphNames.size())) return {};
    EnsureResources();
    QImage image(
        QStringLiteral(":/glyphs/%1.png").arg(QLatin1String(GlyphNames[std::size_t(kind)])));
    if (image.isNull()) return {};
    // As bitmap buttons do: the bottom-left pixel's colour shows the button
    // through (ours are transparent there already).
    image = image.convertToFormat(QImage::Format_ARGB32);
    // Taken from the first pixel of the last row; every pixel of exactly that colour becomes 0,
    // fully transparent.
    const QRgb clear = image.pixel(0, image.height() - 1);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (row[x] == clear) row[x] = 0;
    }
    return QPixmap::fromImage(image);
}

QIcon ButtonGlyphIcon(int kind) {
    if (kind < 0 || kind >= int(GlyphNames.size())) return {};
    // One icon a glyph for the program's life: the style caches an icon's
    // pixmaps by their keys, so an icon made anew for every window would add
    // entries to that cache with each progress or message window shown.
    static auto* const made = new std::array<QIcon, GlyphNames.size()>;
    QIcon& icon = (*made)[std::size_t(kind)];
    // A kind already made is returned as it is; a kind whose bitmap is missing stays null in the
    // cache, so it is tried again on the next call.
    if (!icon.isNull()) return icon;
    const QPixmap both = ButtonGlyphBitmap(kind);
    if (both.isNull()) return {};
    // For an odd width the extra column goes to the disabled half: at 33 pixels the normal half is
    // 16 wide and the disabled one 17.
    const int half = both.width() / 2;
    icon.addPixmap(both.copy(0, 0, half, both.height()), QIcon::Normal);
    icon.addPixmap(both.copy(half, 0, both.width() - half, both.height()), QIcon::Disabled);
    return icon;
}

} // namespace quorvel
