// What the user sees of long work in the real main window: for opening, when
// the "Loading..." gauge first moves and where it stands halfway through the
// time; for saving the whole picture selected, the time from the save's call
// (the dialogs confirmed) to the "Saving..." window shown, and to the end.
// Usage: quorvel-feedback-bench FILE...  (offscreen unless QT_QPA_PLATFORM
// says otherwise, e.g. xcb under Xvfb)

#include "platform/ProgramLook.h"
#include "ui/ZarnCursor.h"
#include "ui/ZarnFormProgress.h"
#include "util/ProcessValues.h"
#include "workspace/uQuorvel.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to = Clock::now()) {
    return std::chrono::duration<double>(to - from).count();
}

// The gauge as painted, sampled from the window's own thread: a blocked
// thread samples nothing, as the user sees nothing move.
struct GaugeTrace {
    std::vector<std::pair<double, double>> points; // seconds, fraction
    double shownAt = -1;
    QTimer timer;
    Clock::time_point start = Clock::now();
    GaugeTrace() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            quorvel::TfrmFormProgress* f = quorvel::ProgressWindow();
            if (!f || !f->isVisible()) return;
            const double t = Seconds(start);
            if (shownAt < 0) shownAt = t;
            const int max = f->Gauge->MaxValue;
            points.emplace_back(t, max > 0 ? double(f->Gauge->Progress) / max : 0.0);
        });
        timer.start(2);
    }
    double firstMoved() const {
        for (const auto& [t, f] : points)
            if (f > 0) return t;
        return -1;
    }
    double at(double t) const {
        double last = 0;
        for (const auto& [when, f] : points)
            if (when <= t) last = f;
        return last;
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: quorvel-feedback-bench FILE...\n");
        return 2;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QApplication app(argc, argv);
    quorvel::ApplyProgramLook(app);
    quorvel::CursorTable::instance().install();
    QTemporaryDir dir;
    quorvel::SettingsFileName = QDir(dir.path()).filePath("quorvel.ini").toStdString();
    quorvel::ProgramName = "Quorvel";
    auto form = std::make_unique<quorvel::TfrmQuorvel>();
    form->show();
    QApplication::processEvents();

    for (int i = 1; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        double total = 0;
        {
            GaugeTrace trace;
            if (!form->LoadPicture(path)) {
                std::fprintf(stderr, "%s: not opened\n", argv[i]);
                return 1;
            }
            total = Seconds(trace.start);
            std::printf(
                "%-36s open %.3f s: gauge first moved at %.3f s, at half the time %.0f %%\n",
                argv[i], total, trace.firstMoved(), 100 * trace.at(total / 2));
        }
        form->mnSelect->trigger();
        const std::pair<const char*, int> saves[] = {{"png", 4}, {"jpg", 2}};
        for (const auto& [ext, format] : saves) {
            const QString out = QDir(dir.path()).filePath(QStringLiteral("saved.") + ext);
            GaugeTrace trace;
            form->SaveSelectionTo(out, format);
            const double done = Seconds(trace.start);
            std::printf("%-36s save %s: \"Saving...\" shown after %.3f s, saved after %.3f s, "
                        "gauge first moved at %.3f s\n",
                        argv[i], ext, trace.shownAt, done, trace.firstMoved());
            QFile::remove(out);
        }
        std::fflush(stdout);
    }
    return 0;
}
