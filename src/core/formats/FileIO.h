#pragma once
// Reading picture files and writing them without ever leaving a half-written
// or destroyed file behind.

#include "formats/ByteSink.h"
#include "util/Exception.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quorvel {

// A file that could not be created ("Cannot create file %s").
QUORVEL_DECLARE_EXCEPTION(EFCreateError, Exception)

// The whole content of a file, read-only. Regular files are mapped; anything
// else (a pipe, a device) is read into memory. The bytes stay valid for the
// object's life.
// A mapped file that shrinks while it is read, or whose pages the system
// cannot read (a network or FUSE mount), would kill the process with SIGBUS:
// a process-wide handler gives the reader zeros from the failing page on
// instead, and requireUnchanged() then turns that into an error.
// Throws EFOpenError when the file cannot be opened or is a folder,
// EReadError when reading fails, EOutOfResources when it does not fit.
class MappedFile {
public:
    explicit MappedFile(const std::string& path);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    const std::uint8_t* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }

    // The bytes before `offset` have been read for good: a mapped file gives
    // their pages back (read again from the file should anyone touch them)
    // and has the next stretch read ahead. Nothing for a file read into memory.
    void consumed(std::size_t offset) const noexcept;

    // The same for a read that goes on front to back from `offset` whatever
    // the file's size: a mapped file also gives back the pages beyond the
    // next stretch (walks over the chunks brought them in), so that only a
    // small window of it stays resident next to the block being decoded.
    void readingAt(std::size_t offset) const noexcept;

    // Throws EReadError ("The file ... changed while it was read") when a page
    // of the mapping could not be read or the file's size is no longer the
    // size mapped: the bytes handed out were then not the file's.
    void requireUnchanged() const;

    // Files from this size on are mapped without faulting their pages in:
    // consumed() reads ahead a stretch at a time and lets go of the pages
    // behind, so the file never weighs like a second picture.
    static constexpr std::size_t StreamedSize = std::size_t(64) << 20;

private:
    std::string path_;
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    void* mapping_ = nullptr;
    int fd_ = -1;    // kept open while mapped, to see the file's size
    int guard_ = -1; // the mapping's entry in the SIGBUS handler's table
    mutable std::size_t released_ = 0;
    // Lets the pages before `offset` go (once each); the page-aligned offset.
    std::size_t releaseBefore(std::size_t offset) const noexcept;
    std::vector<std::uint8_t> buffer_;
};

// A ByteSink over an open file descriptor (not owned). Small writes are
// gathered; large ones go straight through. Throws EWriteError
// ("Stream write error") when the system refuses bytes; flush() must be
// called before the descriptor is closed.
class FileSink final : public ByteSink {
public:
    explicit FileSink(int fd) : fd_(fd) {}
    void write(const void* data, std::size_t size) override;
    void flush();

private:
    void writeAll(const std::uint8_t* data, std::size_t size);
    int fd_;
    std::vector<std::uint8_t> buffer_;
};

// Writes a file through `produce` so that it appears complete or not at all:
// the bytes go to a new file in the destination's folder, which replaces the
// destination only once every byte is written. On any failure the new file
// is removed, an existing destination is untouched and the failure passes on.
// A destination that exists keeps its permission bits; a symbolic link is
// followed, so the file it names is replaced, not the link.
// `beforeCommit`, when given, runs once every byte is on disk and before the
// rename; what it throws counts as a failure (the new file is removed).
// Throws EFCreateError when the new file cannot be made, EWriteError when
// writing or the final rename fails, and whatever `produce` throws.
void WriteFileAtomically(const std::string& path, const std::function<void(ByteSink&)>& produce,
                         const std::function<void()>& beforeCommit = {});

} // namespace quorvel
