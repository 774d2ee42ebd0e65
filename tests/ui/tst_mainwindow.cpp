// The main window in its no-picture state, its language switch and its hints.

#include "platform/Environment.h"
#include "platform/ShadowLabel.h"
#include "settings/IniFile.h"
#include "texts/MainWindowTexts.h"
#include "texts/ZarnLanguage.h"
#include "ui/ZarnBitBtn.h"
#include "ui/ZarnMessages.h"
#include "util/ProcessValues.h"
#include "workspace/uQuorvel.h"

#include "UiTestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusTipEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <filesystem>
#include <memory>

using namespace quorvel;

namespace {

// Looks up one catalogue row in the given language, 0 for English and 1 for Russian as these tests
// use them; the view is converted with its explicit size, so the text needs no terminating NUL.
QString Row(const t_RPL& row, int language) {
    const std::string_view text = row.text[language];
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Every text a user can see in the window right now, menus included.
QStringList VisibleTexts(TfrmQuorvel* window) {
    // Labels and buttons count only when visible and non-empty, so the hidden toolbar page of the
    // other language stays out, while menu items count though no menu is open, separators
    // excepted. The order follows the window's children and the bar's actions, which lets
    // languageSwitchChangesEveryText compare the whole English list after switching back.
    QStringList texts;
    if (!window->windowTitle().isEmpty()) texts << window->windowTitle();
    for (QLabel* label : window->findChildren<QLabel*>())
        if (label->isVisible() && !label->text().isEmpty()) texts << label->text();
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
        if (button->isVisible() && !button->text().isEmpty()) texts << button->text();
    // Only the main bar is walked; Help sits in the corner bar, so its texts are not collected
    // here.
    for (QAction* top : window->MainMenu->actions()) {
        texts << top->text();
        if (QMenu* menu = top->menu())
            for (QAction* item : menu->actions())
                if (!item->isSeparator()) texts << item->text();
    }
    return texts;
}

} // namespace

// Every slot points the program at one settings file inside a temporary directory; init deletes
// that file and sets English before each slot, so slots see neither each other's language nor each
// other's saved settings.
class TestMainWindow : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object, so the settings path built from it stays valid for every
    // slot.
    QTemporaryDir dir_;
    std::string ini_;

