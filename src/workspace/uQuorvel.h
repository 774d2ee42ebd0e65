#pragma once
// The main window: menu bar, toolbar, the instruction text shown while no
// picture is loaded, the picture area and the three-page status bar.

#include <QList>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "formats/JpegLosslessCut.h"
#include "formats/Picture.h"
#include "formats/PictureFacts.h"
#include "formats/PictureFormats.h"
#include "selection/BorderMoves.h"
#include "util/Geometry.h"

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QScrollArea;
class QSizeGrip;
class QStackedWidget;
class QToolButton;

namespace quorvel {

class TBevel;
class MagnifierWindow;
class ShadowLabel;
class WindowFrame;
class tZarnMenu;
class TPictureImage;

class TfrmQuorvel : public QWidget {
public:
    // Pages of the status bar.
    enum StatusBarPage { spInfo = 0, spHint = 1, spStar = 2 };

    explicit TfrmQuorvel(QWidget* parent = nullptr);
    ~TfrmQuorvel() override;

    // Switches between the no-picture and the picture-loaded display.
    void SetPictureState(bool Loaded);
    // Puts every text of the window into the language in force.
    void ApplyTexts();
    // Enables Save, Copy and Move for a finished selection (valid: larger
    // than 2 x 2 in coordinate differences).
    void ComponentChange(bool Valid);

    // Handlers shared by menu items and tool buttons.
    void LanguageClick(QAction* Sender);
    void mnOpenClick();
    void mnSaveClick();
    void mnPropertiesClick();
    void mnSelectClick();
    void mnCopyClick();
    // Edit > Select previous bounds: the bounds last saved or copied, as they were.
    void mnPreviousBoundsClick();
    // Edit > Selection bounds...: the selection typed as numbers (the whole
    // picture to start from when there is none).
    void mnBoundsClick();
    // Edit > Copy bounds: the selection as the text "WxH+X+Y".
    void mnCopyBoundsClick();
    // Edit > Align to JPEG blocks: the borders that lie off the block grid of
    // the JPEG the picture came from move outwards onto it; a beep when none does.
    void mnAlignJpegClick();
    // What saving the selection as JPEG will be, with the lossless switch on
    // or off: lossless, or why not (the options window's line).
    QString JpegSaveVerdict(bool keep) const;
    // Edit > Paste as new picture: the clipboard's image becomes the working
    // picture, as if a file had been opened. False when there was none.
    bool mnPasteClick();
    // Tools > Magnifier: shows or hides the magnifier, and keeps the choice.
    void mnMagnifierClick(bool shown);
    // The eight border moves (mnMoveLeft_LClick ... mnMoveBottom_DClick).
    void MoveBorderClick(BorderMove move);
    void mnBrowsingClick();
    void mnKeyboardClick();
    void ExitClick();
    void mnInfoClick();
    void mnAboutClick();

    // Opening after the dialog: the path chosen, loaded into the picture
    // area with the progress window over the window. False when it failed
    // (the error was shown and the window is in its no-picture state).
    bool LoadPicture(const QString& path);
    // Saving after the dialog: the selection written to the path in the
    // format (1 GIF, 2 JPEG, 3 BMP, 4 PNG, 5 WebP) with the progress window
    // over the window. A block the format cannot hold is refused with a
    // message before anything is touched; a write failure passes on, with
    // nothing left at the path.
    void SaveSelectionTo(const QString& path, int formatIndex);
    // Checks the format index, then writes the block of the rectangle.
    static void SaveSelection(const QString& fileName, int formatIndex, const Picture& picture,
                              const TRect& rect);

    bool mainActivated() const { return MainActivated; }
    int statusPage() const { return StatusPage; }
    const QString& picturePath() const { return PicturePath; }
    const QString& savePath() const { return SavePath; }
    bool cursorPosShown() const { return CursorPosShown; }
    // The size of the picture control (of the picture loaded last that loaded).
    QSize pictureControlSize() const;
    const Picture& workingPicture() const;
    // How files are read: as Tools > Upright photos says.
    LoadOptions loadOptions() const;

