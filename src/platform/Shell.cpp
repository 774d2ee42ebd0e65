/*
 * Hands documents, addresses and programs to the desktop, and builds the texts of paths. Messages
 * go through a replaceable handler held in one static slot, or else a plain message box, and
 * failures to open are reported the same way. ShellRun starts programs detached and opens other
 * files with the desktop's handler. ShowFileProperties asks the file manager over the session
 * D-Bus and falls back to a text built here. Path shortening drops leading folders until a
 * measured width fits.
 */
#include "platform/Shell.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLocale>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include "platform/Environment.h"
#include "platform/PlatformTexts.h"
#include "texts/ZarnLanguage.h"
#include "util/ProcessValues.h"

namespace quorvel {

namespace {

QString TrQ(const t_RPL& row) {
    return QString::fromStdString(Tr(row));
}

// Kinds 2, 3, 4 and 6 ask a question with Yes and Cancel. Only Yes returns true, so a cancelled or
// closed box, and every other kind, answers false. Carriage returns in the text become line
// breaks.
bool DefaultMessage(const QString& text, int kind, bool stayOnTop) {
    QMessageBox box;
    box.setWindowTitle(QString::fromStdString(ProgramName));
    box.setText(QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')));
    switch (kind) {
    case 0:
        box.setIcon(QMessageBox::Information);
        break;
    case 1:
        box.setIcon(QMessageBox::Critical);
        break;
    case 2:
    case 5:
        box.setIcon(QMessageBox::Warning);
        break;
    default:
        box.setIcon(QMessageBox::Question);
        break;
    }
    const bool query = kind == 2 || kind == 3 || kind == 4 || kind == 6;
    box.setStandardButtons(query ? QMessageBox::Yes | QMessageBox::Cancel : QMessageBox::Close);
    if (stayOnTop) box.setWindowFlag(Qt::WindowStaysOnTopHint);
    return box.exec() == QMessageBox::Yes;
}

MessageHandler& CurrentHandler() {
    static MessageHandler handler;
    return handler;
}

// Example: "c:/a.txt" parses with the one-letter scheme "c", so it becomes a local file made
// absolute. "notes.txt" has no scheme and goes the same way.
QUrl UrlOf(const QString& target) {
    // A scheme of one letter would be a drive, not an address.
    const QUrl url(target, QUrl::TolerantMode);
    if (url.isValid() && url.scheme().size() > 1) return url;
    return QUrl::fromLocalFile(QFileInfo(target).absoluteFilePath());
}

} // namespace

void SetMessageHandler(MessageHandler handler) {
    CurrentHandler() = std::move(handler);
}

bool ShowMessage(const QString& text, int kind, bool stayOnTop) {
    if (CurrentHandler()) return CurrentHandler()(text, kind, stayOnTop);
    return DefaultMessage(text, kind, stayOnTop);
}

bool OpenWithShell(const QString& target) {
    if (QDesktopServices::openUrl(UrlOf(target))) return true;
    ShowMessage(TrQ(sUnableToStartLoadPage), 1);
    return false;
}

void OpenUrl(const QString& url) {
    if (!url.isEmpty()) OpenWithShell(url);
}

void SendMailTo(const QString& address) {
    if (address.isEmpty()) return;
    OpenWithShell(QStringLiteral("mailto:") + address + QStringLiteral("?subject=") +
                  QString::fromStdString(ProgramName));
}

int ShellRun(const QString& file, const QString& parameters, const QString& folder,
             const QString& verb, QWidget* owner) {
    Q_UNUSED(verb);
    Q_UNUSED(owner);
    // Quotes a caller put around a name are not part of it: the names go to
    // the program as separate arguments.
    QString name = file;
    if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
        name = name.mid(1, name.size() - 2);
    if (name.isEmpty()) return ShellRunFileNotFound;
    const QFileInfo info(name);
    QString program;
    // A path to an executable file runs as given. A bare name with no slash is looked up on PATH.
    // A name that has a slash but is not executable leaves program empty.
    if (info.isFile() && info.isExecutable())
        program = info.absoluteFilePath();
    else if (!name.contains(QLatin1Char('/')))
        program = QStandardPaths::findExecutable(name);
    // Not a program: an existing file or folder opens with its desktop handler, and a name found
    // nowhere is reported as not found.
    if (program.isEmpty()) {
        if (!info.exists()) return ShellRunFileNotFound;
        return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()))
                   ? ShellRunStarted
                   : ShellRunFailed;
    }
    // Parameters are split with shell-like quoting, but no shell runs them. An empty folder leaves
    // the current working directory in force.
    return QProcess::startDetached(program, QProcess::splitCommand(parameters), folder)
               ? ShellRunStarted
               : ShellRunFailed;
}

