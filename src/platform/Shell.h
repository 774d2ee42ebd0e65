#pragma once
// Handing work to the desktop (documents, addresses, e-mail, programs,
// properties) and the texts of paths.

#include <QFont>
#include <QString>

#include <functional>

class QWidget;

namespace quorvel {

// Message kinds of the program's message window: 0 information, 1 error,
// 2 warning query, 3 yes/no question, 4 exit confirmation, 5 alert,
// 6 emphasised question, 7 emphasised notice.
using MessageHandler = std::function<bool(const QString& text, int kind, bool stayOnTop)>;
// Routes the platform's messages to the program's message window; an empty
// handler brings back the plain message box.
void SetMessageHandler(MessageHandler handler);
// Shows a message through the handler in force; returns its answer.
bool ShowMessage(const QString& text, int kind, bool stayOnTop = false);

// Opens a document, folder, web address or "mailto:" address with the
// desktop's default handler; tells the user when that cannot start.
bool OpenWithShell(const QString& target);
// Nothing for an empty address.
void OpenUrl(const QString& url);
// A new e-mail to the address with ProgramName as its subject; nothing for an
// empty address.
void SendMailTo(const QString& address);

// Result of ShellRun: above 32 when the program or document was started.
inline constexpr int ShellRunStarted = 42;
inline constexpr int ShellRunFileNotFound = 2;
inline constexpr int ShellRunFailed = 0;
// Starts a program with its parameters (split like a command line, never run
// through a shell) in a folder; a file that is not a program is opened with
// the desktop's handler. Reports nothing.
int ShellRun(const QString& file, const QString& parameters, const QString& folder,
             const QString& verb = QStringLiteral("open"), QWidget* owner = nullptr);

// The file manager's properties window of a file, or of a folder given with a
// trailing "/"; the program's own properties message when no file manager
// answers. Missing files and folders are told to the user.
void ShowFileProperties(const QString& path);
// The program's own properties text of an existing file or folder.
QString FilePropertiesText(const QString& path);

// The system's folder for temporary files, ending in "/".
QString TempFolderPath();

// The path shortened to fit maxWidth pixels in the font: the root and the
// file name stay, leading folders give way to "..." first. When nothing fits,
// the most shortened form.
QString ShortenPath(const QString& path, const QFont& font, int maxWidth);
// The same on any measure of width.
QString ShortenPathWith(const QString& path, int maxWidth,
                        const std::function<int(const QString&)>& widthOf);

} // namespace quorvel
