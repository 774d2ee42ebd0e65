/*
 * Checks sizes read from files before anything is allocated. RequireAllocatable throws
 * EOutOfResources when a size overflowed or exceeds AvailableMemoryBytes. AvailableMemoryBytes
 * reports MemAvailable, or physical memory when that is missing, re-read at most once a second per
 * thread and capped by the ceiling set with SetAllocationCeiling.
 */
#include "util/SafeSize.h"

#include "util/Exception.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace quorvel {

namespace {
// Reads the MemAvailable line in kB, so 2048 kB gives 2097152 bytes; a missing file or line leaves
// kib at 0.
std::uint64_t ReadMemAvailable() {
    std::uint64_t kib = 0;
    if (FILE* f = std::fopen("/proc/meminfo", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            unsigned long long v;
            if (std::sscanf(line, "MemAvailable: %llu kB", &v) == 1) {
                kib = v;
                break;
            }
        }
        std::fclose(f);
    }
    if (kib) return kib * 1024;
    long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
    // With no page count either, UINT64_MAX lets every size pass.
    return pages > 0 && page > 0 ? std::uint64_t(pages) * std::uint64_t(page) : UINT64_MAX;
}
std::atomic<std::uint64_t> allocationCeiling{0};
} // namespace

void SetAllocationCeiling(std::uint64_t bytes) noexcept {
    allocationCeiling = bytes;
}

std::uint64_t AvailableMemoryBytes() {
    using Clock = std::chrono::steady_clock;
    // Per thread: pictures are also decoded off the interface thread.
    static thread_local Clock::time_point last{};
    static thread_local std::uint64_t cached = 0;
    auto now = Clock::now();
    // A cache of 0 means not yet read, so each thread's first call always reads.
    if (cached == 0 || now - last > std::chrono::seconds(1)) {
        cached = ReadMemAvailable();
        last = now;
    }
    const std::uint64_t ceiling = allocationCeiling;
    // A ceiling of 0 means no cap.
    return ceiling && ceiling < cached ? ceiling : cached;
}

void RequireAllocatable(std::optional<std::size_t> bytes, const char* what) {
    if (!bytes)
        throw EOutOfResources(std::string("Picture too large: ") + what + " size overflows");
    if (*bytes > AvailableMemoryBytes())
        throw EOutOfResources(std::string("Not enough memory for ") + what + " (" +
                              std::to_string(*bytes / (1024 * 1024)) + " MiB)");
}

} // namespace quorvel
