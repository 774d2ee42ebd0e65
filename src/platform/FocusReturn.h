#pragma once
// Keyboard focus goes back to the window that was active before a dialog or
// tool window of the program closed. A window manager does this by itself;
// without one the X server hands the focus to the root window, and no key
// reaches the program until a window is clicked.

class QApplication;

namespace quorvel {

void InstallFocusReturn(QApplication& app);

} // namespace quorvel
