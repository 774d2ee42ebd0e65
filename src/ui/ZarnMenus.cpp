/*
 * Gives menus and menu bars their own look by putting one proxy style on every hooked container
 * and tagging every hooked action with the painter that hooked it. When Qt measures or draws a
 * menu item, MenuPainterStyle finds the action the style option describes (by caption while
 * measuring, by position while drawing), takes that action's painter or else the style's owner,
 * and has it measure through the MenuMetrics helpers or draw the item itself. A painter's fills
 * and font are fixed when it is built or assigned, while the face, highlight and shadow colours
 * are read from the palette at each draw. Hooking reaches only the actions present at the time, so
 * it belongs after a menu is filled, and MenuPainter() hands out one shared painter.
 */
#include "ui/ZarnMenus.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>

#include <vector>

namespace quorvel {

namespace {

// Dynamic property on a QAction holding, as a QObject*, the tZarnMenu that hooked it last;
// PainterOf reads it back.
const char* const PainterProperty = "quorvelMenuPainter";
// Dynamic property on a menu or menu bar holding its picture size as a QSize, written by
// SetMenuImageSize and read by ImageSizeOf.
const char* const ImageSizeProperty = "quorvelMenuImageSize";

// These helpers read the active colour group at each call, so the bar face and frames follow the
// current palette even though a painter's own fills were fixed when it was built.
QColor BtnFace() {
    return QApplication::palette().color(QPalette::Active, QPalette::Button);
}
QColor Highlight() {
    return QApplication::palette().color(QPalette::Active, QPalette::Highlight);
}
QColor BtnShadow() {
    return QApplication::palette().color(QPalette::Active, QPalette::Dark);
}
// Text colour of disabled items, fixed rather than taken from the palette.
const QColor Gray(0x80, 0x80, 0x80);
// Room either side of a menu bar caption, and between a caption and its shortcut.
constexpr int BarItemPadding = 4;
// sizeFromContents adds this gap to each item with a shortcut and drawPopupItem reserves it beside
// the shortcut, so both depend on the same value.
constexpr int ShortcutGap = 10;

// Bridges QColor and the RgbColor the shared colour functions work on; alpha is dropped, and
// FromRgb always gives an opaque colour.
RgbColor ToRgb(const QColor& c) {
    return {std::uint8_t(c.red()), std::uint8_t(c.green()), std::uint8_t(c.blue())};
}
QColor FromRgb(RgbColor c) {
    return QColor(c.R, c.G, c.B);
}

bool IsBar(const QWidget* w) {
    return qobject_cast<const QMenuBar*>(w) != nullptr;
}

// Text before the first tab, or all of it when there is none: "&Open\tCtrl+O" gives "&Open".
QString CaptionOf(const QString& optionText) {
    return optionText.section(QLatin1Char('\t'), 0, 0);
}

// A shortcut written after a tab in the text wins over the action's key sequence; a null item, or
// one with neither, gives an empty string.
QString ShortcutTextOf(const QAction* item) {
    if (!item) return {};
    const QString text = item->text();
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    if (tab >= 0) return text.mid(tab + 1);
    return item->shortcut().toString(QKeySequence::NativeText);
}

// The item an option describes: by its place when it has one (drawing), else
// by its caption (measuring, before Qt has placed the items).
const QAction* ItemFor(const QStyleOptionMenuItem* option, const QWidget* widget, bool byPlace) {
    // With byPlace, the action under the centre of the option's rectangle comes first; an invalid
    // rectangle or a miss falls back to the caption search below.
    QList<QAction*> actions;
    if (auto* menu = qobject_cast<const QMenu*>(widget)) {
        if (byPlace && option->rect.isValid())
            if (QAction* a = menu->actionAt(option->rect.center())) return a;
        actions = menu->actions();
    } else if (auto* bar = qobject_cast<const QMenuBar*>(widget)) {
        if (byPlace && option->rect.isValid())
            if (QAction* a = bar->actionAt(option->rect.center())) return a;
        actions = bar->actions();
    }
    // Separators carry no caption, so the first visible separator matches any separator option,
    // and among items with the same caption the first visible one is returned.
    const bool separator = option->menuItemType == QStyleOptionMenuItem::Separator;
    const QString caption = CaptionOf(option->text);
    for (const QAction* a : actions) {
        // Hidden actions take no room in the menu, so they must not match.
        if (!a->isVisible()) continue;
        if (separator ? a->isSeparator() : (!a->isSeparator() && CaptionOf(a->text()) == caption))
            return a;
    }
    // Reached for a widget that is neither a menu nor a bar, or when nothing matches; the style
    // then falls back to its owner painter.
    return nullptr;
}

// The caption, cut with an ellipsis only when its measured width (the one the
// item was sized by) exceeds the room: the eliding measure is fractional and
// would cut a caption that fits to the pixel, as bar items do.
QString FitCaption(const QFontMetrics& fm, const QString& caption, int width) {
    if (fm.horizontalAdvance(caption) <= width) return caption;
    return fm.elidedText(caption, Qt::ElideRight, width, Qt::TextShowMnemonic);
}

// An explicit size wins; otherwise any action with an icon means 16 x 16, and none (or a null
// container) gives an invalid size, which callers read as having no pictures.
QSize ImageSizeOf(const QWidget* container) {
    if (!container) return {};
    const QVariant v = container->property(ImageSizeProperty);
    if (v.isValid()) return v.toSize();
    for (const QAction* a : container->actions())
        if (!a->icon().isNull()) return QSize(16, 16);
    return {};
}

// Every non-white pixel of the picture in the button-shadow colour.
QPixmap Silhouette(const QPixmap& picture, const QColor& color) {
    // The picture is first drawn over white, so its transparent pixels become white and stay out
    // of the silhouette.
    QImage mask(picture.size(), QImage::Format_ARGB32);
    mask.fill(Qt::white);
    {
        QPainter p(&mask);
        p.drawPixmap(0, 0, picture);
    }
    QImage out(picture.size(), QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x)
            if ((mask.pixel(x, y) & 0xffffff) != 0xffffff) out.setPixel(x, y, color.rgb());
    return QPixmap::fromImage(out);
}

// Built once on first use from MakeCheckGlyph's one-bit image: index 1 becomes opaque black and
// index 0 fully transparent, so the glyph sits on any fill.
const QImage& CheckGlyphImage() {
    static const QImage glyph = [] {
        QImage bits;
        MakeCheckGlyph(bits);
        QImage argb(bits.size(), QImage::Format_ARGB32);
        for (int y = 0; y < bits.height(); ++y)
            for (int x = 0; x < bits.width(); ++x)
                argb.setPixel(x, y, bits.pixelIndex(x, y) ? 0xff000000u : 0u);
        return argb;
    }();
    return glyph;
}

} // namespace

// ------------------------------------------------------------------ colours --

QColor LightenColor(const QColor& color, int percent) {
    // Calls the RgbColor overload by its qualified name; the result carries no alpha.
    return FromRgb(quorvel::LightenColor(ToRgb(color), percent));
}

QColor DarkenColor(const QColor& color, int amount) {
    return FromRgb(quorvel::DarkenColor(ToRgb(color), amount));
}

void MakeCheckGlyph(QImage& bitmap) {
    // Index 0 is white and index 1 black; fill(0) clears to white, then each set cell of the
    // pattern, read row first as [y][x], becomes index 1.
    bitmap = QImage(CheckGlyphSize, CheckGlyphSize, QImage::Format_Mono);
    bitmap.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    bitmap.fill(0);
    const CheckGlyphBits bits = CheckGlyphFromPattern();
    for (int y = 0; y < CheckGlyphSize; ++y)
        for (int x = 0; x < CheckGlyphSize; ++x)
            if (bits[std::size_t(y)][std::size_t(x)]) bitmap.setPixel(x, y, 1);
}

void SetMenuImageSize(QWidget* menu, QSize size) {
    // A null menu is ignored; the stored size replaces the 16 x 16 that ImageSizeOf would
    // otherwise assume.
    if (menu) menu->setProperty(ImageSizeProperty, size);
}

// ------------------------------------------------------------------ painter --

tZarnMenu::tZarnMenu(QObject* owner) : QObject(owner), style_(new MenuPainterStyle(this)) {
    style_->setParent(this); // hooked menus do not own their style; we keep it alive
    // hookContainer copies Font onto each container when it is hooked, so AssignFont changes later
    // measuring and drawing but not the font of containers hooked earlier.
    Font = QApplication::font("QMenu");
    IconColor = Qt::white;
    // The icon column, menu tint, selection and check fills are fixed here; only SetSelectedColor
    // or direct assignment changes them later.
    MenuColor = LightenColor(BtnFace(), 85);
    SelectedColor = LightenColor(Highlight(), 65);
    CheckedColor = LightenColor(Highlight(), 75);
}

tZarnMenu::~tZarnMenu() = default;

void tZarnMenu::AssignFont(const QFont& font) {
    Font = font;
}

void tZarnMenu::SetSelectedColor(const QColor& color) {
    SelectedColor = color;
    // Keeps the check fill tied to the selection fill, as the constructor does with the highlight
    // colour.
    CheckedColor = LightenColor(color, 75);
}

tZarnMenu* tZarnMenu::PainterOf(const QAction* item) {
    // A null item or an unset property gives null, and callers then use the style's owner.
    return item ? qobject_cast<tZarnMenu*>(item->property(PainterProperty).value<QObject*>())
                : nullptr;
}

void tZarnMenu::hookContainer(QWidget* container) {
    if (!container) return;
    // Every container this painter hooks shares the one style_, whose owner_ is this painter.
    container->setStyle(style_);
    container->setFont(Font);
}

void tZarnMenu::HookItem(QAction* item) {
    if (!item) return;
    // Overwrites any earlier painter's tag, so the last hook decides who measures and draws the
    // item.
    item->setProperty(PainterProperty, QVariant::fromValue<QObject*>(this));
    // The menus showing the item must draw through a style of ours.
    for (QObject* o : item->associatedObjects())
        if (auto* w = qobject_cast<QWidget*>(o))
            if (!qobject_cast<MenuPainterStyle*>(w->style())) hookContainer(w);
}

void tZarnMenu::HookSubItems(QAction* item) {
    if (item) HookSubItems(item->menu());
}

void tZarnMenu::HookSubItems(QMenu* menu) {
    // Menus nest only as deep as the program builds them; walk them with a list.
    std::vector<QMenu*> pending{menu};
    // Depth first over an explicit stack: each popped menu gets the style and font, each child is
    // tagged, and each child's submenu is pushed; a null entry, as from an item without a submenu,
    // is skipped.
    while (!pending.empty()) {
        QMenu* m = pending.back();
        pending.pop_back();
        if (!m) continue;
        hookContainer(m);
        for (QAction* child : m->actions()) {
            HookItem(child);
            if (child->menu()) pending.push_back(child->menu());
        }
    }
}

void tZarnMenu::HookMenu(QMenuBar* menu) {
    if (!menu) return;
    // Each top-level item is tagged and its submenu tree hooked; HookItem usually restyles the bar
    // already through its items, and the last call covers a bar with no items.
    for (QAction* child : menu->actions()) {
        HookItem(child);
        HookSubItems(child);
    }
    hookContainer(menu);
}

void tZarnMenu::HookMenu(QMenu* menu) {
    // A popup menu gets no tag of its own; only it and the items under it are hooked.
    if (menu) HookSubItems(menu);
}

void tZarnMenu::HookMenuItem(QAction* item) {
    if (!item) return;
    HookItem(item);
    HookSubItems(item);
}

MenuItemFacts tZarnMenu::FactsOf(const QAction* item, const QWidget* container) const {
    const QFontMetrics fm(Font);
    MenuItemFacts f;
    f.MainBarItem = IsBar(container);
    // A null item is allowed and yields a fact set with no separator and the width of an empty
    // caption.
    f.Separator = item && item->isSeparator();
    const QSize images = ImageSizeOf(container);
    f.HasImages = images.isValid() && !images.isEmpty();
    f.ImageWidth = images.width();
    f.ImageHeight = images.height();
    QString caption = item ? CaptionOf(item->text()) : QString();
    // The blanks come from the property's integer; an unset property gives 0 and no extra width.
    if (item) caption += QString(item->property(MenuTrailingBlanks).toInt(), QLatin1Char(' '));
    // The caption as stored: an "&" counts as a character.
    f.TextWidth = fm.horizontalAdvance(f.MainBarItem ? caption : caption + ShortcutTextOf(item));
    // The height is the font's line height for every item, separators included.
    f.WHeight = fm.height();
    return f;
}

QSize tZarnMenu::MeasureItem(const QAction* item, const QWidget* container, QSize given) const {
    // Qt's proposed size goes in together with the minimums; MeasureMenuItem decides the result.
    const TSize s = MeasureMenuItem(FactsOf(item, container), {MinWidth, MinHeight},
                                    {given.width(), given.height()});
    return {s.Width, s.Height};
}

int tZarnMenu::IconColumnWidth(const QAction* item, const QWidget* container,
                               int itemHeight) const {
    return MenuIconColumnWidth(FactsOf(item, container), {MinWidth, MinHeight}, itemHeight);
}

void tZarnMenu::drawBarItem(const QStyleOptionMenuItem& option, QPainter* p, const QWidget*) const {
    const QRect r = option.rect;
    const QColor framePen = DarkenColor(Highlight(), 50);
    const bool selected = option.state & QStyle::State_Selected;
    // Selected and sunken gives the dropped look: a light face with a frame open at the bottom;
    // selected alone gives a framed selection fill; otherwise the plain face.
    const bool dropped = selected && (option.state & QStyle::State_Sunken);
    p->save();
    p->setFont(Font);
    if (dropped) {
        p->fillRect(r, LightenColor(BtnFace(), 50));
        p->setPen(DarkenColor(BtnShadow(), 50));
        // A frame open at the bottom, like a tab over its menu.
        const QPoint line[] = {{r.left(), r.bottom()}, r.topLeft(), r.topRight(), r.bottomRight()};
        p->drawPolyline(line, 4);
    } else if (selected) {
        p->setPen(framePen);
        p->setBrush(SelectedColor);
        // Shrunk by one because drawRect with a one-pixel pen reaches one pixel past the right and
        // bottom of the rectangle.
        p->drawRect(r.adjusted(0, 0, -1, -1));
    } else {
        p->fillRect(r, BtnFace());
    }
    p->setPen(option.state & QStyle::State_Enabled ? QColor(Qt::black) : Gray);
    const QFontMetrics fm(Font);
    // The caption is fitted to the whole item, which sizeFromContents widened by padding on each
    // side, so a caption that was measured to fit keeps its full text.
    const QString caption = FitCaption(fm, CaptionOf(option.text), r.width());
    p->drawText(r, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, caption);
    p->restore();
}

// Paints in order: background, check box, picture or check glyph, then either a separator line or
// the caption, submenu arrow and shortcut; the painter state is saved and restored on both exits.
void tZarnMenu::drawPopupItem(const QStyleOptionMenuItem& option, QPainter* p,
                              const QWidget* widget, const QAction* item) const {
    const QRect r = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    const bool enabled = option.state & QStyle::State_Enabled;
    const bool separator = option.menuItemType == QStyleOptionMenuItem::Separator;
    const bool checked = option.checkType != QStyleOptionMenuItem::NotCheckable && option.checked;
    // The icon column is worked out for each row from its own facts and height.
    const int column = IconColumnWidth(item, widget, r.height());
    const QColor framePen = DarkenColor(Highlight(), 50);
    const QColor shadowPen = DarkenColor(BtnShadow(), 50);

    p->save();
    QFont font = Font;
    p->setFont(font);
    // Background
    if (selected && !separator) {
        p->setPen(framePen);
        p->setBrush(SelectedColor);
        p->drawRect(r.adjusted(0, 0, -1, -1));
    } else {
        // Unselected rows, and every separator, show the column in IconColor and the rest in
        // MenuColor.
        p->fillRect(QRect(r.left(), r.top(), column, r.height()), IconColor);
        p->fillRect(QRect(r.left() + column, r.top(), r.width() - column, r.height()), MenuColor);
    }
    if (checked) {
        p->setPen(framePen);
        p->setBrush(CheckedColor);
        // The check box is drawn inside the icon column, inset from its edges, under the picture
        // or glyph.
        p->drawRect(QRect(QPoint(r.left() + 1, r.top() + 1),
                          QPoint(r.left() + column - 3, r.bottom() - 1)));
    }
    // Picture or check mark, centred in the column.
    const TRect edges{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    const QSize images = ImageSizeOf(widget);
    // A picture needs both a valid image size on the container and an icon on the item; a checked
    // item with a picture shows the picture over the check box instead of the glyph.
    if (!separator && images.isValid() && !images.isEmpty() && !option.icon.isNull()) {
        const QPixmap picture = option.icon.pixmap(images, QIcon::Normal);
        const TPoint at = CentreInIconColumn(edges, column, images.width(), images.height());
        // Disabled items show the picture's silhouette in the button-shadow colour.
        p->drawPixmap(at.X, at.Y, enabled ? picture : Silhouette(picture, BtnShadow()));
    } else if (checked) {
        const QImage& glyph = CheckGlyphImage();
        const TPoint at = CentreInIconColumn(edges, column, glyph.width(), glyph.height());
        p->drawImage(at.X, at.Y, glyph);
    }
    // Text
    font.setBold(option.menuItemType == QStyleOptionMenuItem::DefaultItem);
    p->setFont(font);
    p->setPen(enabled ? QColor(Qt::black) : Gray);
    p->setBrush(Qt::NoBrush);
    // Text starts 5 pixels past the icon column.
    QRect text = r.adjusted(column + 5, 0, 0, 0);
    if (separator) {
        p->setPen(shadowPen);
        // The separator line runs at mid-height from the text start to the right edge, in the
        // shadow pen.
        const int y = r.top() + r.height() / 2;
        p->drawLine(text.left(), y, r.right(), y);
        p->restore();
        return;
    }
    const QFontMetrics fm(font);
    const int flags = Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
    // Everything after the first tab of the option text is the shortcut.
    const QString shortcut = option.text.section(QLatin1Char('\t'), 1);
    if (option.menuItemType == QStyleOptionMenuItem::SubMenu) {
        // Qt leaves the submenu arrow to the style: draw it in the right margin.
        QStyleOptionMenuItem arrow = option;
        // An 8 x 8 arrow 12 pixels in from the right edge, centred vertically and drawn by the
        // base style with its colour forced through both text roles; the text then gives up 14
        // pixels, the same 14 sizeFromContents adds for a submenu.
        arrow.rect = QRect(r.right() - 12, r.top() + (r.height() - 8) / 2, 8, 8);
        arrow.palette.setColor(QPalette::ButtonText, enabled ? Qt::black : Gray);
        arrow.palette.setColor(QPalette::WindowText, enabled ? Qt::black : Gray);
        arrow.state = enabled ? QStyle::State_Enabled : QStyle::State_None;
        style_->baseStyle()->drawPrimitive(QStyle::PE_IndicatorArrowRight, &arrow, p, widget);
        text.setRight(text.right() - 14);
    }
    // The measure leaves 15 pixels beside the caption and the widest shortcut
    // (5 before the text, 5 after the shortcut, 5 between them), and the gap
    // that keeps a shortcut off its caption.
    const int shortcutWidth =
        shortcut.isEmpty() ? 0 : fm.horizontalAdvance(shortcut) + 5 + ShortcutGap;
    // The caption gets what the shortcut leaves: with a 200-pixel text rectangle and a 40-pixel
    // shortcut it has 200 - (40 + 5 + 10) = 145 pixels.
    const QRect captionRect = text.adjusted(0, 0, -shortcutWidth, 0);
    p->drawText(captionRect, flags | Qt::AlignLeft,
                FitCaption(fm, CaptionOf(option.text), captionRect.width()));
    if (!shortcut.isEmpty()) {
        // The shortcut is right-aligned 5 pixels in from the text rectangle's right edge.
        text.setRight(text.right() - 5);
        p->drawText(text, flags | Qt::AlignRight, shortcut);
    }
    p->restore();
}

// -------------------------------------------------------------------- style --

MenuPainterStyle::MenuPainterStyle(tZarnMenu* painter)
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))), owner_(painter) {}

