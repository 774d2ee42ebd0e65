#pragma once
// The saving options window: shown beside the save dialog with the options of
// the file type chosen there (GIF transparency, JPEG quality, PNG level and
// transparency, WebP quality and lossless), hidden for BMP. Every change goes
// straight into ImageParams (WebpParams for WebP). SwitchKey moves the keyboard
// from the save dialog into it and back; Tab goes round its controls.

#include <QComboBox>
#include <QPointer>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QWidget>

#include <cstdint>
#include <functional>

#include "util/Geometry.h"

class QLabel;
class QShortcut;
class QStackedWidget;

namespace quorvel {

class TBevel;
class TZarnCheckBox;
class TfrmImgPrm;
class WindowFrame;

// The compression level list: every entry and the closed list's face are drawn
// by the form's ComboBoxDrawItem.
class TLevelComboBox : public QComboBox {
public:
    TLevelComboBox(TfrmImgPrm* form, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TfrmImgPrm* form_;
};

// A quality scale that shows the keyboard focus with the program's focus mark
// (the style draws none on a scroll bar).
class TQualityScrollBar : public QScrollBar {
public:
    explicit TQualityScrollBar(QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

class TLevelItemDelegate : public QStyledItemDelegate {
public:
    TLevelItemDelegate(TfrmImgPrm* form, QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    TfrmImgPrm* form_;
};

class TfrmImgPrm : public QWidget {
    Q_OBJECT
public:
    // Height of one entry of the level list.
    static constexpr int LevelItemHeight = 18;
    // Gap between the save dialog and this window (PlaceBeside).
    static constexpr int BesideGap = 4;
    // Takes the keyboard from the save dialog into this window, and back. Qt's
    // file dialog gives the key no meaning of its own.
    static constexpr Qt::Key SwitchKey = Qt::Key_F6;

    explicit TfrmImgPrm(QWidget* parent = nullptr);
    ~TfrmImgPrm() override;

    // Fills every control from ImageParams in the language in force and shows
    // the options of the filter's type beside `dialog` (the open save dialog,
    // or nullptr), usable while that modal dialog runs.
    void DialogShow(std::uint8_t filterIndex, QWidget* dialog);
    // Shows the options of the type (1 GIF, 2 JPEG, 4 PNG, 5 WebP); 3 (BMP) hides the window.
    void DialogTypeChange(std::uint8_t filterIndex);
    // The save dialog has closed: hide, and commit nothing until shown again.
    void DialogClose();
    // Brings the panel of the format to the front and records the format.
    void ViewTabSheet(std::uint8_t formatIndex);
    // The size of the block about to be saved: a type that cannot hold it
    // says so on its page instead of its options.
    void SetSelectionSize(const TSize& size);

    std::uint8_t formatIndex() const { return FFormatIndex; }
    // Set by the first showing after a hide; changes are committed only while set.
    bool activated() const { return Activated; }
    // Stays on top once it has been shown the first time.
    bool isTopmost() const { return Topmost; }
    // The save dialog the window is attached to, if any.
    QWidget* attachedDialog() const { return Dialog.data(); }
    // Part of the save dialog rather than a window beside it (where windows cannot
    // place themselves: WindowsKnowTheirPlace).
    bool isEmbedded() const { return Embedded; }
    // The keys are in this window, or in its controls while it is part of the dialog.
    bool hasKeyboard() const;
    // SwitchKey: the keyboard into this window (shown again if Escape hid it),
    // on the control it was on or the page's first; from here, back to the
    // save dialog's control that had it.
    void SwitchKeyboard();

    // Draws one entry of the level list: fills the rectangle (highlight when
    // selected, the list colour otherwise) and writes the trimmed text, "None"
    // red and "Best" navy at x 7, the digits black ending 4 pixels left of the
    // rectangle's right edge.
    void ComboBoxDrawItem(QPainter& painter, int index, const QRect& rect, bool selected) const;

    WindowFrame* Frame = nullptr;
    QLabel* lblTitle = nullptr;
    TBevel* BevelForm = nullptr;
    QWidget* pnlGeneralPanel = nullptr;
    QWidget* pnlPageControl = nullptr;
    // Holds the format panels; only the front one is ever seen, never a tab strip.
    QStackedWidget* PageControl = nullptr;
    QWidget* pnlGif = nullptr;
    TZarnCheckBox* rcbGif_Color = nullptr;
    QWidget* pnlJpg = nullptr;
    QWidget* pnlJpg_Param = nullptr;
    QLabel* lblJpg_Disp = nullptr;
    QLabel* lblJpg_Low = nullptr;
    QLabel* lblJpg = nullptr;
    QLabel* lblJpg_High = nullptr;
    QWidget* pnlJpg_Quality = nullptr;
    QLabel* lblJpg_Title = nullptr;
    TQualityScrollBar* scbJpg = nullptr;
    // Below JPEG's scale: the lossless switch and the line that says what the
    // save will be (shown on the JPEG page only; the window grows for them).
    QWidget* pnlJpg_Lossless = nullptr;
    TZarnCheckBox* rcbJpg_Lossless = nullptr;
    QLabel* lblJpg_Verdict = nullptr;
    // What saving the selection as JPEG will be, with the switch on or off
    // (set by the main window before the dialog shows; none: no line).
    std::function<QString(bool keep)> JpegVerdict;
    QWidget* pnlBmp = nullptr;
    QWidget* pnlPng = nullptr;
    QWidget* pnlPng_Level = nullptr;
    QLabel* lblPng_Level = nullptr;
    // Beside its label in one panel: a screen reader finds a label that names
    // a control only among the control's siblings.
    TLevelComboBox* cmbPng = nullptr;
    TZarnCheckBox* rcbPng_Color = nullptr;
    QWidget* pnlWebp = nullptr;
    QWidget* pnlWebp_Param = nullptr;
    QWidget* pnlWebp_Quality = nullptr;
    QLabel* lblWebp_TooLarge = nullptr;
    TZarnCheckBox* rcbWebp_Lossless = nullptr;
    TZarnCheckBox* rcbWebp_Color = nullptr;
    QLabel* lblWebp_Low = nullptr;
    QLabel* lblWebp = nullptr;
    QLabel* lblWebp_High = nullptr;
    QLabel* lblWebp_Title = nullptr;
    TQualityScrollBar* scbWebp = nullptr;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormActivate();
    void FormClose();
    void scbJpgChange(int position);
    void scbWebpChange(int position);
    void ComponentChange();
    void attachTo(QWidget* dialog);
    void ShowJpegVerdict();
    void detach();
    void placeBeside(const QWidget* dialog);
    void ShowSizeRefusal();
    void TakeKeyboard();
    void ReturnKeyboard();

    std::uint8_t FFormatIndex = 0;
    int BaseClientWidth = 0, BaseClientHeight = 0;
    bool Activated = false;
    bool Topmost = false;
    // The user has put the window somewhere himself: it stays there.
    bool UserPlaced = false;
    QPointer<QWidget> Dialog;
    bool Embedded = false;
    // Part of the dialog: the dialog's control SwitchKey took the keys from.
    QPointer<QWidget> DialogFocus;
    // The dialog's SwitchKey, made when attached to it.
    QPointer<QShortcut> DialogSwitchKey;
    // The activation on its way was asked for by SwitchKey: it keeps the
    // control chosen; any other (a click) focuses no control, as ever.
    bool KeyboardComing = false;
    // The save dialog's type has options (BMP has none: the window stays hidden).
    bool TypeHasOptions = true;
    TSize SelectionSize;
};

// The one options window of the run, created on first use; deleted with the
// application.
TfrmImgPrm* frmImgPrm();

} // namespace quorvel
