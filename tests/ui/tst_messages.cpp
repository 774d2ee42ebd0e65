// The message window: buttons, result, icon, title look and sound of every
// kind, its size and place, and the exit confirmation.

#include "UiTestSupport.h"
#include "platform/Environment.h"
#include "platform/GradientCaption.h"
#include "platform/ProgramLook.h"
#include "platform/WindowFrame.h"
#include "texts/ZarnLanguage.h"
#include "ui/ZarnBitBtn.h"
#include "ui/ZarnCursor.h"
#include "ui/ZarnMessages.h"
#include "util/ProcessValues.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace quorvel;

namespace {

using uitest::Shoot;

// Runs `inspect` on the message window once it is up, inside its modal loop.
void WhenShown(const std::function<void(TfrmZarnMsg*)>& inspect) {
    // The hook is set before the ShowMsg or ConfirmExit call it watches, since that call returns
    // only once the modal window closes; every inspect in this file therefore ends by clicking,
    // pressing a key, closing or rejecting.
    uitest::AtNextModal<TfrmZarnMsg>(inspect, true);
}

// The kinds with a Yes button beside the second one, as kinds_data lists them: 2, 3, 4, 6 and the
// unknown 8, which kind > 7 covers.
bool Kinds2Buttons(int kind) {
    return kind == 2 || kind == 3 || kind == 4 || kind == 6 || kind > 7;
}

// Compares pixel contents through QImage, so two pixmaps made separately from the same icon are
// equal.
bool SameImage(const QPixmap& a, const QPixmap& b) {
    return a.toImage() == b.toImage();
}

// The 32x32 pixmap of the application style's standard icon, the form in which the message's icon
// is compared.
QPixmap Stock(QStyle::StandardPixmap which) {
    return QApplication::style()->standardIcon(which).pixmap(32, 32);
}

} // namespace

class MessagesTest : public QObject {
    Q_OBJECT
private slots:
    // Set once before any test: the program name, the look and the cursor table the message window
    // uses.
    void initTestCase() {
        ProgramName = "Quorvel";
        ApplyProgramLook(*qApp);
        CursorTable::instance().install();
    }
    // Several tests switch to Russian; resetting here starts each test in the first language even
    // when an earlier one failed before restoring it.
    void init() { LanguageIndex = 0; }

