/*
 * Records a regular file's size, nanosecond modification time and FNV-1a hash, and later tells
 * whether the file still matches. TakeFingerprint stats, maps and hashes the file, then stats
 * again; LooksUnchanged compares the stat alone; OpenUnchanged makes that cheap check and then
 * hashes the mapped bytes again before handing them out.
 */
#include "formats/SourceFingerprint.h"

#include <sys/stat.h>

namespace quorvel {

namespace {

bool StatOf(const std::string& path, std::uint64_t& size, std::int64_t& modifiedNs) {
    struct stat st {};
    // Directories, devices and anything else that is not a regular file get no fingerprint.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    size = std::uint64_t(st.st_size);
    // One nanosecond count, so writes within the same second differ where the file system keeps
    // nanoseconds.
    modifiedNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

} // namespace

std::uint64_t HashBytes(const std::uint8_t* data, std::size_t size) noexcept {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 0x100000001b3ull;
    return h;
}

std::optional<SourceFingerprint> TakeFingerprint(const std::string& path) {
    SourceFingerprint f;
    f.path = path;
    if (!StatOf(path, f.size, f.modifiedNs)) return std::nullopt;
    try {
        const MappedFile file(path);
        // A mapping sized unlike the stat means the file changed between the two.
        if (file.size() != f.size) return std::nullopt;
        f.hash = HashBytes(file.data(), file.size());
    } catch (const Exception&) {
        return std::nullopt;
    }
    // Changed while it was read: no fingerprint can be trusted.
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    if (!StatOf(path, size, modified) || size != f.size || modified != f.modifiedNs)
        return std::nullopt;
    return f;
}

bool LooksUnchanged(const SourceFingerprint& fingerprint) {
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    return StatOf(fingerprint.path, size, modified) && size == fingerprint.size &&
           modified == fingerprint.modifiedNs;
}

std::unique_ptr<MappedFile> OpenUnchanged(const SourceFingerprint& fingerprint) {
    if (!LooksUnchanged(fingerprint)) return nullptr;
    try {
        auto file = std::make_unique<MappedFile>(fingerprint.path);
        // Size and time can match after a rewrite; the hash of the bytes now mapped decides.
        if (file->size() != fingerprint.size ||
            HashBytes(file->data(), file->size()) != fingerprint.hash)
            return nullptr;
        return file;
    } catch (const Exception&) {
        return nullptr;
    }
}

} // namespace quorvel
