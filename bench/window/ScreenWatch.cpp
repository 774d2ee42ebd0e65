// Times a command from its start to a colour on the screen: what a user waits
// for, process start-up, the first paint and the X server included.
// Usage: quorvel-screen-watch RRGGBB TIMEOUT_SECONDS COMMAND [ARG...]
// Prints the seconds (or "timeout" and exits 1), then ends the command.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

// The picture's block is 256 pixels high: rows 32 apart find it, and reading
// only them keeps the poll from taking the CPU and the X server the program
// itself needs (a whole screen every few milliseconds took half a core).
constexpr int kRowStep = 32, kColumnStep = 8;

bool ColourShown(Display* display, Window root, int width, int height, unsigned long want) {
    for (int y = 0; y < height; y += kRowStep) {
        XImage* row = XGetImage(display, root, 0, y, unsigned(width), 1, AllPlanes, ZPixmap);
        if (!row) return false;
        bool found = false;
        for (int x = 0; x < width && !found; x += kColumnStep)
            found = (XGetPixel(row, x, 0) & 0xffffff) == want;
        XDestroyImage(row);
        if (found) return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: quorvel-screen-watch RRGGBB TIMEOUT_SECONDS COMMAND [ARG...]\n");
        return 2;
    }
    const unsigned long want = std::strtoul(argv[1], nullptr, 16);
    const double limit = std::atof(argv[2]);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "quorvel-screen-watch: no X display\n");
        return 2;
    }
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, root, &attributes);
    if (ColourShown(display, root, attributes.width, attributes.height, want)) {
        std::fprintf(stderr, "quorvel-screen-watch: the colour is on the screen already\n");
        return 2;
    }

    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[3], argv + 3);
        _exit(127);
    }
    int status = 1;
    for (;;) {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (ColourShown(display, root, attributes.width, attributes.height, want)) {
            std::printf("%.3f\n", seconds);
            status = 0;
            break;
        }
        if (seconds > limit || waitpid(child, nullptr, WNOHANG) == child) {
            std::printf("timeout\n");
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    XCloseDisplay(display);
    return status;
}
