// MappedFile against a file that changes while it is mapped: pages past a new
// end read as zeros instead of killing the process, and the change is told.
// The readers' side (every format, through quorvel-cut) is in test_Cut.cpp.

#include "formats/FileIO.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "TempDir.h"

using namespace quorvel;

namespace {

constexpr std::size_t kMiB = std::size_t(1) << 20;

// Byte i of the test files; never 0, so a zero read is a page given instead.
std::uint8_t ByteAt(std::size_t i) {
    return std::uint8_t(i % 251 + 1);
}

// A file of `size` bytes; only the first MiB and the last page hold data
// (the rest is a hole that reads as zeros), so a large one is made at once.
void MakeFile(const std::string& path, std::size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t(size)), 0);
    std::string bytes(std::min(size, kMiB), '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(ByteAt(i));
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
    ::close(fd);
}

void ExpectChangedError(const MappedFile& file, const std::string& path) {
    try {
        file.requireUnchanged();
        ADD_FAILURE() << "no error for a changed file";
    } catch (const EReadError& e) {
        EXPECT_EQ(std::string(e.what()), "The file \"" + path + "\" changed while it was read");
    }
}

// The resident kilobytes of the mapping that holds `at`, from /proc/self/smaps.
long ResidentKb(const void* at) {
    std::ifstream smaps("/proc/self/smaps");
    const auto address = reinterpret_cast<std::uintptr_t>(at);
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        unsigned long begin = 0, end = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx ", &begin, &end) == 2) {
            inside = address >= begin && address < end;
        } else if (inside && line.rfind("Rss:", 0) == 0) {
            return std::stol(line.substr(4));
        }
    }
    return -1;
}

} // namespace

// A read going on from an offset keeps only the next stretch of a small
// (populated) file resident, and every byte still reads as the file's.
TEST(MappedFile, ReadingAtGivesBackAllButTheNextStretch) {
    quorvel::testing::TempDir dir("quorvel-mapped");
    const std::string path = dir / "file.bin";
    MakeFile(path, 2 * kMiB);
    const MappedFile file(path);
    ASSERT_GE(ResidentKb(file.data()), 1024); // mapped at once
    file.readingAt(kMiB / 4);
    const long resident = ResidentKb(file.data());
    EXPECT_GE(resident, 0);
    EXPECT_LE(resident, 320) << "the stretch read next is 256 KiB";
    for (std::size_t i = 0; i < kMiB; ++i)
        if (file.data()[i] != ByteAt(i)) FAIL() << "byte " << i << " is not the file's";
    EXPECT_NO_THROW(file.requireUnchanged());
}

// A file shrinks under its mapping, small (mapped at once) and large (mapped
// as it is read): the bytes before the new end stay, those after read as
// zeros, and the file counts as changed.
TEST(MappedFile, PagesPastANewEndReadAsZerosAndTheFileCountsAsChanged) {
    const struct {
        const char* name;
        std::size_t size, shrunkTo, touched;
    } cases[] = {
        {"small", kMiB, 5000, 600000},
        {"large", MappedFile::StreamedSize + 4096, kMiB / 2, 40 * kMiB},
        {"to nothing", 300000, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        quorvel::testing::TempDir dir("quorvel-mapped");
        const std::string path = dir / "shrinking.bin";
        MakeFile(path, c.size);
        const MappedFile file(path);
        ASSERT_EQ(file.size(), c.size);
        EXPECT_EQ(file.data()[c.shrunkTo / 2], c.shrunkTo ? ByteAt(c.shrunkTo / 2) : 1);
        ASSERT_EQ(::truncate(path.c_str(), off_t(c.shrunkTo)), 0);

        EXPECT_EQ(file.data()[c.touched], 0);
        EXPECT_EQ(file.data()[c.size - 1], 0);
        if (c.shrunkTo) {
            EXPECT_EQ(file.data()[c.shrunkTo - 1], ByteAt(c.shrunkTo - 1));
        }
        file.consumed(c.size / 2);
        ExpectChangedError(file, path);
    }
}

// The size alone tells a change the reader never met; a file left alone
// passes, also after a damaged one had the same place in the guard's table.
TEST(MappedFile, ChangeOfSizeAloneCountsAndAnUnchangedFilePasses) {
    quorvel::testing::TempDir dir("quorvel-mapped");
    const std::string path = dir / "file.bin";
    const struct {
        const char* name;
        std::size_t resizeTo; // 0: left alone
        bool readPastTheEnd;
    } cases[] = {
        {"grown", 3 * kMiB, false},
        {"shrunk, pages never touched", kMiB / 2, false},
        {"shrunk and read past the end", kMiB / 2, true},
        {"left alone", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MakeFile(path, 2 * kMiB);
        const MappedFile file(path);
        if (c.resizeTo) {
            ASSERT_EQ(::truncate(path.c_str(), off_t(c.resizeTo)), 0);
            if (c.readPastTheEnd) {
                EXPECT_EQ(file.data()[kMiB], 0);
            }
            ExpectChangedError(file, path);
        } else {
            EXPECT_EQ(file.data()[kMiB + 7], 0); // the hole: zeros that are the file's
            EXPECT_NO_THROW(file.requireUnchanged());
        }
    }
}

// The handler answers only for our own mappings: any other SIGBUS still ends
// the process as it would without us, a fault as well as a signal sent.
TEST(MappedFileDeathTest, SigbusOutsideOurMappingsStillKills) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's own handler reports the signal and exits";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the sanitizer's own handler reports the signal and exits";
#endif
#endif
    quorvel::testing::TempDir dir("quorvel-mapped");
    const std::string path = dir / "theirs.bin";
    MakeFile(path, kMiB);
    const MappedFile ours(path); // the handler is in place
    auto foreignFault = [&] {
        const int fd = ::open(path.c_str(), O_RDONLY);
        auto* p = static_cast<volatile std::uint8_t*>(
            ::mmap(nullptr, kMiB, PROT_READ, MAP_PRIVATE, fd, 0));
        if (::truncate(path.c_str(), 4096) != 0) ::_exit(3);
        std::_Exit(p[kMiB / 2]);
    };
    EXPECT_EXIT(foreignFault(), ::testing::KilledBySignal(SIGBUS), "");
    EXPECT_EXIT(std::raise(SIGBUS), ::testing::KilledBySignal(SIGBUS), "");
}
