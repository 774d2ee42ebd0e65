/*
 * Runs quorvel-cut's batch mode. TakeBatchOption fills a BatchArgs one command-line option at a
 * time. RunBatchCommand then reads the manifest, keeps an optional shard, copies the batch
 * arguments into the cut settings and calls RunBatch. RunBatch's per-picture callback feeds
 * Progress and raises the failure flag. With --report it also keeps that picture's outcomes, which
 * are afterwards joined with the manifest boxes into a CSV written in one atomic step.
 */
#include "BatchCommand.h"

#include "formats/FileIO.h"
#include "util/Exception.h"
#include "util/ProcessValues.h"

#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace quorvel {

namespace {

// Accepts only a whole, finite number: "12.5" gives 12.5, while "12x", "inf" or a leading blank
// give nullopt.
std::optional<double> Number(std::string_view s) {
    double v = 0;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// Quotes a field only when it holds a comma, quote, CR or LF, and doubles any inner quote, so
// a"b,c becomes "a""b,c".
std::string CsvField(const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string q = "\"";
    for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

// Which reader a manifest needs: a folder holds YOLO labels, JSON is COCO.
BatchManifest ReadManifest(const BatchArgs& args) {
    const std::string& path = *args.manifest;
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        if (args.images.empty()) throw EManifestError("a YOLO labels folder needs --images DIR");
        return ReadYoloFolder(path, args.images);
    }
    const std::string text = ReadManifestFile(path);
    // Leading blanks and the listed marker bytes are skipped, so a file whose first real character
    // is '{' is read as COCO whatever its extension; the .json test is case-sensitive.
    const auto first = text.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    const bool json = (path.size() >= 5 && path.substr(path.size() - 5) == ".json") ||
                      (first != std::string::npos && text[first] == '{');
    if (!json) return ParseCsvManifest(text);
    if (args.images.empty()) throw EManifestError("a COCO manifest needs --images DIR");
    return ParseCocoManifest(text, args.images);
}

class Progress {
public:
    Progress(const BatchManifest& manifest, bool quiet)
        : quiet_(quiet), terminal_(isatty(2) == 1), files_(manifest.size()),
          start_(std::chrono::steady_clock::now()) {
        for (const auto& p : manifest) boxes_ += p.boxes.size();
    }

    // Failed boxes are printed even when quiet, each one after the live line is erased. Time left
    // is the remaining boxes over the rate: 30 of 100 boxes after 10 s gives 3.0 boxes/s and about
    // 23 s left.
    void picture(const BatchPicture& picture, const std::vector<BoxOutcome>& outcomes) {
        ++filesDone_;
        boxesDone_ += outcomes.size();
        std::size_t failed = 0;
        for (std::size_t b = 0; b < outcomes.size(); ++b) {
            if (outcomes[b].ok) continue;
            ++failed;
            clearLine();
            std::fprintf(stderr, "quorvel-cut: %s: %s\n",
                         picture.input.empty() ? "(no picture)" : picture.input.c_str(),
                         outcomes[b].message.c_str());
        }
        if (quiet_) return;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        const double rate = seconds > 0 ? double(boxesDone_) / seconds : 0;
        // A terminal gets one line redrawn in place; otherwise each picture gets its own log line
        // saying how many of its boxes were written.
        if (terminal_) {
            const double left = rate > 0 ? double(boxes_ - boxesDone_) / rate : 0;
            std::fprintf(stderr, "\r\033[K%zu/%zu files, %zu/%zu boxes, %.1f boxes/s, %.0f s left",
                         filesDone_, files_, boxesDone_, boxes_, rate, left);
            shown_ = true;
        } else {
            std::fprintf(stderr,
                         "quorvel-cut: %zu/%zu files, %zu/%zu boxes: %s, %zu of %zu written\n",
                         filesDone_, files_, boxesDone_, boxes_, picture.input.c_str(),
                         outcomes.size() - failed, outcomes.size());
        }
        std::fflush(stderr);
    }

    // The last state stays on the terminal.
    ~Progress() {
        if (shown_) std::fputc('\n', stderr);
    }

private:
    // Marking the line as gone keeps the destructor from adding a newline after a failure message
    // until the next redraw sets it again.
    void clearLine() {
        if (shown_) std::fputs("\r\033[K", stderr);
        shown_ = false;
    }

    bool quiet_, terminal_, shown_ = false;
    std::size_t files_, boxes_ = 0, filesDone_ = 0, boxesDone_ = 0;
    std::chrono::steady_clock::time_point start_;
};

} // namespace

// value() consumes the following argument, so flags without one never call it; text() treats an
// empty argument as missing, so --images "" is refused.
OptionTaken TakeBatchOption(std::string_view arg,
                            const std::function<std::optional<std::string_view>()>& value,
                            BatchArgs& args, std::string& why) {
    auto needs = [&](const char* what) {
        why = std::string(arg) + " needs " + what;
        return OptionTaken::Bad;
    };
    auto text = [&]() -> std::optional<std::string> {
        const auto v = value();
        if (!v || v->empty()) return std::nullopt;
        return std::string(*v);
    };
    if (arg == "--batch") {
        if (!(args.manifest = text())) return needs("a MANIFEST (CSV, COCO JSON or labels folder)");
        return OptionTaken::Taken;
    }
    // Only the first batch option is recorded, so main can name it when --batch is absent; the
    // clear at the end undoes this for an option that is not a batch option.
    if (args.firstOption.empty()) args.firstOption = std::string(arg);
    if (arg == "--images") {
        const auto v = text();
        if (!v) return needs("a folder");
        args.images = *v;
    } else if (arg == "--out-dir") {
        const auto v = text();
        if (!v) return needs("a folder");
        args.outDir = *v;
    } else if (arg == "--report") {
        const auto v = text();
        if (!v) return needs("a FILE");
        args.report = *v;
    } else if (arg == "--format") {
        const auto v = text();
        if (!v || !(args.format = FormatFromExtension(*v)) || !CanSave(*args.format))
            return needs("gif, jpg, bmp, png or webp");
    } else if (arg == "--outside") {
        const auto v = value();
        if (v == "reject")
            args.outside = OutsidePolicy::Reject;
        else if (v == "clamp")
            args.outside = OutsidePolicy::Clamp;
        else if (v == "pad")
            args.outside = OutsidePolicy::Pad;
        else
            return needs("reject, clamp or pad");
    } else if (arg == "--pad") {
        // "10%" gives {10, true} and "10" gives {10, false}; the 0 to 1e6 range applies to the
        // number either way.
        auto v = value().value_or("");
        const bool percent = !v.empty() && v.back() == '%';
        if (percent) v.remove_suffix(1);
        const auto n = Number(v);
        if (!n || *n < 0 || *n > 1e6) return needs("N or N% (N from 0 to 1000000)");
        args.padding = {*n, percent};
    } else if (arg == "--jobs") {
        const auto n = Number(value().value_or(""));
        // Fractions are refused through the floor test, yet "4.0" or "1e1" pass as 4 and 10.
        if (!n || *n < 1 || *n > 1024 || *n != std::floor(*n))
            return needs("a number from 1 to 1024");
        args.jobs = unsigned(*n);
    } else if (arg == "--shard") {
        if (!(args.shard = ParseShard(value().value_or("")))) return needs("K/N with 1 <= K <= N");
    } else if (arg == "--overwrite") {
        args.overwrite = true;
    } else if (arg == "--quiet") {
        args.quiet = true;
    } else {
        if (args.firstOption == arg) args.firstOption.clear();
        return OptionTaken::NotOurs;
    }
    return OptionTaken::Taken;
}

int RunBatchCommand(const BatchArgs& args, BatchSettings settings) {
    BatchManifest manifest;
    // A malformed or unreadable manifest ends with status 2 before any picture is cut.
    try {
        manifest = ReadManifest(args);
    } catch (const Exception& e) {
        std::fprintf(stderr, "quorvel-cut: %s: %s\n", args.manifest->c_str(), e.what());
        return 2;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "quorvel-cut: %s: out of memory\n", args.manifest->c_str());
        return 2;
    }
    // The shard is taken only after the whole manifest has been read and checked.
    if (args.shard) manifest = TakeShard(std::move(manifest), *args.shard);

