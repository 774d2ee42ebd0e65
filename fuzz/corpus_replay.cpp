// corpus_replay READER FOLDER...: every file of the folders through the
// reader's fuzz entry (FuzzEntries.h), as fuzz_<READER> would run it. A plain
// program, so the kept corpus is checked in every build without fuzzing.
// Each file is named on stderr before it is fed: after a crash or a sanitizer
// report, the last name is the input that did it.

#include "FuzzEntries.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

// Under AddressSanitizer, the fuzz runs' memory limits (-malloc_limit_mb=2048
// -rss_limit_mb=4096), so an input that made a reader's library take gigabytes fails here as
// it did there instead of passing slowly. The environment's options are added to these.
extern "C" const char* __asan_default_options() {
    return "max_allocation_size_mb=2048:hard_rss_limit_mb=4096";
}

namespace {

// Exactly the file's bytes in a block of their own, as libFuzzer hands them,
// so a read past the end reaches memory the sanitizers watch.
std::unique_ptr<std::uint8_t[]> ReadExactly(const std::filesystem::path& path, std::size_t& size) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    in.seekg(0, std::ios::end);
    size = std::size_t(in.tellg());
    in.seekg(0);
    auto bytes = std::make_unique<std::uint8_t[]>(size ? size : 1);
    if (!in.read(reinterpret_cast<char*>(bytes.get()), std::streamsize(size))) return nullptr;
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const quorvel::fuzz::FuzzReader* reader =
        argc >= 3 ? quorvel::fuzz::FindFuzzReader(argv[1]) : nullptr;
    if (!reader) {
        std::fprintf(stderr, "usage: corpus_replay READER FOLDER...\nreaders:");
        for (const auto& r : quorvel::fuzz::kFuzzReaders) std::fprintf(stderr, " %s", r.name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    quorvel::SetAllocationCeiling(reader->ceiling);

    std::vector<fs::path> files;
    for (int i = 2; i < argc; ++i) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(argv[i], error))
            if (entry.is_regular_file()) files.push_back(entry.path());
        if (error) {
            std::fprintf(stderr, "cannot list %s: %s\n", argv[i], error.message().c_str());
            return 1;
        }
    }
    // An empty or missing corpus must not pass as a clean replay.
    if (files.empty()) {
        std::fprintf(stderr, "no files to replay\n");
        return 1;
    }
    std::sort(files.begin(), files.end());

    int faults = 0;
    for (const fs::path& file : files) {
        std::fprintf(stderr, "%s\n", file.c_str());
        std::size_t size = 0;
        const auto bytes = ReadExactly(file, size);
        if (!bytes) {
            std::fprintf(stderr, "cannot read %s\n", file.c_str());
            return 1;
        }
        try {
            reader->feed(bytes.get(), size);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "FAULT %s: not an orderly failure: %s\n", file.c_str(), e.what());
            ++faults;
        } catch (...) {
            std::fprintf(stderr, "FAULT %s: an unknown exception\n", file.c_str());
            ++faults;
        }
    }
    std::printf("corpus replay %s: %zu files, %d faults\n", reader->name, files.size(), faults);
    return faults ? 1 : 0;
}