    // Our own frame with the gradient caption.
    WindowFrame* Frame = nullptr;

    // Menus.
    QMenuBar* MainMenu = nullptr;
    QMenu* mnFile = nullptr;
    QAction* mnOpen = nullptr;
    QAction* mnSave = nullptr;
    QAction* mnProperties = nullptr;
    QAction* mnExit = nullptr;
    QMenu* mnLanguage = nullptr;
    QAction* mnEnglish = nullptr;
    QAction* mnRussian = nullptr;
    QMenu* mnEdit = nullptr;
    QAction* mnSelect = nullptr;
    QAction* mnPreviousBounds = nullptr;
    QAction* mnBounds = nullptr;
    QAction* mnCopy = nullptr;
    QAction* mnCopyBounds = nullptr;
    QAction* mnAlignJpeg = nullptr;
    QAction* mnPaste = nullptr;
    QAction* mnMagnifier = nullptr;
    // Tools > Upright photos: pictures opened from now on are turned as their
    // files say they were taken (on), or kept as stored.
    QAction* mnUpright = nullptr;
    // Tools > Keep location: saved blocks keep the GPS position of their
    // source's Exif (off: it is removed).
    QAction* mnKeepLocation = nullptr;
    MagnifierWindow* Magnifier = nullptr;
    QMenu* mnMove = nullptr;
    QMenu* mnMoveLeft = nullptr;
    QAction* mnMoveLeft_L = nullptr;
    QAction* mnMoveLeft_R = nullptr;
    QMenu* mnMoveUpper = nullptr;
    QAction* mnMoveUpper_U = nullptr;
    QAction* mnMoveUpper_D = nullptr;
    QMenu* mnMoveRight = nullptr;
    QAction* mnMoveRight_L = nullptr;
    QAction* mnMoveRight_R = nullptr;
    QMenu* mnMoveBottom = nullptr;
    QAction* mnMoveBottom_U = nullptr;
    QAction* mnMoveBottom_D = nullptr;
    QMenu* mnTools = nullptr;
    QMenu* mnView = nullptr;
    QAction* mnZoomIn = nullptr;
    QAction* mnZoomOut = nullptr;
    QAction* mnZoomFit = nullptr;
    QAction* mnZoomActual = nullptr;
    QAction* mnFitLarge = nullptr;
    QAction* mnBrowsing = nullptr;
    QMenu* mnHelp = nullptr;
    QAction* mnInfo = nullptr;
    QAction* mnKeyboard = nullptr;
    QAction* mnAbout = nullptr;
    // The picture's context menu.
    QMenu* pmImage = nullptr;
    QAction* pmSave = nullptr;
    QAction* pmCopy = nullptr;
    // The painters of the five menu-bar menus, in menu-bar order.
    QList<tZarnMenu*> MenuPainters;

    // Form.
    TBevel* BevelMenu = nullptr;
    QWidget* PanelPageControl = nullptr;
    QWidget* pnlGeneralPanel = nullptr;

    // Toolbar.
    QWidget* pnlToolbar = nullptr;
    QWidget* pnlToolbarBevel = nullptr;
    TBevel* BevelToolbar = nullptr;
    QStackedWidget* _Notebook = nullptr;
    QWidget* pnlEnglish = nullptr;
    QWidget* pnlEnglishBtn = nullptr;
    QToolButton* btnExit_E = nullptr;
    TBevel* BevelExit_E = nullptr;
    QToolButton* btnOpen_E = nullptr;
    TBevel* BevelOpen_E = nullptr;
    QToolButton* btnSave_E = nullptr;
    TBevel* BevelSave_E = nullptr;
    QWidget* pnlView_E = nullptr;
    QToolButton* btnView_E = nullptr;
    TBevel* BevelView_E = nullptr;
    QWidget* pnlRussian = nullptr;
    QWidget* pnlRussianBtn = nullptr;
    QToolButton* btnExit_R = nullptr;
    TBevel* BevelExit_R = nullptr;
    QToolButton* btnOpen_R = nullptr;
    TBevel* BevelOpen_R = nullptr;
    QToolButton* btnSave_R = nullptr;
    TBevel* BevelSave_R = nullptr;
    QWidget* pnlView_R = nullptr;
    QToolButton* btnView_R = nullptr;
    TBevel* BevelView_R = nullptr;
    QLabel* lblSelectRect = nullptr;
    TBevel* BevelForm = nullptr;

