// The soak: the real main window, offscreen, opens a picture, selects, saves
// the selection and copies it, cycle after cycle in one process, over a mix of
// formats and sizes. What the process holds is read every time the pattern
// comes round (every 75 cycles, so the same picture, selection and clipboard
// are held at each reading) from the first cycles on (every file, format and
// cache met), and the end is compared with that start.
//
// The budget is on what the program keeps: the heap's bytes in use and the
// number of its mappings (a file, a thread's stack or a library's mmap left
// behind adds one). Resident memory is printed beside them but not budgeted:
// the allocator keeps freed memory resident for a while even after
// malloc_trim, so one reading stood 6 to 10 MB above or below the next while
// the bytes in use stayed flat, and a single pair of readings read anything
// from -12 % to +26 %.

#include "../Harness.h"

#include "formats/FileFilters.h"
#include "formats/PictureFormats.h"
#include "platform/ProgramLook.h"
#include "ui/ZarnCursor.h"
#include "util/MallocArenas.h"
#include "util/ProcessValues.h"
#include "workspace/PictureImage.h"
#include "workspace/uQuorvel.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

namespace {

constexpr double kGrowthBudgetPercent = 2.0;
// Files times selection kinds times save formats come round together.
constexpr int kPatternCycles = 75;

struct Reading {
    long residentKb = 0;
    std::size_t inUseBytes = 0; // the heap's, big blocks of their own included
    long mappings = 0;
};

// What the process holds, with the allocator's free lists given back first as
// the program does after each long work.
Reading Read() {
    malloc_trim(0);
    Reading r;
    const struct mallinfo2 m = mallinfo2();
    r.inUseBytes = m.uordblks + m.hblkhd;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) r.residentKb = std::stol(line.substr(6));
    std::ifstream maps("/proc/self/maps");
    while (std::getline(maps, line)) ++r.mappings;
    if (!r.residentKb) throw std::runtime_error("no VmRSS in /proc/self/status");
    return r;
}

struct SoakFile {
    QString path;
    int width, height;
};

// Each format the program opens and saves, at three sizes, written once by
// the program's own encoders.
std::vector<SoakFile> MakeFiles(const QDir& dir) {
    using quorvel::PictureFormat;
    const int sizes[][2] = {{320, 240}, {800, 600}, {1600, 1200}};
    const PictureFormat formats[] = {PictureFormat::Png, PictureFormat::Jpeg, PictureFormat::Bmp,
                                     PictureFormat::Gif, PictureFormat::Webp};
    std::vector<SoakFile> files;
    for (const auto& size : sizes) {
        const quorvel::Picture photo = MakePhoto(size[0], size[1]);
        for (PictureFormat f : formats) {
            const QString name = QStringLiteral("open-%1x%2%3")
                                     .arg(size[0])
                                     .arg(size[1])
                                     .arg(QString::fromLatin1(quorvel::SaveExtension(f)));
            const QString path = dir.filePath(name);
            quorvel::VectorSink sink;
            quorvel::EncodePicture(photo, f, quorvel::DefaultImageParams, sink);
            WriteWholeFile(QFile::encodeName(path).toStdString(), sink.bytes);
            files.push_back({path, size[0], size[1]});
        }
    }
    return files;
}

// Settled Qt work: posted events and the objects handed to deleteLater.
void Settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// One cycle on the window: open, select (every third cycle the whole picture,
// otherwise a drag with the mouse that varies from cycle to cycle), save in
// one of the five formats, copy.
void Cycle(quorvel::TfrmQuorvel& form, const SoakFile& file, int cycle, const QDir& out) {
    if (!form.LoadPicture(file.path))
        throw std::runtime_error("cannot open " + file.path.toStdString());
    if (cycle % 3 == 0) {
        form.mnSelectClick();
    } else {
        const QPoint from(file.width / 8 + cycle % 17, file.height / 8 + cycle % 11);
        const QPoint to(file.width * 3 / 4 - cycle % 13, file.height * 3 / 4 - cycle % 7);
        QTest::mousePress(form.Image, Qt::LeftButton, {}, from);
        QTest::mouseMove(form.Image, (from + to) / 2);
        QTest::mouseMove(form.Image, to);
        QTest::mouseRelease(form.Image, Qt::LeftButton, {}, to);
    }
    if (!form.mnSave->isEnabled()) throw std::runtime_error("no selection to save");

    // Every pairing of opened and saved format comes round within 75 cycles.
    const int formatIndex = (cycle + cycle / 15) % 5 + 1;
    const quorvel::PictureFormat format = *quorvel::SaveFilterFormat(formatIndex);
    const QString saved =
        out.filePath(QStringLiteral("saved") + QString::fromLatin1(quorvel::SaveExtension(format)));
    form.SaveSelectionTo(saved, formatIndex);
    if (QFileInfo(saved).size() <= 0)
        throw std::runtime_error("nothing saved to " + saved.toStdString());

    form.mnCopyClick();
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    if (!copied || !copied->hasImage()) throw std::runtime_error("nothing copied");
    Settle();
}

} // namespace

