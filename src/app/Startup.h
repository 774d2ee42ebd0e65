#pragma once
// The program's start in its fixed order, its run and its normal end.

#include <QString>
#include <QStringList>

#include <string>

namespace quorvel {

class TfrmQuorvel;

// On a Wayland session the program runs through XWayland, since it places its
// own windows; a platform the user chose is left alone. Call before QApplication.
void PreferXcbPlatform();

// What the program fixes before its entry runs: paths from the executable and
// the saving options read from the settings file.
void InitialiseUnits(const std::string& executablePath);

// What the window units fix once the application object exists: the program's
// icon and its cursors.
void InitialiseWindowUnits();

// The absolute path of the picture named on the command line (the first
// argument that is not an option, or the first after "--"), or nothing.
QString PictureNamedOnCommandLine(const QStringList& arguments);

// The entry's steps up to the main window: splash, window metrics, settings read
// and written back, the main window created and shown. Throws when the settings
// cannot be written.
TfrmQuorvel* StartProgram();

// What runs at a normal end: the saving options are written back and the
// cursors put back.
void FinishProgram();

// The whole run; returns the process's exit code.
int RunQuorvel(int argc, char** argv);

} // namespace quorvel
