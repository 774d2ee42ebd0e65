/*
 * Turns any failure that escapes event handling into a line in a log file and a message window,
 * and then lets the program go on. TZarnApplication::notify catches whatever event delivery
 * throws, DescribeFailure reduces it to a class name, text and address, and
 * tExceptClass::AppException appends the log line and shows the message. InstallExceptionHook
 * creates a single hook object and gives it to the application object. It also registers
 * reporters, so failures that commands catch themselves and plain notices reach the same log.
 */
#include "app/FailureHook.h"

#include "platform/FailureReport.h"
#include "platform/ProgramLook.h"

#include "ui/ZarnMessages.h"
#include "util/Exception.h"
#include "util/MakerContact.h"
#include "util/ProcessValues.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>

#include <cstdio>
#include <exception>
#include <new>
#include <optional>

namespace quorvel {

namespace {

constexpr int kMaxMessageLength = 260;

// A tab-separated line: the executable's file name, the local short date and long time, the
// address and the message field, ending in a carriage return. The address is truncated to 32 bits
// and written as eight upper-case hex digits, so 0x4a3f gives "00004A3F".
QString LogLine(const FailureInfo& E) {
    const QLocale locale = QLocale::system();
    const QDateTime now = QDateTime::currentDateTime();
    const QString time = locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                         locale.toString(now.time(), QLocale::LongFormat);
    const QString address =
        QStringLiteral("%1").arg(quint32(E.address), 8, 16, QLatin1Char('0')).toUpper();
    return Utf8(FileNameOf(ExecutablePath())) + QLatin1Char('\t') + time + QLatin1Char('\t') +
           address + QLatin1Char('\t') + LogMessageField(E.message) + QLatin1Char('\r');
}

bool AppendToLog(const QString& path, const QString& line) {
    QFile file(path);
    // An unwritable path makes this return false, and the callers then print the path to stderr
    // instead.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append)) return false;
    const QByteArray bytes = line.toUtf8();
    const bool written = file.write(bytes) == bytes.size();
    file.close();
    // Success needs every byte written and no error after close, which is where buffered bytes are
    // flushed.
    return written && file.error() == QFileDevice::NoError;
}

} // namespace

QString LogMessageField(const std::string& message) {
    QString field = Utf8(message);
    // "Disk full" becomes "Disk full." and an empty text stays empty. The cut comes after the full
    // stop is added, so a text longer than 260 characters loses it.
    if (!field.isEmpty() && !field.endsWith(QLatin1Char('.'))) field += QLatin1Char('.');
    return field.left(kMaxMessageLength);
}

QString CurrentLogPath() {
    // A LogFileName that is empty or only whitespace puts the log beside the executable, with its
    // extension replaced by ".log".
    if (Utf8(LogFileName).trimmed().isEmpty())
        return Utf8(ReplaceExtension(ExecutablePath(), ".log"));
    return Utf8(LogFileName);
}

void tExceptClass::AppException(QObject* /*Sender*/, const FailureInfo& E) {
    const QString path = CurrentLogPath();
    // A log that cannot be written must not cost the user the message.
    if (!AppendToLog(path, LogLine(E)))
        std::fprintf(stderr, "Cannot write the failure log %s\n", path.toLocal8Bit().constData());
    ShowMsg(QStringLiteral("Exception condition: ") + Utf8(E.className) +
                QStringLiteral("\r\n\r\n") + QStringLiteral("Please call me up: ") +
                Utf8(MakerTelephone),
            1, false);
}

void tExceptClass::LogOnly(const std::string& message) {
    const QString path = CurrentLogPath();
    if (!AppendToLog(path, LogLine(FailureInfo{{}, message, 0})))
        std::fprintf(stderr, "Cannot write the failure log %s\n", path.toLocal8Bit().constData());
}

TZarnApplication::TZarnApplication(int& argc, char** argv) : QApplication(argc, argv) {}

FailureInfo DescribeFailure(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const Exception& e) {
        return FailureInfo{e.className(), e.what(), e.address()};
    } catch (const std::bad_alloc& e) {
        return FailureInfo{"EOutOfMemory", e.what(), 0};
    } catch (const std::exception& e) {
        return FailureInfo{"Exception", e.what(), 0};
    } catch (...) {
        return FailureInfo{"Exception", "", 0};
    }
}

bool TZarnApplication::notify(QObject* receiver, QEvent* event) {
    // Without a hook, exceptions propagate exactly as in a plain QApplication.
    if (!hook_) return QApplication::notify(receiver, event);
    std::exception_ptr failure;
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        failure = std::current_exception();
    }
    // Told outside the handler, so the message window's own events run normally.
    hook_->AppException(receiver, DescribeFailure(failure));
    // An event whose handler threw is reported as not handled.
    return false;
}

void InstallExceptionHook() {
    // A function-local static, so repeated calls reuse the same hook.
    static tExceptClass* hook = new tExceptClass();
    // When the application object is not a TZarnApplication, nothing is installed at all, not even
    // the reporters.
    if (auto* app = dynamic_cast<TZarnApplication*>(QCoreApplication::instance())) {
        app->SetExceptionHook(hook);
        // Commands catch their failures where they meet Qt and hand them here.
        SetFailureReporter([](std::exception_ptr failure) {
            hook->AppException(nullptr, DescribeFailure(failure));
        });
        SetNoticeLogger([](const std::string& message) { hook->LogOnly(message); });
    }
}

} // namespace quorvel