    // WA_DeleteOnClose is turned off so only the unique_ptr frees the window. Activation is
    // awaited because the caption is set on first activation; a window that never activates yields
    // nullptr, which the caller's QVERIFY turns into a failure.
    std::unique_ptr<TfrmQuorvel> OpenWindow() {
        auto window = std::make_unique<TfrmQuorvel>();
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->show();
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get())) return nullptr;
        return window;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        // SettingsFileName and ProgramName are globals the window reads, so they are set once
        // before any window is built.
        ini_ = (std::filesystem::path(dir_.path().toStdString()) / "quorvel.ini").string();
        SettingsFileName = ini_;
        ProgramName = "Quorvel";
    }

    void init() {
        // std::filesystem::remove returns false rather than throwing when the file is absent, so a
        // slot that wrote nothing is fine; sameLanguageWritesNothing relies on starting without
        // the file.
        std::filesystem::remove(ini_);
        LanguageIndex = 0;
    }

    void noPictureState() {
        auto window = OpenWindow();
        QVERIFY(window);

        QVERIFY(window->lblInformation->isVisible());
        QCOMPARE(window->lblInformation->text(), Row(sPleaseSelectSourceGraphicsFile, 0));
        QVERIFY(window->lblInformation->wordWrap());
        QCOMPARE(window->lblInformation->font().pixelSize(), 64);
        QVERIFY(!window->pnlWorkingPanel->isVisible());

        // With no picture the status bar shows its spStar page; a hint switches it to spHint.
        QCOMPARE(window->_nbStatusBar->currentIndex(), int(TfrmQuorvel::spStar));
        QCOMPARE(window->lblStatusStart->text(), Row(sFileNotLoaded, 0));
        QVERIFY(window->lblStatusStart->isVisible());
        QCOMPARE(window->lblCursorPos->text(), Row(sUnknown, 0));
        QVERIFY(window->lblSelectRect->text().isEmpty());

        // Usable: Exit and the other language; the language in force is not.
        QVERIFY(window->mnExit->isEnabled());
        // The item of the language in force is disabled, so with LanguageIndex 0 English is off
        // and Russian on.
        QVERIFY(!window->mnEnglish->isEnabled());
        QVERIFY(window->mnRussian->isEnabled());
        QCOMPARE(window->mnExit->shortcut(), QKeySequence(Qt::ALT | Qt::Key_F4));
        // Page 0 of _Notebook holds the English toolbar, so only btnExit_E is visible; btnExit_R
        // sits on the hidden page.
        QCOMPARE(window->_Notebook->currentIndex(), 0);
        QVERIFY(window->btnExit_E->isVisible());
        QVERIFY(!window->btnExit_R->isVisible());

        // Save is disabled and looks it: its caption greyed as the style greys
        // any disabled text, not left in its blue.
        QVERIFY(!window->btnSave_E->isEnabled());
        // The Active caption colour stays blue while the Disabled one equals the application's
        // disabled text colour; the last check fails if that colour is itself blue, so the greying
        // must be visible.
        const QPalette save = window->btnSave_E->palette();
        QCOMPARE(save.color(QPalette::Active, QPalette::ButtonText), QColor(Qt::blue));
        QCOMPARE(save.color(QPalette::Disabled, QPalette::ButtonText),
                 QApplication::palette().color(QPalette::Disabled, QPalette::ButtonText));
        QVERIFY(save.color(QPalette::Disabled, QPalette::ButtonText) != QColor(Qt::blue));
    }

    // The toolbar's size text is never cut: 125 wide, wider when a size needs it.
    void selectionSizeFitsItsText() {
        auto window = OpenWindow();
        QVERIFY(window);
        // Widths from one well under 125 pixels to one that needs more; each text ends in a blank,
        // but the measure uses the trimmed text.
        for (const QString& text : {QStringLiteral("100 x 50 "), QStringLiteral("10000 x 8000 "),
                                    QStringLiteral("200000 x 200000 ")}) {
            window->lblSelectRect->setText(text);
            // Activating the layout places the toolbar at once, so the label's width is current
            // without running the event loop.
            window->pnlToolbar->layout()->activate();
            QLabel* label = window->lblSelectRect;
            QVERIFY(label->width() >= 125);
            QVERIFY2(label->contentsRect().width() >=
                         label->fontMetrics().horizontalAdvance(text.trimmed()),
                     qPrintable(text));
        }
        // Going back to the short text must shrink the label to exactly 125 again, so its width
        // follows the text both ways.
        window->lblSelectRect->setText(QStringLiteral("100 x 50 "));
        window->pnlToolbar->layout()->activate();
        QCOMPARE(window->lblSelectRect->width(), 125);
    }

    // The instruction text shown without a picture keeps clear of the window's
    // borders in both languages at the window's first size.
    void instructionTextInsideTheWindow() {
        for (int language : {0, 1}) {
            // Set before the window is built, so it opens directly in that language instead of
            // through a switch.
            LanguageIndex = std::uint8_t(language);
            auto window = OpenWindow();
            QVERIFY(window);
            const QImage shot = window->lblInformation->grab().toImage();
            // The top-left pixel is taken as background; the three outermost columns on each side
            // must match it on every row, so no glyph comes within three pixels of either border.
            const QRgb background = shot.pixel(0, 0);
            for (int x : {0, 1, 2, shot.width() - 3, shot.width() - 2, shot.width() - 1})
                for (int y = 0; y < shot.height(); ++y)
                    QVERIFY2(shot.pixel(x, y) == background,
                             qPrintable(QStringLiteral("language %1: text at %2,%3")
                                            .arg(language)
                                            .arg(x)
                                            .arg(y)));
        }
        LanguageIndex = 0;
    }

    void sizeAndPlace() {
        // BorderAllowance is read when a window is built; zero makes the sizes below exact.
        BorderAllowance = 0;
        auto window = OpenWindow();
        QVERIFY(window);
        QCOMPARE(window->minimumSize(), QSize(424, 151));
        QCOMPARE(window->size(), QSize(666, 444));
        const QRect area = window->screen()->availableGeometry();
        // Centred in the available area with integer halves: for an area of 1920 x 1040 at 0,0 the
        // window sits at (1920 - 666) / 2 = 627 and (1040 - 444) / 2 = 298.
        QCOMPARE(window->x(), area.left() + (area.width() - 666) / 2);
        QCOMPARE(window->y(), area.top() + (area.height() - 444) / 2);
        // A resize below the minimum is clamped up to 424 x 151.
        window->resize(100, 50);
        QCOMPARE(window->size(), QSize(424, 151));

        // An allowance of 6 is added to both sides of the first size, 666 + 6 = 672 and 444 + 6 =
        // 450; it is reset right after construction so no later window gets it.
        BorderAllowance = 6;
        TfrmQuorvel wider;
        BorderAllowance = 0;
        QCOMPARE(wider.size(), QSize(672, 450));
    }

    void captionAndApplicationName() {
        // Set to another name first, so the check proves that constructing the window sets the
        // name, from ProgramName.
        QCoreApplication::setApplicationName(QStringLiteral("something else"));
        TfrmQuorvel window;
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Quorvel"));
        // The caption text comes with the first activation.
        QVERIFY(window.windowTitle().isEmpty());
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // mainActivated reports that the first-activation work, caption included, has run.
        QVERIFY(window.mainActivated());
        QCOMPARE(window.windowTitle(), Row(sAppTitle, 0));
    }

    void languageSwitchChangesEveryText() {
        auto window = OpenWindow();
        QVERIFY(window);
        // Snapshot taken in English before any switch.
        const QStringList english = VisibleTexts(window.get());

        // Switching stores the language in the Parameters section at once; -1 as default tells a
        // missing key from a stored 0.
        window->mnRussian->trigger();
        QCOMPARE(int(LanguageIndex), 1);
        QCOMPARE(IniFile(ini_).ReadInteger("Parameters", "Language", -1), 1);

        const QStringList russian = VisibleTexts(window.get());
        // No Russian text may equal any English one, so every visible text, menu items included,
        // must have changed.
        for (const QString& text : russian)
            QVERIFY2(!english.contains(text), qPrintable(QStringLiteral("still shown: ") + text));

        // The texts themselves, as the catalogue gives them.
        QCOMPARE(window->windowTitle(), Row(sAppTitle, 1));
        QCOMPARE(window->mnFile->title(), Row(sMenuFile, 1));
        QCOMPARE(window->mnExit->text(), Row(sExit, 1));
        QCOMPARE(window->mnSave->text(), QStringLiteral("Сохранить..."));
        QCOMPARE(window->mnProperties->text(), QStringLiteral("Свойства..."));
        QCOMPARE(window->mnLanguage->title(), Row(sLanguage, 1));
        QCOMPARE(window->mnEnglish->text(), Row(sLanguageEnglish, 1));
        QCOMPARE(window->mnRussian->text(), Row(sLanguageRussian, 1));
        QCOMPARE(window->lblInformation->text(), Row(sPleaseSelectSourceGraphicsFile, 1));
        QCOMPARE(window->lblStatusStart->text(), Row(sFileNotLoaded, 1));
        QCOMPARE(window->lblCursorPos->text(), Row(sUnknown, 1));
        QCOMPARE(window->_Notebook->currentIndex(), 1);
        QCOMPARE(window->btnExit_R->text(), Row(sExit, 1));
        QVERIFY(window->mnEnglish->isEnabled());
        QVERIFY(!window->mnRussian->isEnabled());

        // Back in English the whole list, order included, must match the snapshot, so the switch
        // is fully reversible.
        window->mnEnglish->trigger();
        QCOMPARE(int(LanguageIndex), 0);
        QCOMPARE(IniFile(ini_).ReadInteger("Parameters", "Language", -1), 0);
        QCOMPARE(VisibleTexts(window.get()), english);
        QCOMPARE(window->mnExit->text(), Row(sExit, 0));
        QCOMPARE(window->mnSave->text(), QStringLiteral("Save..."));
        QCOMPARE(window->mnProperties->text(), QStringLiteral("Properties..."));
    }

    // A settings file that cannot be written: the switch is still made whole
    // (every text, both items usable), and the failure leaves the handler.
    void languageSwitchWithAnUnwritableSettingsFile() {
        auto window = OpenWindow();
        QVERIFY(window);
        // Under /proc no directory or file can be created, so storing the settings there throws
        // even for root.
        SettingsFileName = "/proc/quorvel-settings/quorvel.ini"; // root writes anywhere but here
        bool failed = false;
        // The exception is caught here, so LanguageClick must pass it on to its caller rather than
        // swallow it.
        try {
            window->LanguageClick(window->mnRussian);
        } catch (const std::exception&) {
            failed = true;
        }
        // Restored before the checks: a failing QVERIFY returns at once, and the bad path would
        // otherwise reach later slots.
        SettingsFileName = ini_;
        QVERIFY(failed);
        // Language and texts are switched before the save fails, so the window is wholly Russian
        // though nothing was stored.
        QCOMPARE(int(LanguageIndex), 1);
        QCOMPARE(window->windowTitle(), Row(sAppTitle, 1));
        QCOMPARE(window->mnFile->title(), Row(sMenuFile, 1));
        QVERIFY(window->mnEnglish->isEnabled());
        QVERIFY(!window->mnRussian->isEnabled());
        // And back, now that the file can be written again.
        window->LanguageClick(window->mnEnglish);
        // With the path writable again, the switch back succeeds and stores 0.
        QCOMPARE(int(LanguageIndex), 0);
        QCOMPARE(window->windowTitle(), Row(sAppTitle, 0));
        QCOMPARE(IniFile(ini_).ReadInteger("Parameters", "Language", -1), 0);
    }

    void sameLanguageWritesNothing() {
        auto window = OpenWindow();
        QVERIFY(window);
        // A click on the language already in force; init removed the file, so its absence
        // afterwards shows nothing was written.
        window->LanguageClick(window->mnEnglish);
        QVERIFY(!std::filesystem::exists(ini_));
        QCOMPARE(int(LanguageIndex), 0);
    }

    void toolbarPagesKeepTheirLanguage() {
        // Set before construction; the window is never shown, so only what the constructor builds
        // is checked.
        LanguageIndex = 1;
        TfrmQuorvel window;
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        // Each toolbar page carries its own language's captions whatever language is in force;
        // only the page shown follows LanguageIndex.
        QCOMPARE(window.btnExit_E->text(), Row(sExit, 0));
        QCOMPARE(window.btnExit_R->text(), Row(sExit, 1));
        QCOMPARE(window._Notebook->currentIndex(), 1);
    }

    void longHintsGoToTheStatusBar() {
        auto window = OpenWindow();
        QVERIFY(window);
        // A status-tip event sent to the window itself switches the status bar to its hint page,
        // carrying the text.
        QStatusTipEvent tip(QStringLiteral("close the program"));
        QApplication::sendEvent(window.get(), &tip);
        QCOMPARE(window->_nbStatusBar->currentIndex(), int(TfrmQuorvel::spHint));
        QCOMPARE(window->lblHint->text(), QStringLiteral("close the program"));
        // An empty tip ends the hint and brings back the spStar page.
        QStatusTipEvent none{QString()};
        QApplication::sendEvent(window.get(), &none);
        QCOMPARE(window->_nbStatusBar->currentIndex(), int(TfrmQuorvel::spStar));

        // A menu item's description shows while the pointer rests on it.
        window->MainMenu->setActiveAction(window->mnFile->menuAction());
        // Making File the bar's active action opens it; highlighting Exit then makes Qt send its
        // status tip, which arrives later, hence QTRY_COMPARE.
        QVERIFY(QTest::qWaitForWindowExposed(window->mnFile));
        window->mnFile->setActiveAction(window->mnExit);
        QTRY_COMPARE(window->_nbStatusBar->currentIndex(), int(TfrmQuorvel::spHint));
        QCOMPARE(window->lblHint->text(), Row(sExitDescr, 0));
        // Closed so the popup does not outlive this slot's window.
        window->mnFile->close();

        // A hint in hint form has no long part: tooltip only.
        QCOMPARE(window->btnExit_E->statusTip(), QString());
        // Exit's button hint lives only in its tooltip, while the Exit menu item keeps the long
        // description as its status tip.
        QCOMPARE(window->btnExit_E->toolTip(),
                 QStringLiteral(" click here to close the program and “Exit” "));
        QCOMPARE(window->mnExit->statusTip(), Row(sExitDescr, 0));
        // Nothing to save or describe without a picture.
        QVERIFY(!window->mnSave->isEnabled());
        QVERIFY(!window->mnProperties->isEnabled());
        QCOMPARE(window->mnSave->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
        // Alt+Enter is the primary key and Alt+Return an extra one, so both Enter keys work; the
        // native text names the primary one.
        QCOMPARE(window->mnProperties->shortcut(), QKeySequence(Qt::ALT | Qt::Key_Enter));
        QVERIFY(window->mnProperties->shortcuts().contains(QKeySequence(Qt::ALT | Qt::Key_Return)));
        QCOMPARE(window->mnProperties->shortcut().toString(QKeySequence::NativeText),
                 QString("Alt+Enter"));
        QCOMPARE(window->mnSave->statusTip(), Row(sSaveSelectedAreaDescr, 0));
        QCOMPARE(window->mnProperties->statusTip(), Row(sDisplayFilePropertiesDescr, 0));
    }

    void exitClosesAndFreesTheWindow() {
        // WA_DeleteOnClose is left as the window sets it, so closing deletes it; the QPointer
        // turns null once the deferred delete is done.
        QPointer<TfrmQuorvel> window = new TfrmQuorvel();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.data()));
        window->btnExit_E->click();
        QVERIFY(!window->isVisible());
        // deleteLater only posts a DeferredDelete event; sending posted events of that type
        // performs the delete without a full event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(window.isNull());

        window = new TfrmQuorvel();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.data()));
        window->mnExit->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(window.isNull());

        // Alt+F4 is File > Exit's key, and only its.
        window = new TfrmQuorvel();
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.data()));
        int exits = 0;
        QObject::connect(window->mnExit, &QAction::triggered, [&exits] { ++exits; });
        // Two actions sharing Alt+F4 would make the key ambiguous and trigger neither, so exactly
        // one trigger shows Exit holds it alone; the window is then deleted as above.
        QTest::keyClick(window.data(), Qt::Key_F4, Qt::AltModifier);
        QCOMPARE(exits, 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(window.isNull());
    }

    // One row per language; the Russian About caption has a no-break space after its first word.
    void helpMenu_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("help");
        QTest::addColumn<QString>("info");
        QTest::addColumn<QString>("about");
        QTest::newRow("English") << 0 << "Help"
                                 << "Information" << QStringLiteral("About “Quorvel”...");
        QTest::newRow("Russian") << 1 << "Помощь"
                                 << "Информация" << QStringLiteral("О\u00A0“Quorvel”...");
    }
    // At the bar's right end; About calls the about window, Information the
    // selection instructions.
    void helpMenu() {
        QFETCH(int, language);
        QFETCH(QString, help);
        QFETCH(QString, info);
        QFETCH(QString, about);
        auto window = OpenWindow();
        QVERIFY(window);
        // English is the start language, so only Russian needs a switch.
        if (language == 1) window->mnRussian->trigger();
        QCOMPARE(window->mnHelp->title(), help);
        QCOMPARE(window->mnInfo->text(), info);
        QCOMPARE(window->mnAbout->text(), about);
        QCOMPARE(window->mnAbout->statusTip(), Row(sMenuAboutDescr, language));
        QCOMPARE(window->mnInfo->statusTip(), Row(sMenuInformationDescr, language));

        // Help lives in a second QMenuBar set as the main bar's top-right corner widget, not among
        // the main bar's own actions.
        auto* corner = qobject_cast<QMenuBar*>(window->MainMenu->cornerWidget(Qt::TopRightCorner));
        QVERIFY(corner);
        QVERIFY(corner->actions().contains(window->mnHelp->menuAction()));
        QVERIFY(!window->MainMenu->actions().contains(window->mnHelp->menuAction()));

        int abouts = 0;
        // AboutProc is the hook the window calls for About; a counter stands in for it and is
        // cleared afterwards so later slots see none.
        AboutProc = [&abouts] { ++abouts; };
        window->mnAbout->trigger();
        QCOMPARE(abouts, 1);
        AboutProc = nullptr;

        QString shown;
        // Registered before the trigger because the message window runs modally and the trigger
        // returns only once it closes; rejecting it ends that modal loop.
        uitest::AtNextModal<TfrmZarnMsg>([&shown](TfrmZarnMsg* form) {
            shown = form->lblTitle->text();
            form->reject();
        });
        window->mnInfo->trigger();
        QString expected = Row(sSelectionInstructions, language);
        // The catalogue breaks lines with carriage returns, the message label shows line feeds.
        expected.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        QCOMPARE(shown, expected);
    }

    // Escape asks first and closes only on yes; F1 shows the about window.
    void escapeAsksAndF1ShowsAbout() {
        // Set before the window exists, since F1 reaches About through this hook.
        int abouts = 0;
        AboutProc = [&abouts] { ++abouts; };
        QPointer<TfrmQuorvel> window = new TfrmQuorvel();
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.data()));

        QTest::keyClick(window.data(), Qt::Key_F1);
        QCOMPARE(abouts, 1);

        // Answered no first, then yes; after no the window must still be up and is reactivated so
        // the next Escape reaches it. btnOk answers yes, btnClose no.
        for (const bool yes : {false, true}) {
            bool asked = false;
            uitest::AtNextModal<TfrmZarnMsg>([&asked, yes](TfrmZarnMsg* form) {
                asked = form->lblTitle->text().startsWith(QStringLiteral("Are you sure"));
                QTest::mouseClick(yes ? form->btnOk : form->btnClose, Qt::LeftButton);
            });
            QTest::keyClick(window.data(), Qt::Key_Escape);
            QVERIFY(asked);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // The window is deleted exactly when the answer was yes.
            QCOMPARE(window.isNull(), yes);
            if (!yes) {
                QVERIFY(window->isVisible());
                window->activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(window.data()));
            }
        }
        AboutProc = nullptr;
    }
};

// QTEST_MAIN builds the QApplication and runs the private slots in order, calling init before each
// test slot.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
