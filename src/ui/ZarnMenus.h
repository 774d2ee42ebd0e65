#pragma once
// The program's own look for menus: popup items with a light icon column, a
// tinted text area, a framed highlight, a boxed check mark, silhouettes for
// disabled pictures; menu bar items as centred text with a tab-like frame.
//
// A painter hooks menus and items. Qt paints a whole menu (or menu bar) with
// one style, so every hooked menu gets a style of ours, and that style asks
// each item which painter hooked it last.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QProxyStyle>

#include "util/MenuMetrics.h"

class QAction;
class QMenu;
class QMenuBar;
class QStyleOptionMenuItem;

namespace quorvel {

class tZarnMenu;

// An item's property: so many blanks' width added after its caption, which
// widens the menu as blanks in the text would, without a screen reader
// reading them.
inline constexpr char MenuTrailingBlanks[] = "zarnTrailingBlanks";

// The style a painter sets on the menus it hooks: Fusion for everything but
// the menu items, which it measures and draws through the items' painters.
class MenuPainterStyle : public QProxyStyle {
    Q_OBJECT
public:
    explicit MenuPainterStyle(tZarnMenu* painter);

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    // A bar in another bar's corner leaves Alt to the outer bar.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override;

private:
    tZarnMenu* owner_;
};

class tZarnMenu : public QObject {
    Q_OBJECT
public:
    // Colours are taken from the application's palette now; later palette
    // changes do not reach them.
    explicit tZarnMenu(QObject* owner = nullptr);
    ~tZarnMenu() override;

    QFont Font;
    QColor IconColor;
    QColor MenuColor;
    QColor SelectedColor;
    QColor CheckedColor;
    int MinWidth = 0;
    int MinHeight = 18;

    // Measuring and drawing of the item go through this painter.
    void HookItem(QAction* item);
    // Every item under the item's submenu, at every depth; not the item itself.
    void HookSubItems(QAction* item);
    void HookSubItems(QMenu* menu);
    // A whole menu bar or popup menu and everything under it.
    void HookMenu(QMenuBar* menu);
    void HookMenu(QMenu* menu);
    // The item and everything under it.
    void HookMenuItem(QAction* item);

    void AssignFont(const QFont& font);
    // The selection fill, and the check box fill derived from it.
    void SetSelectedColor(const QColor& color);

    // The measuring step: the item's size in the menu or menu bar that shows it.
    QSize MeasureItem(const QAction* item, const QWidget* container, QSize given) const;
    // Width of the item's icon column at the given item height.
    int IconColumnWidth(const QAction* item, const QWidget* container, int itemHeight) const;
    // The facts the two steps above work from.
    MenuItemFacts FactsOf(const QAction* item, const QWidget* container) const;

    // The painter of an item: the one that hooked it last, if any.
    static tZarnMenu* PainterOf(const QAction* item);
    MenuPainterStyle* style() const { return style_; }

private:
    friend class MenuPainterStyle;
    void hookContainer(QWidget* container);
    void drawPopupItem(const QStyleOptionMenuItem& option, QPainter* p, const QWidget* widget,
                       const QAction* item) const;
    void drawBarItem(const QStyleOptionMenuItem& option, QPainter* p, const QWidget* widget) const;

    MenuPainterStyle* style_;
};

// A colour moved towards white by percent (0..100) of each channel's distance.
QColor LightenColor(const QColor& color, int percent);
// Each channel less amount, not below 0.
QColor DarkenColor(const QColor& color, int amount);
// Fills the bitmap with the 12 x 12 check mark: black on white, white meant
// to be transparent.
void MakeCheckGlyph(QImage& bitmap);

// The size of the pictures of a menu or menu bar (its image list). Without
// one, a menu with pictures counts as having 16 x 16 pictures.
void SetMenuImageSize(QWidget* menu, QSize size);

// The shared painter, made with the application as its owner.
tZarnMenu& MenuPainter();

} // namespace quorvel