void RunSoak() {
    const int cycles = options().soakCycles;
    if (cycles <= kPatternCycles)
        throw std::runtime_error("the soak needs more than " + std::to_string(kPatternCycles) +
                                 " cycles");
    // The settled figure: at the step the last cycle repeats, from cycle 100 on where there
    // are enough cycles (cycle 100 of 1000).
    const int warmUp = cycles - kPatternCycles * std::max(1, (cycles - 100) / kPatternCycles);
    // As the program starts.
    quorvel::KeepFewMallocArenas();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The offscreen platform's notes would bury the figures.
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    int argc = 1;
    char name[] = "quorvel-bench";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    quorvel::ApplyProgramLook(app);
    quorvel::CursorTable::instance().install();

    QTemporaryDir dir;
    if (!dir.isValid()) throw std::runtime_error("no temporary folder");
    const QDir work(dir.path());
    quorvel::SettingsFileName = work.filePath(QStringLiteral("quorvel.ini")).toStdString();
    quorvel::ProgramName = "Quorvel";
    const std::vector<SoakFile> files = MakeFiles(work);

    std::printf("\n== Soak: the main window (offscreen) opens, selects, saves and copies, %d "
                "cycles over %zu files (PNG, JPEG, BMP, GIF, WebP at 320 x 240, 800 x 600 and "
                "1600 x 1200)\n",
                cycles, files.size());
    std::fflush(stdout);

    std::vector<Reading> readings;
    const auto start = std::chrono::steady_clock::now();
    {
        quorvel::TfrmQuorvel form;
        form.show();
        Settle();
        for (int i = 0; i < cycles; ++i) {
            Cycle(form, files[std::size_t(i) % files.size()], i, work);
            if (i + 1 >= warmUp && (i + 1 - warmUp) % kPatternCycles == 0)
                readings.push_back(Read());
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    qInstallMessageHandler(previous);

    std::string resident, inUse;
    for (const Reading& r : readings) {
        resident += (resident.empty() ? "" : " ") + std::to_string(r.residentKb / 1024);
        char kb[24];
        std::snprintf(kb, sizeof kb, "%s%.0f", inUse.empty() ? "" : " ", r.inUseBytes / 1024.0);
        inUse += kb;
    }
    const Reading& first = readings.front();
    const Reading& last = readings.back();
    const double growth =
        100.0 * (double(last.inUseBytes) - double(first.inUseBytes)) / double(first.inUseBytes);
    const double mapGrowth =
        100.0 * double(last.mappings - first.mappings) / double(first.mappings);
    const std::string every =
        " every " + std::to_string(kPatternCycles) + " cycles from cycle " + std::to_string(warmUp);
    Note("RSS (MB)" + every + ": " + resident + " (not budgeted)");
    Note("heap in use (KB)" + every + ": " + inUse);
    char line[200];
    std::snprintf(line, sizeof line,
                  "mappings %ld after %d cycles, %ld at the end; %.1f s, %.0f ms a cycle",
                  first.mappings, warmUp, last.mappings, seconds, seconds * 1000 / cycles);
    Note(line);
    std::printf("soak: %d cycles, memory kept growth %.2f %%, mappings %+.2f %%\n", cycles, growth,
                mapGrowth);
    const bool within = growth <= kGrowthBudgetPercent && mapGrowth <= kGrowthBudgetPercent;
    std::snprintf(line, sizeof line, "budget %.0f %% each: %s", kGrowthBudgetPercent,
                  within ? "OK" : "OVER");
    Note(line);
    if (!within) {
        std::snprintf(line, sizeof line,
                      "soak growth (memory kept %.2f %%, mappings %.2f %%; budget %.0f %%)", growth,
                      mapGrowth, kGrowthBudgetPercent);
        AddOverBudget(line);
    }
}

} // namespace bench