QSize MenuPainterStyle::sizeFromContents(ContentsType type, const QStyleOption* option,
                                         const QSize& size, const QWidget* widget) const {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (!item || (type != CT_MenuItem && type != CT_MenuBarItem))
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    // Measuring runs before the items are placed, so the action is found by caption, and an
    // untagged or unfound action is measured by this style's owner.
    const QAction* action = ItemFor(item, widget, false);
    const tZarnMenu* painter = tZarnMenu::PainterOf(action);
    if (!painter) painter = owner_;
    if (type == CT_MenuBarItem) {
        // The bar keeps its own height; the width is the caption's, with a few
        // pixels either side so that no caption touches its neighbour or the frame.
        const QSize base = QProxyStyle::sizeFromContents(type, option, size, widget);
        // A 60-pixel measure gives a bar item 68 pixels wide at the height Qt chose.
        return {painter->MeasureItem(action, widget, base).width() + 2 * BarItemPadding,
                base.height()};
    }
    QSize measured = painter->MeasureItem(action, widget, size);
    // Qt widens the menu by its widest shortcut afterwards; the measure already
    // counts this item's, so take it out once here.
    if (action && !action->isSeparator()) {
        const QString shortcut = ShortcutTextOf(action);
        // With a 50-pixel shortcut, a 150-pixel measure becomes 150 + 10 - 50 = 110, so the widest
        // shortcut Qt adds back leaves the 10-pixel gap.
        if (!shortcut.isEmpty())
            measured.rwidth() +=
                ShortcutGap -
                QFontMetrics(widget ? widget->font() : painter->Font).horizontalAdvance(shortcut);
        if (action->menu()) measured.rwidth() += 14; // room for the submenu arrow
    }
    return measured;
}

