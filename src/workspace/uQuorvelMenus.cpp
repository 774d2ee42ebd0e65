// The main window's menus, their painters, the picture's context menu and the
// text pass that puts every text of the window into the language in force.

#include "workspace/MagnifierWindow.h"
#include "workspace/PictureImage.h"
#include "workspace/uQuorvel.h"
#include "workspace/uQuorvelHelpers.h"

#include "platform/Bevel.h"
#include "platform/Controls.h"
#include "platform/Environment.h"
#include "platform/FailureReport.h"
#include "platform/GradientCaption.h"
#include "platform/ProgramLook.h"
#include "platform/ScreenReader.h"
#include "platform/ShadowLabel.h"
#include "platform/WindowFrame.h"
#include "texts/JpegLosslessTexts.h"
#include "texts/MainWindowTexts.h"
#include "ui/ZarnMenus.h"
#include "ui/ZarnResources.h"
#include "util/ProcessValues.h"

#include <QAction>
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProxyStyle>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>
#include <QToolButton>

namespace quorvel {

using namespace mainwindow;

namespace {

// Adds an item with an empty caption, which ApplyTexts fills in later. A negative picture index
// leaves the item without an icon, and an empty key sequence leaves it without a shortcut. The
// item belongs to `menu`.
QAction* AddItem(QMenu* menu, int picture, const QKeySequence& shortcut = {}) {
    QAction* item = menu->addAction(QString());
    if (picture >= 0) item->setIcon(MenuImage(picture));
    if (!shortcut.isEmpty()) item->setShortcut(shortcut);
    return item;
}

// Adds a submenu the same way: an empty title for ApplyTexts to fill, and an icon only for a
// picture index of 0 or more.
QMenu* AddSubmenu(QMenu* menu, int picture) {
    QMenu* sub = menu->addMenu(QString());
    if (picture >= 0) sub->setIcon(MenuImage(picture));
    return sub;
}

// The context menu's own look: 22-pixel items, a white picture column, the
// highlight on aqua in a blue frame, teal text on it and navy text elsewhere.
class PopupItemStyle : public QProxyStyle {
public:
    // Every element the overrides below do not handle is drawn by the Fusion style. The gutter is
    // a 1 x 1 white image that drawImage stretches over the 25-pixel column of each unselected
    // item.
    PopupItemStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {
        GutterBitmap = QImage(1, 1, QImage::Format_RGB32);
        GutterBitmap.fill(Qt::white);
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
        // The base style measures first, so the width it computes is kept. Only a menu item
        // (CT_MenuItem with a menu-item option) then gets its height replaced.
        QSize measured = QProxyStyle::sizeFromContents(type, option, size, widget);
        if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
            item && type == CT_MenuItem)
            PopupItemMeasure(*item, measured);
        return measured;
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        // Only a menu item is painted here. The menu's frame, scroller and every other element
        // fall through to the base style.
        if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
            item && element == CE_MenuItem) {
            PopupItemDraw(*item, painter);
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

    // Height 3 for a separator, 22 otherwise; the width stays as measured.
    static void PopupItemMeasure(const QStyleOptionMenuItem& item, QSize& size) {
        size.setHeight(item.menuItemType == QStyleOptionMenuItem::Separator ? 3 : 22);
    }

    // Painting goes in this order: the palette brush over the whole item, then either the aqua
    // frame for a highlighted item or the white gutter, then the icon and the caption. A disabled
    // item under the mouse does not count as selected, so it is drawn in the plain colours with
    // grey text.
    void PopupItemDraw(const QStyleOptionMenuItem& item, QPainter* canvas) const {
        const QRect r = item.rect;
        const bool selected = (item.state & State_Selected) && (item.state & State_Enabled);
        // save() and restore() bracket every pen, brush and font change. The separator's early
        // return restores the painter too.
        canvas->save();
        // The brush the menu prepared for the item's state.
        canvas->fillRect(r, selected ? item.palette.highlight() : item.palette.window());
        QFont font = item.font;
        QColor textColor = clNavy;
        if (selected) {
            // The rectangle shrinks by one pixel at the right and bottom, so the 1-pixel frame
            // stays inside the item. For example, a 120 x 22 item is framed from (0,0) to
            // (119,21).
            canvas->setPen(QPen(Qt::blue, 1));
            canvas->setBrush(clAqua);
            canvas->drawRect(r.adjusted(0, 0, -1, -1));
            textColor = clTeal;
        } else {
            // The gutter covers x 0..24 of the item. The 16 x 16 icon sits at x 3..18 inside it,
            // and the caption starts at x 27, two pixels past the gutter.
            canvas->drawImage(QRect(r.left(), r.top(), 25, r.height()), GutterBitmap);
            if (item.menuItemType == QStyleOptionMenuItem::Separator) {
                canvas->setPen(
                    QPen(item.palette.color(QPalette::Disabled, QPalette::WindowText), 1));
                // With the separator's height of 3, the line at top + 1 is its middle row. It
                // starts at x 26, just past the gutter.
                canvas->drawLine(r.left() + 26, r.top() + 1, r.right(), r.top() + 1);
                canvas->restore();
                return;
            }
        }
        // The disabled grey replaces navy. It can never replace teal, because a disabled item is
        // never treated as selected.
        if (!(item.state & State_Enabled))
            textColor = item.palette.color(QPalette::Disabled, QPalette::WindowText);
        if (item.menuItemType == QStyleOptionMenuItem::DefaultItem) font.setBold(true);
        if (!item.icon.isNull())
            canvas->drawPixmap(r.left() + 3, r.top() + 3, item.icon.pixmap(16, 16));
        canvas->setFont(font);
        canvas->setPen(textColor);
        // Only the part before the tab is drawn, so the shortcut text is not shown. The '&'
        // mnemonic markers are removed, so "&Open" is drawn as "Open".
        QString caption = item.text.section(QLatin1Char('\t'), 0, 0);
        caption.remove(QLatin1Char('&'));
        // The caption is one line, top-aligned, three pixels below the item's top. With the fixed
        // height of 22 that leaves 19 pixels for it.
        canvas->drawText(QRect(r.left() + 27, r.top() + 3, r.width() - 27, r.height() - 3),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, caption);
        canvas->restore();
    }

    // The white 1 x 1 image stretched over the gutter column of unselected items. It is built
    // once, in the constructor.
    QImage GutterBitmap;
};

// The menus' face must carry Cyrillic itself: letters borrowed from another
// face measure differently from how they are drawn, and captions get cut.
QFont WithCyrillic(QFont font) {
    // True when the font database lists Cyrillic among the family's writing systems.
    const auto hasCyrillic = [](const QString& family) {
        return QFontDatabase::writingSystems(family).contains(QFontDatabase::Cyrillic);
    };
    // QFontInfo gives the family actually resolved, not the one asked for. If that family already
    // has Cyrillic, the font is returned as it is.
    if (hasCyrillic(QFontInfo(font).family())) return font;
    // Otherwise the substitutes registered for the requested family are tried in order, and the
    // first with Cyrillic replaces the family. If none has it, the font comes back unchanged.
    for (const QString& substitute : QFont::substitutes(font.family()))
        if (hasCyrillic(substitute)) {
            font.setFamily(substitute);
            return font;
        }
    return font;
}

} // namespace

// Builds the bar, the items and the context menu with empty captions; the numbers are picture
// indexes for MenuImage. BuildMenus must run before AttachMenuPainters and ApplyTexts, since both
// use these pointers.
void TfrmQuorvel::BuildMenus() {
    MainMenu = new QMenuBar(this);
    // Menus keep the desktop's menu font, not the form's.
    MainMenu->setFont(QApplication::font(MainMenu));

    mnFile = MainMenu->addMenu(QString());
    mnOpen = AddItem(mnFile, 6, QKeySequence(Qt::CTRL | Qt::Key_O));
    mnSave = AddItem(mnFile, 7, QKeySequence(Qt::CTRL | Qt::Key_S));
    mnFile->addSeparator();
    mnProperties = AddItem(mnFile, 8, QKeySequence(Qt::ALT | Qt::Key_Enter));
    // The menu names the key "Enter"; the main keyboard's Enter is Qt's Return.
    mnProperties->setShortcuts(
        {QKeySequence(Qt::ALT | Qt::Key_Enter), QKeySequence(Qt::ALT | Qt::Key_Return)});
    mnFile->addSeparator();
    // File > Exit owns Alt+F4 here; the frame's own close key would make it ambiguous.
    const QKeySequence exitKey(Qt::ALT | Qt::Key_F4);
    // Only shortcuts already created as children of the window are disabled. A frame shortcut for
    // Alt+F4 made after this runs would still clash.
    for (QShortcut* frameKey : findChildren<QShortcut*>())
        if (frameKey->key() == exitKey) frameKey->setEnabled(false);
    mnExit = AddItem(mnFile, 0, exitKey);

    mnLanguage = MainMenu->addMenu(QString());
    mnEnglish = AddItem(mnLanguage, 4);
    mnRussian = AddItem(mnLanguage, 5);

    mnEdit = MainMenu->addMenu(QString());
    // Select, Previous bounds, Bounds and Align to JPEG blocks all share picture 12.
    mnSelect = AddItem(mnEdit, 12, QKeySequence(Qt::CTRL | Qt::Key_A));
    mnPreviousBounds = AddItem(mnEdit, 12, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    mnBounds = AddItem(mnEdit, 12, QKeySequence(Qt::CTRL | Qt::Key_B));
    mnCopy = AddItem(mnEdit, 10, QKeySequence(Qt::CTRL | Qt::Key_C));
    mnCopyBounds = AddItem(mnEdit, 10, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    mnAlignJpeg = AddItem(mnEdit, 12, QKeySequence(Qt::CTRL | Qt::Key_J));
    mnPaste = AddItem(mnEdit, 6, QKeySequence(Qt::CTRL | Qt::Key_V));
    mnMove = AddSubmenu(mnEdit, 9);
    mnMoveLeft = AddSubmenu(mnMove, 13);
    // The left and top borders move with Shift+arrow, and the right and bottom borders with
    // Ctrl+arrow.
    mnMoveLeft_L = AddItem(mnMoveLeft, 17, QKeySequence(Qt::SHIFT | Qt::Key_Left));
    mnMoveLeft_R = AddItem(mnMoveLeft, 19, QKeySequence(Qt::SHIFT | Qt::Key_Right));
    mnMoveUpper = AddSubmenu(mnMove, 14);
    mnMoveUpper_U = AddItem(mnMoveUpper, 18, QKeySequence(Qt::SHIFT | Qt::Key_Up));
    mnMoveUpper_D = AddItem(mnMoveUpper, 20, QKeySequence(Qt::SHIFT | Qt::Key_Down));
    mnMoveRight = AddSubmenu(mnMove, 15);
    mnMoveRight_L = AddItem(mnMoveRight, 17, QKeySequence(Qt::CTRL | Qt::Key_Left));
    mnMoveRight_R = AddItem(mnMoveRight, 19, QKeySequence(Qt::CTRL | Qt::Key_Right));
    mnMoveBottom = AddSubmenu(mnMove, 16);
    mnMoveBottom_U = AddItem(mnMoveBottom, 18, QKeySequence(Qt::CTRL | Qt::Key_Up));
    mnMoveBottom_D = AddItem(mnMoveBottom, 20, QKeySequence(Qt::CTRL | Qt::Key_Down));

    mnView = MainMenu->addMenu(QString());
    // "+" is Shift+"=" on most keyboards: "=" zooms in too, as does the keypad's.
    mnZoomIn = AddItem(mnView, -1, QKeySequence(Qt::Key_Plus));
    mnZoomIn->setShortcuts({QKeySequence(Qt::Key_Plus), QKeySequence(Qt::Key_Equal),
                            QKeySequence(Qt::KeypadModifier | Qt::Key_Plus)});
    mnZoomOut = AddItem(mnView, -1, QKeySequence(Qt::Key_Minus));
    mnZoomOut->setShortcuts(
        {QKeySequence(Qt::Key_Minus), QKeySequence(Qt::KeypadModifier | Qt::Key_Minus)});
    // The digit keys on the main row and on the keypad both work: 0 fits the picture, 1 shows it
    // at actual size.
    mnZoomFit = AddItem(mnView, -1, QKeySequence(Qt::Key_0));
    mnZoomFit->setShortcuts(
        {QKeySequence(Qt::Key_0), QKeySequence(Qt::KeypadModifier | Qt::Key_0)});
    mnZoomActual = AddItem(mnView, -1, QKeySequence(Qt::Key_1));
    mnZoomActual->setShortcuts(
        {QKeySequence(Qt::Key_1), QKeySequence(Qt::KeypadModifier | Qt::Key_1)});

    mnTools = MainMenu->addMenu(QString());
    mnBrowsing = AddItem(mnTools, 11, QKeySequence(Qt::CTRL | Qt::Key_W));
    mnMagnifier = AddItem(mnTools, 11, QKeySequence(Qt::CTRL | Qt::Key_M));
    // The check marks are the settings themselves. loadOptions reads mnUpright when a picture
    // opens, ShowOpened reads mnFitLarge, and LosslessJpegWrite reads mnKeepLocation.
    mnMagnifier->setCheckable(true);
    mnUpright = AddItem(mnTools, -1);
    mnUpright->setCheckable(true);
    mnKeepLocation = AddItem(mnTools, -1);
    mnKeepLocation->setCheckable(true);
    mnFitLarge = AddItem(mnTools, -1);
    mnFitLarge->setCheckable(true);

    mnHelp = MainMenu->addMenu(QString());
    mnInfo = AddItem(mnHelp, 1);
    mnKeyboard = AddItem(mnHelp, 2);
    // F1 is the item's own key, so that it is shown beside it and told to a
    // screen reader; a second F1 of the window's would make the key ambiguous.
    mnAbout = AddItem(mnHelp, 3, QKeySequence(Qt::Key_F1));
    // Help is placed at the right of the bar, in its corner. ApplyTexts re-sets that corner after
    // a title change.
    RightJustifyMenuItem(MainMenu, mnHelp->menuAction(), true);

    // The picture's context menu has two items. pmSave takes mnSave's caption in ApplyTexts.
    pmImage = new QMenu(this);
    pmSave = AddItem(pmImage, 7);
    pmCopy = AddItem(pmImage, 11);
    // Menus opened with popup() keep their status tips: route them here.
    pmImage->installEventFilter(this);

    // A window shortcut, so the form sees Escape before its controls do.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape is handed to FormKeyDown, as if it had been pressed on the form, through Guarded.
    QObject::connect(escape, &QShortcut::activated, this,
                     Guarded([this] { FormKeyDown(Qt::Key_Escape); }));
}

// Must follow BuildMenus. Each of the six top-level menus gets its own tZarnMenu, parented to the
// window and kept in MenuPainters. The bar and the Help corner item go to the shared painter.
void TfrmQuorvel::AttachMenuPainters() {
    // The shared painter owns the bar (and the bar in its corner holding Help).
    MenuPainter().HookMenu(MainMenu);
    MenuPainter().HookItem(mnHelp->menuAction());

    // The font is the system's non-client menu font when it names a family, otherwise the bar's
    // application font. In both cases it then passes through WithCyrillic.
    QFont menuFont = NonClientMetrics.MenuFont;
    if (menuFont.family().isEmpty()) menuFont = QApplication::font(MainMenu);
    menuFont = WithCyrillic(menuFont);
    for (QMenu* menu : {mnFile, mnLanguage, mnEdit, mnView, mnTools, mnHelp}) {
        auto* painter = new tZarnMenu(this);
        painter->SetSelectedColor(clAqua);
        painter->IconColor = Qt::white;
        painter->MenuColor = Qt::white;
        painter->AssignFont(menuFont);
        painter->MinWidth = 50;
        painter->HookMenuItem(menu->menuAction());
        MenuPainters.append(painter);
    }

    // QWidget::setStyle does not take ownership of the style. Parenting the style to pmImage frees
    // it with the menu.
    auto* popupStyle = new PopupItemStyle;
    popupStyle->setParent(pmImage);
    pmImage->setStyle(popupStyle);
}

namespace {

// A flat tool button of the toolbar: 22 pixels high at y 2, followed by a 2 x 22 bevel.
QToolButton* ToolButton(QWidget* parent, int x, int width, const QColor& color, TBevel** bevel) {
    // Each button is followed by a 2-pixel bevel, and the next button starts right after it.
    // English: Exit 0..57, bevel 58..59, Open 60..127, bevel 128..129, Save 130..197, bevel
    // 198..199, which fills the 200-wide panel. Russian: 0..67, 70..152, 155..242, bevels ending
    // at 244 of 245.
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setGeometry(x, 2, width, 22);
    button->setFont(PixelFont("MS Sans Serif", 11));
    SetTextColor(button, color);
    // Disabled, the caption greys like the glyph, in the style's grey.
    QPalette palette = button->palette();
    palette.setColor(QPalette::Disabled, QPalette::ButtonText,
                     QApplication::palette().color(QPalette::Disabled, QPalette::ButtonText));
    button->setPalette(palette);
    *bevel = new TBevel(TBevel::Shape::LeftLine, TBevel::Style::Raised, parent);
    (*bevel)->setGeometry(x + width, 2, 2, 22);
    return button;
}

} // namespace

void TfrmQuorvel::BuildToolbar() {
    // The toolbar is 26 pixels high. A 22-pixel button at y 2 leaves two pixels below it.
    pnlToolbar = new QWidget(pnlGeneralPanel);
    pnlToolbar->setFixedHeight(26);
    auto* toolbar = Row(pnlToolbar);

    // A 10-pixel column at the toolbar's left holds a raised 4 x 24 box at x 3, y 1.
    pnlToolbarBevel = new QWidget(pnlToolbar);
    pnlToolbarBevel->setFixedWidth(10);
    BevelToolbar = new TBevel(TBevel::Shape::Box, TBevel::Style::Raised, pnlToolbarBevel);
    BevelToolbar->setGeometry(3, 1, 4, 24);
    toolbar->addWidget(pnlToolbarBevel);

    // Pages are added in the order English, then Russian. ApplyTexts picks the page by
    // LanguageIndex, so that order must match the index: 0 for English, 1 for Russian.
    _Notebook = new QStackedWidget(pnlToolbar);
    // One page per language, each in its own language for good.
    struct Page {
        QWidget** page;
        QWidget** buttons;
        int buttonsWidth;
        QWidget** view;
    };
    for (const Page& p : {Page{&pnlEnglish, &pnlEnglishBtn, 200, &pnlView_E},
                          Page{&pnlRussian, &pnlRussianBtn, 245, &pnlView_R}}) {
        *p.page = new QWidget;
        *p.buttons = new QWidget(*p.page);
        (*p.buttons)->setFixedWidth(p.buttonsWidth);
        *p.view = new QWidget(*p.page);
        (*p.view)->setFixedWidth(25);
        // Each page's row holds the buttons panel, then the 25-wide panel with the view button.
        // The stretch takes the remaining width.
        QHBoxLayout* row = Row(*p.page);
        row->addWidget(*p.buttons);
        row->addWidget(*p.view);
        row->addStretch(1);
        _Notebook->addWidget(*p.page);
    }
    const QColor red = Qt::red, blue = Qt::blue;
    btnExit_E = ToolButton(pnlEnglishBtn, 0, 58, red, &BevelExit_E);
    btnOpen_E = ToolButton(pnlEnglishBtn, 60, 68, clNavy, &BevelOpen_E);
    btnSave_E = ToolButton(pnlEnglishBtn, 130, 68, blue, &BevelSave_E);
    btnView_E = ToolButton(pnlView_E, 0, 23, clOlive, &BevelView_E);
    btnExit_R = ToolButton(pnlRussianBtn, 0, 68, red, &BevelExit_R);
    btnOpen_R = ToolButton(pnlRussianBtn, 70, 83, clNavy, &BevelOpen_R);
    btnSave_R = ToolButton(pnlRussianBtn, 155, 88, blue, &BevelSave_R);
    btnView_R = ToolButton(pnlView_R, 0, 23, clOlive, &BevelView_R);
    toolbar->addWidget(_Notebook, 1);

    // The Minimum size policy lets the label grow past 125 but never shrink below it.
    lblSelectRect = new QLabel(pnlToolbar);
    // 125 wide, wider for a size that needs it ("10000 x 8000"), with a little room at its ends.
    lblSelectRect->setMinimumWidth(125);
    lblSelectRect->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    lblSelectRect->setContentsMargins(3, 0, 3, 0);
    lblSelectRect->setAlignment(Qt::AlignCenter);
    // The font is Tahoma at 19 pixels; PixelFont receives true as its third argument.
    lblSelectRect->setFont(PixelFont("Tahoma", 19, true));
    SetTextColor(lblSelectRect, Qt::black);
    toolbar->addWidget(lblSelectRect);
}

// Each call sets every caption, hint and language-dependent text afresh from LanguageIndex, so it
// can run again after each language switch.
void TfrmQuorvel::ApplyTexts() {
    // Russian items that open something are eight blanks wider.
    const int blanks = LanguageIndex == 0 ? 0 : 8;
    for (QAction* item : {mnOpen, mnSave, mnProperties, mnExit, pmSave})
        item->setProperty(MenuTrailingBlanks, blanks);

    // The title is set here only once MainActivated is true.
    if (MainActivated) setWindowTitle(Text(sAppTitle));
    Image->updateAccessibleTexts();

    mnFile->setTitle(Text(sMenuFile));
    SetHint(mnFile->menuAction(), Text(sMenuFileDescr));
    mnOpen->setText(Text(sMenuOpen));
    SetHint(mnOpen, Text(sOpenSourceGraphicsFile));
    mnSave->setText(Text(sMenuSave));
    SetHint(mnSave, Text(sSaveSelectedAreaDescr));
    mnProperties->setText(Text(sPropertiesEllipsis));
    SetHint(mnProperties, Text(sDisplayFilePropertiesDescr));
    mnExit->setText(Text(sExit));
    SetHint(mnExit, Text(sExitDescr));

    mnLanguage->setTitle(Text(sLanguage));
    SetHint(mnLanguage->menuAction(), Text(sLanguageDescr));
    mnEnglish->setText(Text(sLanguageEnglish));
    // The item for the language already in force is disabled. The other one stays enabled.
    mnEnglish->setEnabled(LanguageIndex != 0);
    mnRussian->setText(Text(sLanguageRussian));
    mnRussian->setEnabled(LanguageIndex != 1);

    mnEdit->setTitle(Text(sMenuEdit));
    SetHint(mnEdit->menuAction(), Text(sMenuEditDescr));
    mnSelect->setText(Text(sSelectAll));
    SetHint(mnSelect, Text(sSelectWholeImageDescr));
    mnBounds->setText(Text(sSelectionBounds));
    SetHint(mnBounds, Text(sSelectionBoundsDescr));
    mnPreviousBounds->setText(Text(sSelectPreviousBounds));
    SetHint(mnPreviousBounds, Text(sSelectPreviousBoundsDescr));
    mnCopy->setText(Text(sCopySelected));
    // The clipboard hint is the translated text with its first letter lowered. The context menu's
    // Copy gets the same hint.
    SetHint(mnCopy, Text(LowerFirst(TrView(sCopySelectedAreaToClipboard))));
    mnCopyBounds->setText(Text(sCopyBounds));
    SetHint(mnCopyBounds, Text(sCopyBoundsDescr));
    mnAlignJpeg->setText(Text(sAlignJpegBlocks));
    SetHint(mnAlignJpeg, Text(sAlignJpegBlocksDescr));
    mnPaste->setText(Text(sPasteAsNewPicture));
    SetHint(mnPaste, Text(sPasteAsNewPictureDescr));
    // A pasted picture's name is a text in the current language. It is renamed here, and
    // FormResize lays the window out again for the new name.
    if (PictureFromClipboard) {
        PicturePath = Text(sClipboardPicture);
        FormResize();
    }
    mnMove->setTitle(Text(sMoveBorder));
    SetHint(mnMove->menuAction(), Text(sMoveBorderDescr));
    // Each border's item names its border; its two items add their direction
    // to its hint.
    struct BorderItems {
        QMenu* border;
        const t_RPL* name;
        QAction* first;
        const t_RPL* firstDir;
        const t_RPL* firstTo;
        QAction* second;
        const t_RPL* secondDir;
        const t_RPL* secondTo;
    };
    // One row per border. The left and right borders move with the left and right directions, the
    // upper and bottom borders with up and down.
    for (const BorderItems& b : {
             BorderItems{mnMoveLeft, &sBorderLeft, mnMoveLeft_L, &sDirLeft, &sToLeft, mnMoveLeft_R,
                         &sDirRight, &sToRight},
             BorderItems{mnMoveUpper, &sBorderUpper, mnMoveUpper_U, &sDirUp, &sToUp, mnMoveUpper_D,
                         &sDirDown, &sToDown},
             BorderItems{mnMoveRight, &sBorderRight, mnMoveRight_L, &sDirLeft, &sToLeft,
                         mnMoveRight_R, &sDirRight, &sToRight},
             BorderItems{mnMoveBottom, &sBorderBottom, mnMoveBottom_U, &sDirUp, &sToUp,
                         mnMoveBottom_D, &sDirDown, &sToDown},
         }) {
        b.border->setTitle(Text(Format(sMoveBorderFmt, {TrView(*b.name)})));
        SetHint(b.border->menuAction(), Text(Format(sMoveBorderDescrFmt, {TrView(*b.name)})));
        // The hint just set is read back from the action's status tip. It becomes the prefix of
        // each direction's hint, as in "<border hint>: <direction>".
        const QString borderHint = b.border->menuAction()->statusTip();
        b.first->setText(Text(*b.firstDir));
        SetHint(b.first, borderHint + QStringLiteral(": ") + Text(*b.firstTo));
        b.second->setText(Text(*b.secondDir));
        SetHint(b.second, borderHint + QStringLiteral(": ") + Text(*b.secondTo));
    }

    mnView->setTitle(Text(sMenuView));
    SetHint(mnView->menuAction(), Text(sMenuViewDescr));
    mnZoomIn->setText(Text(sZoomIn));
    SetHint(mnZoomIn, Text(sZoomInDescr));
    mnZoomOut->setText(Text(sZoomOut));
    SetHint(mnZoomOut, Text(sZoomOutDescr));
    mnZoomFit->setText(Text(sZoomFit));
    SetHint(mnZoomFit, Text(sZoomFitDescr));
    mnZoomActual->setText(Text(sZoomActual));
    SetHint(mnZoomActual, Text(sZoomActualDescr));
    SetHint(lblZoom, Text(sHintZoom));

    mnTools->setTitle(Text(sMenuTools));
    SetHint(mnTools->menuAction(), Text(sMenuToolsDescr));
    mnBrowsing->setText(Text(sMenuBrowsing));
    SetHint(mnBrowsing, Text(LowerFirst(TrView(sBrowsingDescr))));
    mnMagnifier->setText(Text(sMagnifier));
    SetHint(mnMagnifier, Text(sMagnifierDescr));
    mnUpright->setText(Text(sUprightPhotos));
    SetHint(mnUpright, Text(sUprightPhotosDescr));
    mnKeepLocation->setText(Text(sKeepLocation));
    SetHint(mnKeepLocation, Text(sKeepLocationDescr));
    mnFitLarge->setText(Text(sFitLargePictures));
    SetHint(mnFitLarge, Text(sFitLargePicturesDescr));
    // The magnifier window may not exist yet. When it does, its caption, its title and its view's
    // accessible name follow the language too.
    if (Magnifier) {
        Magnifier->frame()->caption()->setCaption(Text(sMagnifierTitle));
        Magnifier->setWindowTitle(Text(sMagnifierTitle));
        Magnifier->view()->setAccessibleName(Text(sMagnifierViewName));
    }

    mnHelp->setTitle(Text(sMenuHelp));
    SetHint(mnHelp->menuAction(), Text(sMenuHelpDescr));
    // The bar lays out its corner (holding Help) only when the corner is set:
    // set it again, or a longer title is cut off.
    if (QWidget* corner = MainMenu->cornerWidget(Qt::TopRightCorner)) {
        // After adjustSize the corner widget fits its new title.
        corner->adjustSize();
        MainMenu->setCornerWidget(corner, Qt::TopRightCorner);
    }
    mnInfo->setText(Text(sMenuInformation));
    SetHint(mnInfo, Text(sMenuInformationDescr));
    mnKeyboard->setText(Text(sKeyboardShortcuts));
    SetHint(mnKeyboard, Text(sKeyboardShortcutsDescr));
    mnAbout->setText(Text(Format(sMenuAboutFmt, {ProgramName})));
    SetHint(mnAbout, Text(sMenuAboutDescr));

    // pmSave copies mnSave's caption, which was translated earlier in this pass, so mnSave must be
    // set first.
    pmSave->setText(mnSave->text());
    SetHint(pmSave, Text(sSaveSelectedAreaDescr));
    pmCopy->setText(Text(sCopySelected));
    SetHint(pmCopy, Text(LowerFirst(TrView(sCopySelectedAreaToClipboard))));

    lblInformation->setText(Text(sPleaseSelectSourceGraphicsFile));

    // The size hint is given only while the label shows text; blank or whitespace-only text clears
    // it.
    if (lblSelectRect->text().trimmed().isEmpty())
        ClearHint(lblSelectRect);
    else
        SetHint(lblSelectRect, Text(sHintSelectionSize));

    // The "unknown" text replaces the cursor position only while no position is shown. The hint is
    // updated either way.
    if (!CursorPosShown) SetShownText(lblCursorPos, Text(sUnknown));
    SetHint(lblCursorPos, Text(sHintCursorPosition));

    lblStatusStart->setText(Text(sFileNotLoaded));

    // Shows the toolbar page whose captions are in the language in force.
    _Notebook->setCurrentIndex(LanguageIndex);
}

} // namespace quorvel