    // Work area.
    ShadowLabel* lblInformation = nullptr;
    QWidget* pnlWorkingPanel = nullptr;
    QScrollArea* ScrollBox = nullptr;
    TPictureImage* Image = nullptr;

    // Status bar.
    QWidget* pnlStatusBar = nullptr;
    QStackedWidget* _nbStatusBar = nullptr;
    QWidget* pnlInfo = nullptr;
    QLabel* lblCursorPos = nullptr;
    TBevel* BevelStatusBar = nullptr;
    QLabel* lblZoom = nullptr;
    TBevel* BevelZoom = nullptr;
    QWidget* lblPathNull = nullptr;
    QWidget* pnlPath = nullptr;
    QLabel* lblPath = nullptr;
    QSizeGrip* imgResize = nullptr;
    QLabel* lblHint = nullptr;
    QWidget* pnlStar = nullptr;
    QLabel* lblStatusStart = nullptr;
    QSizeGrip* imgResizeStart = nullptr;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // A picture file dropped on the window opens as if chosen in the open dialog.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildForm();
    void BuildMenus();
    void AttachMenuPainters();
    void BuildToolbar();
    void BuildStatusBar();
    void FormCreate();
    void InitControls();
    void FormActivate();
    // The keyboard focus back on the picture area, where a screen reader
    // follows the selection; nothing else takes it back after a window closes.
    void FocusWorkArea();
    void FormResize();
    void FormClose();
    void FormKeyDown(int Key);
    void FormMouseMove();
    void AppHint(const QString& hint);
    void ReleaseWorkObjects();
    void ShowStatusPage(int page);
    // Save, Copy, Move and the Save buttons together.
    void SetSelectionActionsEnabled(bool enabled);
    // `reason`: the reader's failure text, when there is one.
    void LoadFailed(const QString& reason = {});
    void ShowSelectionSize(const QString& text);
    void ShowCursorPos(const QString& text);
    void ShowContextMenu(const QPoint& globalPos);
    // The status bar names what is being opened (a path, or the clipboard) and
    // the picture area replaces the instruction text.
    void StartOpening(const QString& name, bool fromClipboard);
    // The picture opened becomes the working one; an empty one is told as a
    // picture that does not load, with `reason` when the reader gave one.
    bool ShowOpened(SourcePicture picture, const QString& reason = {});
    // The selection just saved or copied, for Select previous bounds.
    void KeepBounds();
    // Paste is offered while the clipboard holds an image.
    void ClipboardChanged();
    // The magnifier, where shown, around this picture pixel (or as it was).
    void MagnifierAt(std::optional<QPoint> centre);
    // The JPEG file the working picture was opened from (lossless cuts).
    void NoteOpenedFile(std::optional<OpenedJpeg> opened);
    // The save of the selection as a lossless cut of that file, when the
    // switch, the selection and the unchanged file allow; else none.
    std::function<void()> LosslessJpegWrite(const std::string& file, WorkProgress& progress);
    std::optional<OpenedJpeg> OpenedJpegFile;
    // Where that file's blocks lie in the working picture, for the magnifier.
    std::optional<ShownBlockLines> OpenedJpegBlockLines() const;
    // The working picture came from the clipboard: no file is behind it.
    bool PictureFromClipboard = false;
    // The bounds last saved or copied, as the settings keep them (read once).
    std::optional<TRect> LastBounds;

    bool MainActivated = false;
    int StatusPage = spStar;
    bool CursorPosShown = false;
    bool FadedOut = false;
    QString PicturePath;
    // The file written last, with its forced extension.
    QString SavePath;
    // The loading buffer: the decoded picture, with what its file says, until
    // it becomes the working one.
    SourcePicture imgTemp;
};

} // namespace quorvel