    // One row per kind: whether Yes shows, the second button's caption, the expected standard
    // icon, the title colour and weight, and the sound recorded for it; kind 8 gets no icon and an
    // empty sound.
    void kinds_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("okShown");
        QTest::addColumn<QString>("closeText");
        QTest::addColumn<int>("icon"); // QStyle::StandardPixmap, -1 none
        QTest::addColumn<QColor>("titleColor");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<QString>("sound");
        const QColor blue(Qt::blue);
        QTest::newRow("0 information")
            << 0 << false << "Close" << int(QStyle::SP_MessageBoxInformation) << blue << false
            << "system:2";
        QTest::newRow("1 error") << 1 << false << "Close" << int(QStyle::SP_MessageBoxCritical)
                                 << blue << false << "system:2";
        QTest::newRow("2 warning query")
            << 2 << true << "Cancel" << int(QStyle::SP_MessageBoxWarning) << blue << false
            << "system:1";
        QTest::newRow("3 question") << 3 << true << "No" << int(QStyle::SP_MessageBoxQuestion)
                                    << blue << false << "system:1";
        QTest::newRow("4 exit") << 4 << true << "Cancel" << int(QStyle::SP_MessageBoxQuestion)
                                << QColor(0x80, 0, 0x80) << true << "wave:ZarnIncorrec";
        QTest::newRow("5 alert") << 5 << false << "Close" << int(QStyle::SP_MessageBoxWarning)
                                 << QColor(Qt::red) << true << "system:1";
        QTest::newRow("6 emphasised question")
            << 6 << true << "No" << int(QStyle::SP_MessageBoxQuestion) << QColor(Qt::magenta)
            << true << "system:1";
        QTest::newRow("7 emphasised notice")
            << 7 << false << "Close" << int(QStyle::SP_MessageBoxWarning) << QColor(Qt::magenta)
            << true << "system:1";
        QTest::newRow("8 unknown") << 8 << true << "Cancel" << -1 << blue << false << "";
    }
    // Each kind runs twice, once answered with Yes (ShowMsg gives true) and once with the second
    // button (false); kinds without Yes run only the second pass. The sound is checked after each
    // call returns.
    void kinds() {
        QFETCH(int, kind);
        QFETCH(bool, okShown);
        QFETCH(QString, closeText);
        QFETCH(int, icon);
        QFETCH(QColor, titleColor);
        QFETCH(bool, bold);
        QFETCH(QString, sound);
        for (bool pressOk : {true, false}) {
            if (pressOk && !okShown) continue;
            WhenShown([&](TfrmZarnMsg* f) {
                QCOMPARE(f->btnOk->isVisible(), okShown);
                if (okShown) QCOMPARE(f->btnOk->text(), QStringLiteral("Yes"));
                QCOMPARE(f->btnClose->text(), closeText);
                QCOMPARE(f->lblTitle->text(), QStringLiteral("Text"));
                if (icon < 0)
                    QVERIFY(f->imgIcon->pixmap().isNull());
                else
                    QVERIFY(SameImage(f->imgIcon->pixmap(), Stock(QStyle::StandardPixmap(icon))));
                QCOMPARE(f->lblTitle->palette().color(QPalette::WindowText), titleColor);
                QCOMPARE(f->lblTitle->font().bold(), bold);
                // Bold titles are 24 points for the alert kind 5 and 14 for the other bold kinds.
                if (bold) QCOMPARE(f->lblTitle->font().pointSize(), kind == 5 ? 24 : 14);
                // 218 by 114 is the smallest the window gets, the size a one-word text produces in
                // growsWithTheText.
                QVERIFY(f->width() >= 218 && f->height() >= 114);
                // The buttons sit in the bottom-right corner.
                const QRect panel = f->pnlGeneralPanel->rect();
                QCOMPARE(f->pnlButton->geometry().bottomRight(), panel.bottomRight());
                QTest::mouseClick(pressOk ? f->btnOk : f->btnClose, Qt::LeftButton);
            });
            QCOMPARE(ShowMsg(QStringLiteral("Text"), kind), pressOk);
            QCOMPARE(LastMessageSound(), sound);
        }
    }

    void escapeGivesFalse() {
        // Escape and closing the window both answer like the second button: false.
        WhenShown([](TfrmZarnMsg* f) { QTest::keyClick(f, Qt::Key_Escape); });
        QCOMPARE(ShowMsg(QStringLiteral("Text"), 3), false);
        WhenShown([](TfrmZarnMsg* f) { f->close(); });
        QCOMPARE(ShowMsg(QStringLiteral("Text"), 2), false);
    }

    void f1CallsTheAboutWindow() {
        int calls = 0;
        // AboutProc is reset right after the call so that no later test calls it or reaches the
        // captured local.
        AboutProc = [&calls] { ++calls; };
        WhenShown([](TfrmZarnMsg* f) {
            QTest::keyClick(f, Qt::Key_F1);
            // F1 leaves the message open, so it still has to be rejected for ShowMsg to return.
            f->reject();
        });
        ShowMsg(QStringLiteral("Text"), 0);
        AboutProc = nullptr;
        QCOMPARE(calls, 1);
    }

    void russianButtons() {
        // Only the captions change with the language; init sets it back before the next test.
        LanguageIndex = 1;
        WhenShown([](TfrmZarnMsg* f) {
            QCOMPARE(f->btnOk->text(), QStringLiteral("Да"));
            QCOMPARE(f->btnClose->text(), QStringLiteral("Нет"));
            f->reject();
        });
        ShowMsg(QStringLiteral("Текст"), 3);
    }

    void confirmExit() {
        const OwnerPlacement owner{0, 0, 0, 0};
        WhenShown([](TfrmZarnMsg* f) {
            // The exit question is two lines; its second starts with blanks and a tab that line it
            // up under the first.
            QCOMPARE(f->lblTitle->text().count(QLatin1Char('\n')), 1);
            QVERIFY(f->lblTitle->text().startsWith(QStringLiteral(
                "Are you sure do you want to close this application\n\t     and Exit")));
            QCOMPARE(f->btnOk->text(), QStringLiteral("Yes"));
            QCOMPARE(f->btnClose->text(), QStringLiteral("Cancel"));
            QCOMPARE(f->lblTitle->palette().color(QPalette::WindowText), QColor(0x80, 0, 0x80));
            QVERIFY(f->lblTitle->font().bold());
            // The exit question's system menu ends with the About entry.
            QCOMPARE(SystemMenuEntries(f).last(), QStringLiteral("&About..."));
            QTest::mouseClick(f->btnOk, Qt::LeftButton);
        });
        QVERIFY(ConfirmExit(owner));
        QCOMPARE(LastMessageSound(), QStringLiteral("wave:ZarnIncorrec"));
        WhenShown([](TfrmZarnMsg* f) { QTest::mouseClick(f->btnClose, Qt::LeftButton); });
        QVERIFY(!ConfirmExit(owner));
    }

    // OwnerPlacement is filled as left, top, height, width: 500 pairs with the vertical centring
    // and 700 with the horizontal. Worked: a 218-pixel wide window over this owner starts at 100 +
    // (700 - 218) / 2 = 341.
    void placement() {
        const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
        QRect seen;
        // Over a large owner: centred over it.
        const OwnerPlacement big{100, 50, 500, 700};
        WhenShown([&seen](TfrmZarnMsg* f) {
            seen = f->geometry();
            f->reject();
        });
        ShowMsgAt(big, QStringLiteral("Over the owner"), 0);
        QCOMPARE(seen.left(), 100 + (700 - seen.width()) / 2);
        QCOMPARE(seen.top(), 50 + (500 - seen.height()) / 2);
        // A small owner, and no owner at all: centred on the work area.
        for (const OwnerPlacement& owner :
             {OwnerPlacement{100, 50, 60, 60}, OwnerPlacement{100, 50, 0, 900}}) {
            WhenShown([&seen](TfrmZarnMsg* f) {
                seen = f->geometry();
                f->reject();
            });
            ShowMsgAt(owner, QStringLiteral("On the work area"), 1);
            // A 60x60 owner is smaller than the 218x114 smallest window, and the other has zero
            // height; both are placed as if there were no owner.
            QCOMPARE(seen.left(), work.left() + (work.width() - seen.width()) / 2);
            QCOMPARE(seen.top(), work.top() + (work.height() - seen.height()) / 2);
        }
    }

    // A one-word text gives the smallest window, 218x114; 60 "x" widen it past 400 on one line
    // that stays inside the panel; six lines make it taller.
    void growsWithTheText() {
        int shortWidth = 0, longWidth = 0, tallHeight = 0, shortHeight = 0;
        WhenShown([&](TfrmZarnMsg* f) {
            shortWidth = f->width();
            shortHeight = f->height();
            f->reject();
        });
        ShowMsg(QStringLiteral("Word"), 1);
        WhenShown([&](TfrmZarnMsg* f) {
            longWidth = f->width();
            QVERIFY(f->lblTitle->geometry().right() < f->pnlGeneralPanel->width());
            f->reject();
        });
        ShowMsg(QString(60, QLatin1Char('x')), 1); // fits the work area: one line
        WhenShown([&](TfrmZarnMsg* f) {
            tallHeight = f->height();
            f->reject();
        });
        ShowMsg(QStringLiteral("1\n2\n3\n4\n5\n6"), 1);
        QCOMPARE(shortWidth, 218);
        QCOMPARE(shortHeight, 114);
        QVERIFY(longWidth > 400);
        QVERIFY(tallHeight > 114);
    }

    // The save dialog's two questions start where a stray Return does no harm.
    void questionsAnsweredFromTheKeyboard_data() {
        // keys picks the button that starts with the focus: StartOnYes for the create question,
        // StartOnSecond for the replace question, so a bare Return there answers false.
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("keys"); // MsgKeys
        QTest::addColumn<QList<int>>("typed");
        QTest::addColumn<bool>("result");
        using K = QList<int>;
        const int yes = int(MsgKeys::StartOnYes), second = int(MsgKeys::StartOnSecond);
        // Starting on Yes, Return, Enter and Space answer true; Tab or Right first moves to the
        // second button, so the answer is false.
        QTest::newRow("create: Return") << 3 << yes << K{Qt::Key_Return} << true;
        QTest::newRow("create: Enter") << 3 << yes << K{Qt::Key_Enter} << true;
        QTest::newRow("create: Space") << 3 << yes << K{Qt::Key_Space} << true;
        QTest::newRow("create: Tab, Return") << 3 << yes << K{Qt::Key_Tab, Qt::Key_Return} << false;
        QTest::newRow("create: Right, Space")
            << 3 << yes << K{Qt::Key_Right, Qt::Key_Space} << false;
        QTest::newRow("create: Escape") << 3 << yes << K{Qt::Key_Escape} << false;
        // Starting on the second button, Left or Tab moves to Yes; Up then Down lands back on the
        // second button.
        QTest::newRow("replace: Return") << 2 << second << K{Qt::Key_Return} << false;
        QTest::newRow("replace: Left, Return")
            << 2 << second << K{Qt::Key_Left, Qt::Key_Return} << true;
        QTest::newRow("replace: Tab, Return")
            << 2 << second << K{Qt::Key_Tab, Qt::Key_Return} << true;
        QTest::newRow("replace: Up, Down, Return")
            << 2 << second << K{Qt::Key_Up, Qt::Key_Down, Qt::Key_Return} << false;
        QTest::newRow("replace: Escape") << 2 << second << K{Qt::Key_Escape} << false;
    }
    void questionsAnsweredFromTheKeyboard() {
        QFETCH(int, kind);
        QFETCH(int, keys);
        QFETCH(QList<int>, typed);
        QFETCH(bool, result);
        bool answered = false;
        WhenShown([&](TfrmZarnMsg* f) {
            // Both buttons accept focus from Tab and from clicks.
            QCOMPARE(f->btnOk->focusPolicy(), Qt::StrongFocus);
            QCOMPARE(f->btnClose->focusPolicy(), Qt::StrongFocus);
            // Focus may settle only after the window shows, so the check retries until some widget
            // holds it.
            QTRY_VERIFY(f->focusWidget() != nullptr);
            QCOMPARE(f->focusWidget(), kind == 3 ? static_cast<QWidget*>(f->btnOk) : f->btnClose);
            for (int key : typed) {
                // With no focus widget the key goes to the window itself, so it is still
                // delivered.
                QWidget* to = f->focusWidget() ? f->focusWidget() : static_cast<QWidget*>(f);
                QTest::keyClick(to, Qt::Key(key));
                // Stop at the key that closes the window; the rest would reach a hidden window.
                if (!f->isVisible()) break;
            }
            answered = !f->isVisible();
            // A row whose keys leave the window open is rejected here so ShowMsgAt returns, and
            // answered stays false so the row fails.
            if (!answered) f->reject();
        });
        QCOMPARE(ShowMsgAt(OwnerPlacement{}, QStringLiteral("cut.png"), kind, false, MsgKeys(keys)),
                 result);
        QVERIFY(answered);
    }

    // Every other message is answered from the keyboard too: its default answer
    // (Yes, or Close when it is the only button) has the focus, so that a screen
    // reader tells what Return gives; Tab and the arrows move between two buttons.
    void everyMessageFocusesItsDefaultAnswer_data() {
        // Kinds 0 to 7: on one-button kinds Return gives false, and Tab, Right, Space still land
        // on Close; on two-button kinds Return gives true, Tab or Right moves to the second
        // button, and Tab then Left returns to Yes.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QList<int>>("typed");
        QTest::addColumn<bool>("result");
        using K = QList<int>;
        for (int kind = 0; kind < 8; ++kind) {
            const QByteArray k = QByteArray::number(kind);
            QTest::newRow("kind " + k + ": Return")
                << kind << K{Qt::Key_Return} << Kinds2Buttons(kind);
            if (!Kinds2Buttons(kind)) {
                QTest::newRow("kind " + k + ": Tab, Right, Space")
                    << kind << K{Qt::Key_Tab, Qt::Key_Right, Qt::Key_Space} << false;
                continue;
            }
            QTest::newRow("kind " + k + ": Tab, Return")
                << kind << K{Qt::Key_Tab, Qt::Key_Return} << false;
            QTest::newRow("kind " + k + ": Right, Return")
                << kind << K{Qt::Key_Right, Qt::Key_Return} << false;
            QTest::newRow("kind " + k + ": Tab, Left, Space")
                << kind << K{Qt::Key_Tab, Qt::Key_Left, Qt::Key_Space} << true;
        }
    }
    void everyMessageFocusesItsDefaultAnswer() {
        QFETCH(int, kind);
        QFETCH(QList<int>, typed);
        QFETCH(bool, result);
        bool answered = false;
        WhenShown([&](TfrmZarnMsg* f) {
            QTRY_VERIFY(f->focusWidget() != nullptr);
            // Yes holds the focus when it shows, else Close.
            QWidget* expected = Kinds2Buttons(kind) ? static_cast<QWidget*>(f->btnOk) : f->btnClose;
            QCOMPARE(f->focusWidget(), expected);
            // The window's accessible focus child must be that same button, named with its
            // caption, so a screen reader announces the answer Return gives.
            QAccessibleInterface* focused = QAccessible::queryAccessibleInterface(f)->focusChild();
            QVERIFY(focused != nullptr);
            QCOMPARE(focused->object(), expected);
            QCOMPARE(focused->text(QAccessible::Name),
                     static_cast<QAbstractButton*>(expected)->text());
            for (int key : typed) {
                // Here every key goes straight to the focus widget; the retried check above
                // already made sure there is one.
                QTest::keyClick(f->focusWidget(), Qt::Key(key));
                if (!f->isVisible()) break;
            }
            answered = !f->isVisible();
            if (!answered) f->reject();
        });
        QCOMPARE(ShowMsg(QStringLiteral("Text"), kind), result);
        QVERIFY(answered);
    }

    // The exit question lines its second line up with blanks and a tab; read
    // aloud, the text has none of them.
    void theTextIsReadWithoutPadding() {
        // In both languages the label's accessible name and the window's description give the
        // question on one line, with the blanks and the tab gone.
        for (std::uint8_t lang : {0, 1}) {
            LanguageIndex = lang;
            QString name, description;
            WhenShown([&](TfrmZarnMsg* f) {
                name = QAccessible::queryAccessibleInterface(f->lblTitle)->text(QAccessible::Name);
                description =
                    QAccessible::queryAccessibleInterface(f)->text(QAccessible::Description);
                // The exit question starts on Yes.
                QCOMPARE(f->focusWidget(), static_cast<QWidget*>(f->btnOk));
                f->reject();
            });
            ConfirmExit(OwnerPlacement{});
            const QString expected =
                lang ? QStringLiteral("Вы действительно хотите закрыть это приложение и выйти из "
                                      "программы?")
                     : QStringLiteral("Are you sure do you want to close this application and "
                                      "Exit from program?");
            QCOMPARE(name, expected);
            QCOMPARE(description, expected);
        }
    }

    // A text wider than the work area wraps (after a "/" or a blank, else
    // anywhere), so that the window and its buttons stay on the screen.
    void wideTextsWrapInsideTheWorkArea() {
        const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
        // Three texts that cannot fit: a long path with a carriage return before its second
        // sentence, 400 "x" with no place to break, and "tall" followed by 60 line breaks.
        const QString longName = QStringLiteral("/home/user/") + QString(240, QLatin1Char('n')) +
                                 QStringLiteral(".png\rThis file does not exist.");
        for (const QString& text :
             {longName, QString(400, QLatin1Char('x')),
              QString(60, QLatin1Char('\n')).prepend(QStringLiteral("tall"))}) {
            QRect window, buttons;
            WhenShown([&](TfrmZarnMsg* f) {
                window = f->frameGeometry();
                // The panel's top-left in window coordinates, moved by the window's screen
                // position, gives the buttons' rectangle in the same screen coordinates as the
                // work area.
                buttons = QRect(f->pnlButton->mapTo(f, QPoint(0, 0)), f->pnlButton->size())
                              .translated(f->geometry().topLeft());
                f->reject();
            });
            ShowMsg(text, 3);
            // On failure the message carries the window's position and size.
            QVERIFY2(work.contains(window), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                           .arg(window.x())
                                                           .arg(window.y())
                                                           .arg(window.width())
                                                           .arg(window.height())));
            QVERIFY(work.contains(buttons));
        }
        // A text that fits keeps its one line.
        WhenShown([](TfrmZarnMsg* f) {
            // A text that fits is left as given, slashes and blanks included.
            QCOMPARE(f->lblTitle->text(), QStringLiteral("short/name with blanks.png"));
            f->reject();
        });
        ShowMsg(QStringLiteral("short/name with blanks.png"), 3);
    }

    void wrapToWidth_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("chars"); // the width, that of so many "x"
        QTest::addColumn<QString>("wrapped");
        // In the fixed-pitch font a break goes after the last slash or blank that still fits
        // ("ab/cd/" is 6 of 7), the blank stays at the end of its line, a run with no break point
        // is cut every 4 characters (10 give 4, 4, 2), and an existing line break restarts the
        // count, so "xxxxxx" after "xx" becomes "xxxx" and "xx".
        QTest::newRow("fits") << "abc/def" << 10 << "abc/def";
        QTest::newRow("after a slash") << "abcd/efgh" << 6 << "abcd/\nefgh";
        QTest::newRow("after a blank") << "abcd efgh" << 6 << "abcd \nefgh";
        QTest::newRow("last break wins") << "ab/cd/efgh" << 7 << "ab/cd/\nefgh";
        QTest::newRow("between characters") << "xxxxxxxxxx" << 4 << "xxxx\nxxxx\nxx";
        QTest::newRow("each line alone") << "xx\nxxxxxx" << 4 << "xx\nxxxx\nxx";
    }
    void wrapToWidth() {
        QFETCH(QString, text);
        QFETCH(int, chars);
        QFETCH(QString, wrapped);
        // A fixed-pitch font, so that widths count characters.
        QFont mono(QStringLiteral("DejaVu Sans Mono"));
        mono.setPixelSize(12);
        const QFontMetrics metrics(mono);
        // The width is that of chars "x", so with every glyph equally wide it allows exactly that
        // many characters on a line.
        QCOMPARE(
            WrapToWidth(text, metrics, metrics.horizontalAdvance(QString(chars, QLatin1Char('x')))),
            wrapped);
    }

    // Skipped unless the variable is set; each language shows four messages, one file each, named
    // after its kind and language.
    void screenshots() {
        if (qEnvironmentVariableIsEmpty("QUORVEL_SCREENSHOTS"))
            QSKIP("set QUORVEL_SCREENSHOTS to write screenshots");
        const char* texts[2][4] = {{"The picture has been saved.",
                                    "Error loading\r\nThe file is damaged.",
                                    "Are you sure you want to abort this process?", nullptr},
                                   {"Рисунок сохранён.", "Ошибка при загрузке\r\nФайл повреждён.",
                                    "Вы уверены, что хотите прервать этот процесс?", nullptr}};
        // Kind 4 goes through ConfirmExit, so the fourth text of each language is never read and
        // is left null.
        const int kinds[4] = {0, 1, 3, 4};
        for (int lang = 0; lang < 2; ++lang) {
            LanguageIndex = std::uint8_t(lang);
            for (int i = 0; i < 4; ++i) {
                const QString name =
                    QStringLiteral("msg-%1-%2.png").arg(kinds[i]).arg(lang ? "ru" : "en");
                WhenShown([name](TfrmZarnMsg* f) {
                    Shoot(f, name);
                    f->reject();
                });
                if (kinds[i] == 4)
                    ConfirmExit(OwnerPlacement{});
                else
                    ShowMsg(QString::fromUtf8(texts[lang][i]), kinds[i]);
            }
        }
    }
};

QTEST_MAIN(MessagesTest)
#include "tst_messages.moc"
