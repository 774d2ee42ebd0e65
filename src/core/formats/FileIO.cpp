#include "formats/FileIO.h"

#include "util/SafeSize.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>

#include <algorithm>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

namespace {

std::string OpenErrorText(const std::string& path, int error) {
    return "Cannot open file \"" + path + "\". " + std::strerror(error);
}

// Closes a descriptor on every way out of a scope.
struct FdGuard {
    int fd;
    ~FdGuard() {
        if (fd >= 0) ::close(fd);
    }
};

// The mappings of the live MappedFiles, as the SIGBUS handler sees them: it may
// run on any thread at any moment, so the table is fixed and lock-free.
struct GuardedRange {
    std::atomic<bool> taken{false};
    std::atomic<std::uintptr_t> begin{0}; // 0: no mapping
    std::atomic<std::uintptr_t> end{0};
    std::atomic<bool> faulted{false};
};
static_assert(std::atomic<std::uintptr_t>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

constexpr int kGuardedRanges = 64;
GuardedRange guardedRanges[kGuardedRanges];
struct sigaction previousBusAction {};
std::uintptr_t pageMask = 0;

// A page of one of our mappings that cannot be read (the file has shrunk
// below it, or the system failed to read it) gets zeros from there to the
// mapping's end, so the reader goes on to its end or its own error, and the
// mapping is marked. Anything else goes where it went before we were here.
void OnBusError(int signal, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    if (info->si_code > 0) { // a fault, not a signal sent
        for (GuardedRange& range : guardedRanges) {
            const std::uintptr_t begin = range.begin.load(std::memory_order_acquire);
            const std::uintptr_t end = range.end.load(std::memory_order_acquire);
            if (begin == 0 || address < begin || address >= end) continue;
            const std::uintptr_t page = address & pageMask;
            // The raw call: no library wrapper or interceptor in a handler.
            const long mapped = ::syscall(SYS_mmap, page, end - page, PROT_READ,
                                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
            if (mapped == long(page)) {
                range.faulted.store(true, std::memory_order_release);
                errno = savedErrno;
                return;
            }
            break;
        }
    }
    if (previousBusAction.sa_flags & SA_SIGINFO) {
        previousBusAction.sa_sigaction(signal, info, context);
    } else if (previousBusAction.sa_handler != SIG_DFL && previousBusAction.sa_handler != SIG_IGN) {
        previousBusAction.sa_handler(signal);
    } else {
        // The default action: a fault comes back as soon as we return; a
        // signal sent is sent again and is delivered then.
        ::sigaction(SIGBUS, &previousBusAction, nullptr);
        if (info->si_code <= 0) ::raise(SIGBUS);
    }
    errno = savedErrno;
}

void InstallBusHandler() {
    pageMask = ~(std::uintptr_t(::sysconf(_SC_PAGESIZE)) - 1);
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &previousBusAction);
}

// The range's entry, or -1 when the table is full.
int GuardRange(const void* mapping, std::size_t size) {
    static std::once_flag installed;
    std::call_once(installed, InstallBusHandler);
    for (int i = 0; i < kGuardedRanges; ++i) {
        GuardedRange& range = guardedRanges[i];
        bool expected = false;
        if (!range.taken.compare_exchange_strong(expected, true)) continue;
        const auto begin = reinterpret_cast<std::uintptr_t>(mapping);
        range.faulted.store(false);
        range.end.store(begin + size, std::memory_order_release);
        range.begin.store(begin, std::memory_order_release);
        return i;
    }
    return -1;
}

void UnguardRange(int index) {
    GuardedRange& range = guardedRanges[index];
    range.begin.store(0, std::memory_order_release);
    range.end.store(0, std::memory_order_release);
    range.taken.store(false, std::memory_order_release);
}

} // namespace

MappedFile::MappedFile(const std::string& path) : path_(path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw EFOpenError(OpenErrorText(path, errno));
    FdGuard guard{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw EFOpenError(OpenErrorText(path, errno));
    if (S_ISDIR(st.st_mode)) throw EFOpenError(OpenErrorText(path, EISDIR));

    if (S_ISREG(st.st_mode)) {
        if (st.st_size <= 0) return; // an empty file: no bytes, nothing to map
        if (std::uint64_t(st.st_size) > SIZE_MAX) throw EOutOfResources("File too large: " + path);
        size_ = std::size_t(st.st_size);
        // Every byte is read once, front to back: fault the pages in at once,
        // unless the file is large enough for its pages to count next to the
        // picture; those are read ahead as they are reached (consumed()).
        const bool streamed = size_ >= StreamedSize;
        void* p =
            ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | (streamed ? 0 : MAP_POPULATE), fd, 0);
        if (p != MAP_FAILED) {
            guard_ = GuardRange(p, size_);
            if (guard_ >= 0) {
                mapping_ = p;
                data_ = static_cast<const std::uint8_t*>(p);
                fd_ = guard.fd;
                guard.fd = -1;
                if (streamed) {
                    ::madvise(p, size_, MADV_SEQUENTIAL);
                    consumed(0);
                }
                return;
            }
            ::munmap(p, size_); // never a mapping without the handler's guard
        }
        size_ = 0; // some file systems cannot map: read instead
    }

    // A pipe, a device or an unmappable file: read until the end.
    std::uint8_t chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw EReadError("Stream read error");
        }
        if (n == 0) break;
        RequireAllocatable(AddSize(buffer_.size(), std::size_t(n)), "the file");
        buffer_.insert(buffer_.end(), chunk, chunk + n);
    }
    data_ = buffer_.data();
    size_ = buffer_.size();
}