    settings.outside = args.outside;
    settings.padding = args.padding;
    settings.outDir = args.outDir;
    settings.format = args.format;
    settings.overwrite = args.overwrite;
    settings.jobs = args.jobs ? args.jobs : UsableCpus();

    // Outcomes are kept, one slot per picture, only when a report is wanted.
    std::vector<std::vector<BoxOutcome>> outcomes(manifest.size());
    bool failed = false;
    {
        // Ending Progress in this block prints its closing newline before the report is written or
        // its error is shown.
        Progress progress(manifest, args.quiet);
        RunBatch(manifest, settings, [&](std::size_t picture, std::vector<BoxOutcome>&& boxes) {
            progress.picture(manifest[picture], boxes);
            for (const auto& b : boxes) failed = failed || !b.ok;
            if (!args.report.empty()) outcomes[picture] = std::move(boxes);
        });
    }
    if (!args.report.empty()) {
        try {
            WriteFileAtomically(args.report, [&](ByteSink& out) {
                std::string text = "input,left,top,width,height,used_left,used_top,used_width,"
                                   "used_height,output,status,message\n";
                for (std::size_t p = 0; p < manifest.size(); ++p)
                    for (std::size_t b = 0; b < manifest[p].boxes.size(); ++b) {
                        const BatchBox& box = manifest[p].boxes[b];
                        const BoxOutcome& o = outcomes[p][b];
                        text += CsvField(manifest[p].input);
                        for (const auto& g : box.given) text += "," + CsvField(g);
                        // Inclusive bounds become a width and height: Left 10 and Right 19 give
                        // width 10. The span is computed in 64 bits because -2147483648 to
                        // 2147483647 spans 4294967296. Without used bounds, four empty fields keep
                        // the columns aligned.
                        if (o.used)
                            text += "," + std::to_string(o.used->Left) + "," +
                                    std::to_string(o.used->Top) + "," +
                                    std::to_string(std::int64_t(o.used->Right) - o.used->Left + 1) +
                                    "," +
                                    std::to_string(std::int64_t(o.used->Bottom) - o.used->Top + 1);
                        else
                            text += ",,,,";
                        text += "," + CsvField(o.output) + (o.ok ? ",ok," : ",failed,") +
                                CsvField(o.message) + "\n";
                        // The text goes to the sink in chunks of at least 64 KiB instead of being
                        // built up whole.
                        if (text.size() >= 65536) {
                            out.write(text.data(), text.size());
                            text.clear();
                        }
                    }
                out.write(text.data(), text.size());
            });
        } catch (const Exception& e) {
            // A report that cannot be written makes the status 1, even when every box succeeded.
            std::fprintf(stderr, "quorvel-cut: the report %s: %s\n", args.report.c_str(), e.what());
            return 1;
        }
    }
    return failed ? 1 : 0;
}

} // namespace quorvel
