// Failures escaping an event handler: one log line each, the error message,
// and the program going on.

#include "UiTestSupport.h"
#include "app/FailureHook.h"
#include "platform/FailureReport.h"
#include "platform/ProgramLook.h"
#include "ui/ZarnCursor.h"
#include "ui/ZarnMessages.h"
#include "util/Exception.h"
#include "util/MakerContact.h"
#include "util/ProcessValues.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <stdexcept>

using namespace quorvel;

namespace {

// Throws whatever it was given from its event handler.
class Thrower : public QObject {
public:
    std::function<void()> fail;
    int handled = 0;

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) {
            fail();
            ++handled;
            return true;
        }
        return QObject::event(e);
    }
};

struct Shown {
    QString text;
    int logLinesWhenShown = -1;
    bool seen = false;
};

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Sends a failing event and answers the message window that follows.
Shown Fail(const std::function<void()>& fail, const QString& logPath) {
    auto shown = std::make_shared<Shown>();
    uitest::AtNextModal<TfrmZarnMsg>([shown, logPath](TfrmZarnMsg* form) {
        shown->seen = true;
        shown->text = form->lblTitle->text();
        shown->logLinesWhenShown = int(ReadAll(logPath).count('\r'));
        form->close();
    });
    Thrower thrower;
    thrower.fail = fail;
    QEvent e(QEvent::User);
    QCoreApplication::sendEvent(&thrower, &e);
    return *shown;
}

} // namespace

class FailureHookTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString logPath;

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        ProgramName = "Quorvel";
        ApplyProgramLook(*qApp);
        CursorTable::instance().install();
        InstallExceptionHook();
    }
    void init() {
        logPath = dir.filePath(QStringLiteral("quorvel.log"));
        QFile::remove(logPath);
        LogFileName = logPath.toStdString();
    }

    // Two failures in a row, first an EReadError and then a std::runtime_error, check three
    // things: the log gains one line per failure, each line is written before the message window
    // opens, and each line has four tab-separated fields.
    void linesAccumulateAndTheMessageFollows() {
        // Read from the exception object just before it is thrown, so the third log field can be
        // compared with the address that object reports. It stays 0 if the lambda never runs, and
        // the later check against 0 catches that.
        std::uintptr_t address = 0;
        // For a class the program knows, the window's text names that class and then gives the
        // maker's telephone after a blank line.
        const Shown first = Fail(
            [&address] {
                EReadError failure("Read error");
                address = failure.address();
                throw failure;
            },
            logPath);
        QVERIFY(first.seen);
        // One line is already counted when the window shows, so the log is written before the user
        // is told.
        QCOMPARE(first.logLinesWhenShown, 1); // logged before the user is told
        QCOMPARE(first.text,
                 QStringLiteral("Exception condition: EReadError\n\nPlease call me up: ") +
                     QString::fromUtf8(MakerTelephone.data(), qsizetype(MakerTelephone.size())));

        // A standard library exception shows as plain "Exception" in the first line of the text,
        // not under its own class name. Only that first line is compared.
        const Shown second = Fail([] { throw std::runtime_error("second"); }, logPath);
        QVERIFY(second.seen);
        QCOMPARE(second.text.section(QLatin1Char('\n'), 0, 0),
                 QStringLiteral("Exception condition: Exception"));

        const QByteArray log = ReadAll(logPath);
        // The log separates lines with a bare carriage return and never uses a line feed.
        QVERIFY(!log.contains('\n'));
        QVERIFY(log.endsWith('\r'));
        // chopped(1) drops the final '\r' so that split gives no empty last element. For example,
        // "a\rb\r" becomes "a\rb" and then ["a", "b"]: exactly two lines for two failures.
        const QList<QByteArray> lines = log.chopped(1).split('\r');
        QCOMPARE(lines.size(), 2);
        // Fields in order: the program's name (the test executable's name here), a field that must
        // not be empty, the address, and the message.
        const QList<QByteArray> one = lines[0].split('\t');
        QCOMPARE(one.size(), 4);
        QCOMPARE(one[0], QByteArray("tst_failurehook"));
        QVERIFY(!one[1].isEmpty());
        // The address is cut to its low 32 bits and written as eight upper-case hex digits. For
        // example, 0x1A2B is written as "00001A2B".
        QCOMPARE(one[2], QStringLiteral("%1")
                             .arg(quint32(address), 8, 16, QLatin1Char('0'))
                             .toUpper()
                             .toLatin1());
        QVERIFY(address != 0);
        // The message gets a full stop added: "Read error" becomes "Read error.".
        QCOMPARE(one[3], QByteArray("Read error."));
        const QList<QByteArray> two = lines[1].split('\t');
        QCOMPARE(two.size(), 4);
        // An exception that carries no address is written as eight zeros.
        QCOMPARE(two[2], QByteArray("00000000"));
        QCOMPARE(two[3], QByteArray("second."));
    }

    // Rules for the fourth field. A full stop is added unless the text already ends with one or is
    // empty. The field holds at most 260 characters: 259 characters plus the stop make 260, a
    // 260-character text gets no stop, and 400 characters are cut to 260.
    void messageField_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("field");
        const QString x259(259, QLatin1Char('x'));
        QTest::newRow("ends with a full stop") << "Done."
                                               << "Done.";
        QTest::newRow("empty stays empty") << ""
                                           << "";
        QTest::newRow("259 gets its stop") << x259 << x259 + QLatin1Char('.');
        QTest::newRow("260 loses the stop") << x259 + QLatin1Char('y') << x259 + QLatin1Char('y');
        QTest::newRow("longer is cut")
            << QString(400, QLatin1Char('z')) << QString(260, QLatin1Char('z'));
    }
    void messageField() {
        QFETCH(QString, message);
        QFETCH(QString, field);
        // Each row throws the program's own Exception, built from the row's text.
        const Shown shown = Fail([message] { throw Exception(message.toStdString()); }, logPath);
        QVERIFY(shown.seen);
        const QByteArray log = ReadAll(logPath);
        // Only one line is expected, because init removed the log before this row.
        QCOMPARE(log.count('\r'), 1);
        // value(3) gives an empty array when the line has fewer than four fields, so a short line
        // fails the comparison instead of indexing out of range.
        QCOMPARE(QString::fromUtf8(log.chopped(1).split('\t').value(3)), field);
    }

    void unwritableLogStillTellsTheUser() {
        // A path under a plain file cannot be created, not even by root.
        const QString blocker = dir.filePath(QStringLiteral("plain"));
        // Creates an ordinary file whose path is then used as a directory.
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // Only the program's log name is redirected. logPath still names the old file, which init
        // removed, so the count made in the callback reads no file.
        LogFileName = QDir(blocker).filePath(QStringLiteral("quorvel.log")).toStdString();
        const Shown shown = Fail([] { throw std::logic_error("x"); }, logPath);
        QVERIFY(shown.seen);
        // Even though the log line could not be written, the window still shows, with the same
        // first line as any standard exception.
        QVERIFY(shown.text.startsWith(QStringLiteral("Exception condition: Exception\n")));
    }

    // Checks that a throw out of an event handler does not stop later events from being handled.
    void programGoesOnAfterAFailure() {
        Thrower thrower;
        bool failNext = true;
        thrower.fail = [&failNext] {
            if (failNext) throw Exception("once");
        };
        // Closes whatever modal widget shows next, of any type, so that the throwing send can
        // return.
        uitest::AtNextModal<QWidget>([](QWidget* form) { form->close(); });
        QEvent e(QEvent::User);
        QCoreApplication::sendEvent(&thrower, &e);
        // The throw skipped the increment in Thrower::event.
        QCOMPARE(thrower.handled, 0);
        failNext = false;
        // The same event object is sent again, now without a throw.
        QCoreApplication::sendEvent(&thrower, &e);
        QCOMPARE(thrower.handled, 1);
    }

    // A notice is a line of the log and nothing more: no class, no address,
    // no message window (one would hold this test up until it timed out).
    void noticeIsALogLineAlone() {
        // A notice is written in the same four-field form as a failure: zeros in the address field
        // and a full stop added to its text.
        LogNotice("Left out of /tmp/x.png: the colour profile is damaged");
        const QByteArray log = ReadAll(logPath);
        QVERIFY(log.endsWith('\r'));
        const QList<QByteArray> lines = log.chopped(1).split('\r');
        QCOMPARE(lines.size(), 1);
        const QList<QByteArray> fields = lines[0].split('\t');
        QCOMPARE(fields.size(), 4);
        QCOMPARE(fields[2], QByteArray("00000000"));
        QCOMPARE(fields[3], QByteArray("Left out of /tmp/x.png: the colour profile is damaged."));
    }

    // A command failing inside a signal's dispatch is caught at its own
    // boundary: logged and told like any other, and the action stays usable.
    void commandFailureStopsAtItsSlot() {
        // The action owns no menu or button; trigger() alone sends its triggered signal.
        QAction action;
        int runs = 0;
        // Guarded wraps the slot. The first run throws and every later run returns normally, which
        // the runs counter tells apart.
        QObject::connect(&action, &QAction::triggered, &action, Guarded([&runs] {
            if (++runs == 1) throw EWriteError("Stream write error");
        }));
        auto shown = std::make_shared<Shown>();
        // Records the window in the same way Fail does, but set up by hand, because this failure
        // comes through a signal and not through Thrower. The test object is captured so the
        // callback can read logPath.
        uitest::AtNextModal<TfrmZarnMsg>([shown, this](TfrmZarnMsg* form) {
            shown->seen = true;
            shown->text = form->lblTitle->text();
            shown->logLinesWhenShown = int(ReadAll(logPath).count('\r'));
            form->close();
        });
        action.trigger(); // would throw out of trigger() without the guard
        QVERIFY(shown->seen);
        QCOMPARE(shown->logLinesWhenShown, 1);
        QVERIFY(shown->text.startsWith(QStringLiteral("Exception condition: EWriteError\n")));
        QVERIFY(ReadAll(logPath).endsWith("Stream write error.\r"));
        // The second trigger reaches the slot again and adds no line, so a guarded slot that
        // returns normally writes nothing to the log.
        action.trigger();
        QCOMPARE(runs, 2);
        QCOMPARE(int(ReadAll(logPath).count('\r')), 1);
    }
};

// The program's own application class runs the test object in place of the plain QTEST_MAIN setup.
int main(int argc, char** argv) {
    TZarnApplication app(argc, argv);
    FailureHookTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_failurehook.moc"