MappedFile::~MappedFile() {
    if (!mapping_) return;
    UnguardRange(guard_);
    ::munmap(mapping_, size_);
    ::close(fd_);
}

void MappedFile::requireUnchanged() const {
    if (!mapping_) return;
    struct stat st {};
    if (guardedRanges[guard_].faulted.load(std::memory_order_acquire) || ::fstat(fd_, &st) != 0 ||
        std::uint64_t(st.st_size) != size_)
        throw EReadError("The file \"" + path_ + "\" changed while it was read");
}

std::size_t MappedFile::releaseBefore(std::size_t offset) const noexcept {
    static const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    const std::size_t done = std::min(offset, size_) / page * page;
    if (done > released_) {
        ::madvise(static_cast<std::uint8_t*>(mapping_) + released_, done - released_,
                  MADV_DONTNEED);
        released_ = done;
    }
    return done;
}

void MappedFile::consumed(std::size_t offset) const noexcept {
    if (!mapping_ || size_ < StreamedSize) return;
    constexpr std::size_t ahead = std::size_t(32) << 20;
    const std::size_t done = releaseBefore(offset);
    ::madvise(static_cast<std::uint8_t*>(mapping_) + done, std::min(ahead, size_ - done),
              MADV_WILLNEED);
}

void MappedFile::readingAt(std::size_t offset) const noexcept {
    if (!mapping_) return;
    if (size_ >= StreamedSize) {
        consumed(offset);
        return;
    }
    constexpr std::size_t kResidentAhead = std::size_t(256) << 10;
    const std::size_t keep = releaseBefore(offset) + kResidentAhead;
    if (keep < size_)
        ::madvise(static_cast<std::uint8_t*>(mapping_) + keep, size_ - keep, MADV_DONTNEED);
}

void FileSink::writeAll(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd_, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw EWriteError("Stream write error");
        }
        if (n == 0) throw EWriteError("Stream write error");
        data += n;
        size -= std::size_t(n);
    }
}

void FileSink::write(const void* data, std::size_t size) {
    constexpr std::size_t kGather = 64 * 1024;
    auto p = static_cast<const std::uint8_t*>(data);
    if (buffer_.size() + size <= kGather) {
        if (buffer_.capacity() < kGather) buffer_.reserve(kGather);
        buffer_.insert(buffer_.end(), p, p + size);
        return;
    }
    flush();
    if (size >= kGather)
        writeAll(p, size);
    else
        buffer_.insert(buffer_.end(), p, p + size);
}

void FileSink::flush() {
    if (buffer_.empty()) return;
    writeAll(buffer_.data(), buffer_.size());
    buffer_.clear();
}

void WriteFileAtomically(const std::string& path, const std::function<void(ByteSink&)>& produce,
                         const std::function<void()>& beforeCommit) {
    const std::string createError = "Cannot create file " + path;
    if (path.empty()) throw EFCreateError(createError);

    // Replace what a link names, not the link.
    std::string target = path;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
    }
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) throw EFCreateError(createError);

    const auto slash = target.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);

    // A hidden sibling with a name no one else uses; O_EXCL makes sure of it.
    static std::atomic<unsigned> counter{0};
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        char suffix[64];
        std::snprintf(suffix, sizeof suffix, ".%ld.%u.%lx.tmp", long(::getpid()), counter++,
                      static_cast<unsigned long>(std::clock() ^ std::time(nullptr)));
        temp = folder + "." + base + suffix;
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) throw EFCreateError(createError);
    if (exists && S_ISREG(st.st_mode)) ::fchmod(fd, st.st_mode & 07777);

    try {
        FileSink sink(fd);
        produce(sink);
        sink.flush();
    } catch (...) {
        ::close(fd);
        ::unlink(temp.c_str());
        throw;
    }
    if (::close(fd) != 0) {
        ::unlink(temp.c_str());
        throw EWriteError("Stream write error");
    }
    if (beforeCommit) {
        try {
            beforeCommit();
        } catch (...) {
            ::unlink(temp.c_str());
            throw;
        }
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        throw EFCreateError(createError);
    }
}

} // namespace quorvel
