// Opening a large picture in the program against decoding it bare: the wall
// time from the call that opens it to the picture painted in the window, and
// the peak memory above what the process held before, against the picture's
// own size. Usage: quorvel-open-bench FILE...  (offscreen unless told otherwise)

#include "formats/PictureFormats.h"
#include "formats/Reduction.h"
#include "platform/ProgramLook.h"
#include "ui/ZarnCursor.h"
#include "util/ProcessValues.h"
#include "workspace/PictureImage.h"
#include "workspace/uQuorvel.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

long StatusKb(const char* field) {
    std::ifstream s("/proc/self/status");
    std::string line;
    while (std::getline(s, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(line.find(':') + 1));
    return 0;
}

double Seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

struct Window {
    QTemporaryDir dir;
    std::unique_ptr<quorvel::TfrmQuorvel> form;
    Window() {
        quorvel::SettingsFileName = QDir(dir.path()).filePath("quorvel.ini").toStdString();
        quorvel::ProgramName = "Quorvel";
        form = std::make_unique<quorvel::TfrmQuorvel>();
        form->show();
        QApplication::processEvents();
    }
    // From the call to the picture painted.
    double open(const QString& path) {
        const auto start = std::chrono::steady_clock::now();
        if (!form->LoadPicture(path)) return -1;
        form->repaint();
        return Seconds(start);
    }
};

double Bare(const std::string& path) {
    const auto start = std::chrono::steady_clock::now();
    const quorvel::Picture p = quorvel::LoadPictureFile(path);
    return Seconds(start);
}

// In a child process of its own: the peak (VmHWM) above the resident size
// before opening, in KB, and the picture's size in KB.
void PeakInChild(const char* file, bool program, int argc, char** argv) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        long picture = 0, before = 0, peak = 0, samples = 0;
        if (program) {
            QApplication app(argc, argv);
            quorvel::ApplyProgramLook(app);
            quorvel::CursorTable::instance().install();
            Window w;
            before = StatusKb("VmRSS");
            w.open(QString::fromLocal8Bit(file));
            peak = StatusKb("VmHWM");
            const quorvel::Picture& p = w.form->workingPicture();
            picture = long(p.bytesPerLine() * std::size_t(p.height()) / 1024);
            // Kept beside the picture only for transparency, 16 bits or grey.
            samples = long(w.form->Image->facts().samples.bytes.size() / 1024);
        } else {
            before = StatusKb("VmRSS");
            const quorvel::Picture p = quorvel::LoadPictureFile(file);
            peak = StatusKb("VmHWM");
            picture = long(p.bytesPerLine() * std::size_t(p.height()) / 1024);
            // The preview's reduction of it, to a quarter of its width.
            const long held = StatusKb("VmHWM");
            const auto start = std::chrono::steady_clock::now();
            const quorvel::Picture small =
                quorvel::ReduceByArea(p, std::max(1, p.width() / 4), std::max(1, p.height() / 4));
            std::printf("%-44s preview reduction %.3f s, peak above the open picture %ld KB\n",
                        file, Seconds(start), StatusKb("VmHWM") - held);
        }
        std::printf("%-44s %-8s peak above start %8ld KB, picture %8ld KB: %.3f (budget 1.10)\n",
                    file, program ? "program" : "bare", peak - before, picture,
                    double(peak - before) / double(picture));
        if (program)
            std::printf("%-44s samples  %8ld KB kept beside the picture: peak %.3f of both\n", file,
                        samples, double(peak - before) / double(picture + samples));
        std::fflush(stdout);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: quorvel-open-bench FILE...\n");
        return 2;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The offscreen platform's notes would bury the figures.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    for (int i = 1; i < argc; ++i) {
        PeakInChild(argv[i], false, argc, argv);
        PeakInChild(argv[i], true, argc, argv);
    }

    QApplication app(argc, argv);
    quorvel::ApplyProgramLook(app);
    quorvel::CursorTable::instance().install();
    Window w;
    for (int i = 1; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        std::vector<double> bare, program;
        for (int run = 0; run < 7; ++run) { // alternating, so load drifts hit both
            bare.push_back(Bare(argv[i]));
            program.push_back(w.open(path));
        }
        std::sort(bare.begin(), bare.end());
        std::sort(program.begin(), program.end());
        std::printf("%-44s open to painted %.3f s, bare decode %.3f s: %.2f (budget 1.20)\n",
                    argv[i], program[3], bare[3], program[3] / bare[3]);
    }
    return 0;
}
