#pragma once
// Sizes taken from files go through these before anything is allocated.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace quorvel {

// a * b, or nothing when it does not fit in size_t.
inline std::optional<std::size_t> MulSize(std::size_t a, std::size_t b) noexcept {
    std::size_t r;
    if (__builtin_mul_overflow(a, b, &r)) return std::nullopt;
    return r;
}

inline std::optional<std::size_t> AddSize(std::size_t a, std::size_t b) noexcept {
    std::size_t r;
    if (__builtin_add_overflow(a, b, &r)) return std::nullopt;
    return r;
}

// Bytes the system could still give this process (MemAvailable, else total
// memory); cached for a second so per-row checks stay cheap.
std::uint64_t AvailableMemoryBytes();

// Caps what AvailableMemoryBytes reports (0 lifts the cap). Fuzz targets and
// tests use it to stay inside their own memory limit.
void SetAllocationCeiling(std::uint64_t bytes) noexcept;

// Throws EOutOfResources with a clear text when `bytes` cannot be allocated,
// or when the product behind it overflowed (pass std::nullopt).
void RequireAllocatable(std::optional<std::size_t> bytes, const char* what);

} // namespace quorvel
