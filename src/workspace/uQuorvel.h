#pragma once
// The main window: menu bar, toolbar, the instruction text shown while no
// picture is loaded, the picture area and the three-page status bar.

#include <QImage>
#include <QString>
#include <QWidget>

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
class ShadowLabel;
class WindowFrame;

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

    // Handlers shared by menu items and tool buttons.
    void LanguageClick(QAction* Sender);
    void ExitClick();
    void mnInfoClick();
    void mnAboutClick();

    bool mainActivated() const { return MainActivated; }
    int statusPage() const { return StatusPage; }

    // Our own frame with the gradient caption.
    WindowFrame* Frame = nullptr;

    // Menus.
    QMenuBar* MainMenu = nullptr;
    QMenu* mnFile = nullptr;
    QAction* mnSave = nullptr;
    QAction* mnProperties = nullptr;
    QAction* mnExit = nullptr;
    QMenu* mnLanguage = nullptr;
    QAction* mnEnglish = nullptr;
    QAction* mnRussian = nullptr;
    QMenu* mnHelp = nullptr;
    QAction* mnInfo = nullptr;
    QAction* mnAbout = nullptr;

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
    QWidget* pnlRussian = nullptr;
    QWidget* pnlRussianBtn = nullptr;
    QToolButton* btnExit_R = nullptr;
    TBevel* BevelExit_R = nullptr;
    QLabel* lblSelectRect = nullptr;
    TBevel* BevelForm = nullptr;

    // Work area.
    ShadowLabel* lblInformation = nullptr;
    QWidget* pnlWorkingPanel = nullptr;
    QScrollArea* ScrollBox = nullptr;
    QLabel* Image = nullptr;

    // Status bar.
    QWidget* pnlStatusBar = nullptr;
    QStackedWidget* _nbStatusBar = nullptr;
    QWidget* pnlInfo = nullptr;
    QLabel* lblCursorPos = nullptr;
    TBevel* BevelStatusBar = nullptr;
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
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildForm();
    void BuildMenus();
    void BuildToolbar();
    void BuildStatusBar();
    void FormCreate();
    void InitControls();
    void FormActivate();
    void FormClose();
    void FormKeyDown(int Key);
    void AppHint(const QString& hint);
    void ReleaseWorkObjects();

    bool MainActivated = false;
    int StatusPage = spStar;
    bool CursorPosShown = false;
    QString PicturePath;
    QImage imgTemp; // the loading buffer; never shown
};

} // namespace quorvel
