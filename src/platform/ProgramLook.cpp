#include "platform/ProgramLook.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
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
    static bool done = false;
    if (done) return;
    done = true;
    const QDir wine(QString::fromLatin1(WineFontFolder));
    for (const char* file : WineFonts) {
        const QString path = wine.filePath(QString::fromLatin1(file));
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

QString ResolvedFamily(const QString& family) {
    QFont font(family);
    font.setPixelSize(13);
    return QFontInfo(font).family();
}

void ApplyProgramLook(QApplication& app) {
    InstallFontSubstitutes();
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);

    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    app.setFont(font);

    // The tooltip font and palette after the application font, which resets them.
    QFont tipFont(QStringLiteral("Times New Roman"));
    tipFont.setPointSize(10);
    tipFont.setStyle(QFont::StyleNormal);
    tipFont.setWeight(QFont::Normal);
    QToolTip::setFont(tipFont);
    QPalette tips = QToolTip::palette();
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
    if (bar < 0) return {hint, hint};
    return {hint.left(bar), hint.mid(bar + 1)};
}

void SetHint(QWidget* widget, const QString& hint) {
    const HintParts parts = SplitHint(hint);
    widget->setToolTip(parts.shortPart);
    widget->setStatusTip(parts.longPart);
}

void SetHint(QAction* action, const QString& hint) {
    const HintParts parts = SplitHint(hint);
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

void SetTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

QString Utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace quorvel
