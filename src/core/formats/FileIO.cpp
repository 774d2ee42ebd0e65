#include "formats/FileIO.h"

#include "util/SafeSize.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/mman.h>

#include <algorithm>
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

} // namespace

MappedFile::MappedFile(const std::string& path) {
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
            mapping_ = p;
            data_ = static_cast<const std::uint8_t*>(p);
            if (streamed) {
                ::madvise(p, size_, MADV_SEQUENTIAL);
                consumed(0);
            }
            return;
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
    if (mapping_) ::munmap(mapping_, size_);
}

void MappedFile::consumed(std::size_t offset) const noexcept {
    if (!mapping_ || size_ < StreamedSize) return;
    static const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    constexpr std::size_t ahead = std::size_t(32) << 20;
    const std::size_t done = std::min(offset, size_) / page * page;
    auto* base = static_cast<std::uint8_t*>(mapping_);
    if (done > released_) {
        ::madvise(base + released_, done - released_, MADV_DONTNEED);
        released_ = done;
    }
    const std::size_t rest = size_ - done;
    ::madvise(base + done, std::min(ahead, rest), MADV_WILLNEED);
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