QString FilePropertiesText(const QString& path) {
    const QFileInfo info(path);
    const QLocale locale =
        LanguageIndex == 1 ? QLocale(QLocale::Russian) : QLocale(QLocale::English);
    QString name = info.fileName();
    QString folder = info.absolutePath();
    // For a folder, the name is its last component and the folder line shows its parent, so a
    // trailing slash does not leave the name empty.
    if (info.isDir()) {
        const QDir dir(info.absoluteFilePath());
        name = dir.dirName();
        folder = QFileInfo(dir.absolutePath()).absolutePath();
    }
    QStringList lines;
    lines << TrQ(sPropName) + QLatin1Char('\t') + name;
    lines << TrQ(sPropFolder) + QLatin1Char('\t') + QDir::toNativeSeparators(folder);
    if (info.isDir()) {
        lines << TrQ(sPropTypeFolder);
    } else {
        lines << TrQ(sPropSize) + QLatin1Char('\t') +
                     QString::fromStdString(
                         Format(sPropBytesFmt, {locale.toString(info.size()).toStdString()}));
        // A picture line appears only when the image reader reports a valid size.
        QImageReader reader(path);
        const QSize picture = reader.size();
        if (picture.isValid())
            lines << TrQ(sPropPicture) + QLatin1Char('\t') +
                         QStringLiteral("%1 x %2").arg(picture.width()).arg(picture.height());
    }
    lines << TrQ(sPropModified) + QLatin1Char('\t') +
                 locale.toString(info.lastModified(), QLocale::ShortFormat);
    // Lines are joined with carriage returns, which DefaultMessage turns into line breaks.
    return lines.join(QLatin1Char('\r'));
}

void ShowFileProperties(const QString& path) {
    if (path.trimmed().isEmpty()) {
        ShowMessage(TrQ(sFileNotFound), 1);
        return;
    }
    const QFileInfo info(path);
    // Without a trailing slash the path must name an existing file; with one, it must name a
    // folder. Each failure is reported and ends the call here.
    if (!path.endsWith(QLatin1Char('/'))) {
        if (!info.exists() || info.isDir()) {
            ShowMessage(TrQ(sFileNotFound), 1);
            return;
        }
    } else if (!info.isDir()) {
        ShowMessage(TrQ(sPathNotFound), 1);
        return;
    }

    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QDBusConnectionInterface* names = bus.isConnected() ? bus.interface() : nullptr;
    // The file manager counts as present when its name is registered on the bus or can be
    // activated on demand. Both queries block until they are answered.
    const bool answered = names && (names->isServiceRegistered(service).value() ||
                                    names->activatableServiceNames().value().contains(service));
    if (!answered) {
        ShowMessage(FilePropertiesText(path), 0);
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                       service, QStringLiteral("ShowItemProperties"));
    // ShowItemProperties takes a list of file URLs and a startup id, which is left empty here.
    call << QStringList{QUrl::fromLocalFile(info.absoluteFilePath()).toString()} << QString();
    // The call runs asynchronously with a 5000 ms timeout. The watcher deletes itself once done,
    // and an error reply, a timeout included, falls back to the text message.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    const QString fallbackPath = path;
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [fallbackPath](QDBusPendingCallWatcher* w) {
                         w->deleteLater();
                         if (w->isError()) ShowMessage(FilePropertiesText(fallbackPath), 0);
                     });
}

QString TempFolderPath() {
    QString path = QDir::tempPath();
    if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    return path;
}

QString ShortenPathWith(const QString& path, int maxWidth,
                        const std::function<int(const QString&)>& widthOf) {
    // Example: "/home/u/docs/a.txt", if too wide, tries "/.../u/docs/a.txt", then
    // "/.../docs/a.txt", then "/.../a.txt". The last of these comes back even when it does not
    // fit.
    if (widthOf(path) <= maxWidth) return path;
    QString body = path;
    QString root;
    QString trailing;
    if (body.startsWith(QLatin1Char('/'))) {
        root = QStringLiteral("/");
        body.remove(0, 1);
    }
    if (body.endsWith(QLatin1Char('/'))) {
        trailing = QStringLiteral("/");
        body.chop(1);
    }
    QStringList parts = body.split(QLatin1Char('/'));
    // A lone name, or the root plus one name, cannot be shortened and comes back unchanged.
    if (parts.size() < 2) return path;
    const QString file = parts.takeLast();
    QString candidate;
    for (qsizetype k = 1; k <= parts.size(); ++k) {
        QStringList kept = parts.mid(k);
        kept.prepend(QStringLiteral("..."));
        kept.append(file);
        candidate = root + kept.join(QLatin1Char('/')) + trailing;
        if (widthOf(candidate) <= maxWidth) return candidate;
    }
    return candidate;
}

QString ShortenPath(const QString& path, const QFont& font, int maxWidth) {
    // The shared desktop canvas takes the font, so every width measured below uses it.
    DesktopCanvas().setFont(font);
    return ShortenPathWith(path, maxWidth,
                           [](const QString& s) { return DesktopCanvas().textWidth(s); });
}

} // namespace quorvel
