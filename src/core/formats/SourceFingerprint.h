#pragma once
// What a file was when a picture was opened from it (size, modification time,
// a hash of its bytes), so that a later read can tell whether it is still
// the same file: a save that copies the source's own data reads the source
// again only when it is unchanged.

#include "formats/FileIO.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace quorvel {

struct SourceFingerprint {
    std::string path;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::uint64_t hash = 0;
};

// 64-bit FNV-1a of the bytes.
std::uint64_t HashBytes(const std::uint8_t* data, std::size_t size) noexcept;

// The file's fingerprint now; nothing when it cannot be read.
std::optional<SourceFingerprint> TakeFingerprint(const std::string& path);

// Whether size and modification time are still those of the fingerprint (a
// cheap look, without reading).
bool LooksUnchanged(const SourceFingerprint& fingerprint);

// The file's bytes when size, time and hash are still the fingerprint's;
// nothing when the file changed or cannot be read.
std::unique_ptr<MappedFile> OpenUnchanged(const SourceFingerprint& fingerprint);

} // namespace quorvel
