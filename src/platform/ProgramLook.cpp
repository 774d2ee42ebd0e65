/*
 * Sets up the program's look on a Qt application: substitutes for the Windows font families the
 * program asks for, the Fusion style, an 11-pixel application font and a yellow tooltip palette.
 * Helpers split a hint at its first bar into tooltip and status text, build pixel-sized fonts, and
 * set a widget's text colours. VisiblyBoldFont renders sample text to count dark pixels. It keeps
 * a bold font only if its ink is at least a quarter heavier than the regular one, and caches each
 * choice.
 */
#include "platform/ProgramLook.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QStyleFactory>
#include <QToolTip>
#include <QWidget>

namespace quorvel {

namespace {

// Fonts of the Windows families that fontconfig does not look for.
constexpr const char* WineFontFolder = "/usr/share/wine/fonts";
constexpr const char* WineFonts[] = {"tahoma.ttf", "tahomabd.ttf"};

} // namespace

void InstallFontSubstitutes() {
    // The done flag makes repeated calls add the fonts and substitutions only once.
    static bool done = false;
    if (done) return;
    done = true;
    const QDir wine(QString::fromLatin1(WineFontFolder));
    for (const char* file : WineFonts) {
        const QString path = wine.filePath(QString::fromLatin1(file));
        // Only files that exist are added to Qt's font database; a missing one is skipped.
        if (QFileInfo::exists(path)) QFontDatabase::addApplicationFont(path);
    }
    // Closest installed first: metric-compatible where there is one.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                               {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
    QFont::insertSubstitutions(
        QStringLiteral("Times New Roman"),
        {QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif")});
    QFont::insertSubstitutions(QStringLiteral("Trebuchet MS"),
                               {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
}

// Reports the family Qt actually resolves for a name after substitution, probed at 13 pixels.
QString ResolvedFamily(const QString& family) {
    QFont font(family);
    font.setPixelSize(13);
    return QFontInfo(font).family();
}

void ApplyProgramLook(QApplication& app) {
    InstallFontSubstitutes();
    // Fusion is applied only if the style factory can create it; otherwise the current style
    // stays.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);

    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    app.setFont(font);

    // The tooltip font and palette after the application font, which resets them.
    QFont tipFont(QStringLiteral("Times New Roman"));
    // The tooltip font is sized in points, unlike the pixel-sized application font, with normal
    // style and weight set explicitly.
    tipFont.setPointSize(10);
    tipFont.setStyle(QFont::StyleNormal);
    tipFont.setWeight(QFont::Normal);
    QToolTip::setFont(tipFont);
    QPalette tips = QToolTip::palette();
    // Set in every colour group, including Window and WindowText, so the yellow ground and dark
    // blue text hold whichever group and role the tooltip paints with.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        tips.setColor(group, QPalette::ToolTipBase, Qt::yellow);
        tips.setColor(group, QPalette::ToolTipText, QColor(0, 0, 128));
        tips.setColor(group, QPalette::Window, Qt::yellow);
        tips.setColor(group, QPalette::WindowText, QColor(0, 0, 128));
    }
    QToolTip::setPalette(tips);
}

HintParts SplitHint(const QString& hint) {
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    // A hint without '|' serves as both parts. Otherwise the text before the first bar is the
    // tooltip and the rest is the status text: "Open|Opens a file" gives "Open" and "Opens a
    // file".
    if (bar < 0) return {hint, hint};
    return {hint.left(bar), hint.mid(bar + 1)};
}

void SetHint(QWidget* widget, const QString& hint) {
    const HintParts parts = SplitHint(hint);
    widget->setToolTip(parts.shortPart);
    widget->setStatusTip(parts.longPart);
    // A screen reader reads the tooltip as the description, blanks and all.
    widget->setAccessibleDescription(parts.shortPart.simplified());
}

void ClearHint(QWidget* widget) {
    // The status tip is left as it was.
    widget->setToolTip(QString());
    widget->setAccessibleDescription(QString());
}

void SetHint(QAction* action, const QString& hint) {
    const HintParts parts = SplitHint(hint);
    // Actions get no accessible description here, unlike widgets.
    action->setToolTip(parts.shortPart);
    action->setStatusTip(parts.longPart);
}

QFont PixelFont(const QString& family, int pixels, bool bold, bool italic) {
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

namespace {

// Dark pixels of a sample of key names drawn black on white.
int InkPixels(const QFont& font) {
    const QString sample = QStringLiteral("Ctrl+Shift+Down Alt+Enter");
    const QFontMetrics metrics(font);
    // The image is the text's advance and height plus a 2-pixel margin on each side, so text drawn
    // at 2 plus the ascent is not clipped.
    QImage image(metrics.horizontalAdvance(sample) + 4, metrics.height() + 4, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        // The painter's scope closes before the pixels are read, so drawing has finished.
        painter.drawText(2, 2 + metrics.ascent(), sample);
    }
    int ink = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        // A pixel counts as ink when its grey level is below 128.
        for (int x = 0; x < image.width(); ++x) ink += qGray(row[x]) < 128;
    }
    return ink;
}

bool HeavierByAQuarter(const QFont& bold, int regularInk) {
    // Integer form of "bold ink is at least 1.25 times regular ink": 400 regular pixels need at
    // least 500 bold.
    return InkPixels(bold) * 4 >= regularInk * 5;
}

} // namespace

QFont VisiblyBoldFont(const QString& family, int pixels) {
    // Cached per family and pixel size, so the rendering test runs once for each pair.
    static QHash<QPair<QString, int>, QFont> chosen;
    const QPair<QString, int> key(family, pixels);
    if (const auto found = chosen.constFind(key); found != chosen.constEnd()) return *found;
    QFont font = PixelFont(family, pixels, true);
    const int regularInk = InkPixels(PixelFont(family, pixels));
    // If the requested family's bold is too faint, fallback bolds are tried in order. Each is
    // accepted only if Qt resolves that very family and it passes the same test against the
    // requested family's regular ink; if none passes, the faint bold is kept.
    if (!HeavierByAQuarter(font, regularInk)) {
        for (const QString& other :
             {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")}) {
            const QFont candidate = PixelFont(other, pixels, true);
            if (QFontInfo(candidate).family() == other &&
                HeavierByAQuarter(candidate, regularInk)) {
                font = candidate;
                break;
            }
        }
    }
    chosen.insert(key, font);
    return font;
}

// Sets all three text roles widgets draw with, so labels, buttons and edits all take the colour.
void SetTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

QString Utf8(std::string_view text) {
    // The size is passed explicitly, so the view needs no terminating null.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace quorvel