void MenuPainterStyle::drawControl(ControlElement element, const QStyleOption* option,
                                   QPainter* painter, const QWidget* widget) const {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (item && (element == CE_MenuItem || element == CE_MenuBarItem)) {
        // By drawing time the rectangle is placed, so the action under it is found directly.
        const QAction* action = ItemFor(item, widget, true);
        const tZarnMenu* p = tZarnMenu::PainterOf(action);
        if (!p) p = owner_;
        if (element == CE_MenuBarItem)
            p->drawBarItem(*item, painter, widget);
        else
            p->drawPopupItem(*item, painter, widget, action);
        return;
    }
    // The bar's empty area and its panel get the live button face, the same fill as an unselected
    // bar item.
    if (element == CE_MenuBarEmptyArea) {
        painter->fillRect(option->rect, BtnFace());
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void MenuPainterStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                     QPainter* painter, const QWidget* widget) const {
    if (element == PE_PanelMenuBar) {
        painter->fillRect(option->rect, BtnFace());
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

int MenuPainterStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                QStyleHintReturn* returnData) const {
    // Each bar toggles its keyboard mode on Alt by itself: with both answering,
    // the one leaving it hands the focus back, which cancels the other's Alt
    // (nothing, or the corner's Help, opens on the next Down instead of File).
    // The outer bar alone answers Alt; the corner's menus still open by their
    // letters and the arrow keys.
    if (hint == SH_MenuBar_AltKeyNavigation && qobject_cast<const QMenuBar*>(widget) &&
        qobject_cast<const QMenuBar*>(widget->parentWidget()))
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

tZarnMenu& MenuPainter() {
    // One painter for the process, made on the first call with the application as parent; the
    // QPointer lets a later call make a new one once the first is destroyed.
    static QPointer<tZarnMenu> shared;
    if (!shared) shared = new tZarnMenu(QCoreApplication::instance());
    return *shared;
}

} // namespace quorvel
