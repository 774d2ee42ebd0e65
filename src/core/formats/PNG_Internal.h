#pragma once
// Helpers shared by the PNG reader and writer; not for other units.

#include "formats/PNG_Image.h"

#include <zlib.h>

#include <array>
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUORVEL_PNG_X86 1
#endif

namespace quorvel {

inline std::uint32_t ReadBE32(const std::uint8_t* p) noexcept {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

inline void WriteBE32(std::uint8_t* p, std::uint32_t v) noexcept {
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}

// CRC-32 of the chunk type and payload, as the chunk framing stores it.
std::uint32_t ChunkCrc(const TChunkName& type, const std::uint8_t* data, std::size_t size);

// decode[i] = round(255 * (i / 255) ^ (1 / (gamma / 100000 * 2.2))), encode its inverse.
void BuildGammaTables(std::uint32_t gamma, std::array<std::uint8_t, 256>& decode,
                      std::array<std::uint8_t, 256>& encode);

// The colour type and bit depth combinations the reader decodes.
bool IsDecodableType(std::uint8_t colorType, std::uint8_t bitDepth) noexcept;

// Adam7 passes: first row, first column, row step, column step.
struct Adam7Pass {
    std::uint32_t row, col, rowStep, colStep;
};
inline constexpr Adam7Pass kAdam7[7] = {{0, 0, 8, 8}, {0, 4, 8, 8}, {4, 0, 8, 4}, {0, 2, 4, 4},
                                        {2, 0, 4, 2}, {0, 1, 2, 2}, {1, 0, 2, 1}};

inline std::uint32_t PassCount(std::uint32_t size, std::uint32_t first, std::uint32_t step) {
    return size > first ? (size - first + step - 1) / step : 0;
}

// The standard predictor in a form without branches: with lo, hi the smaller
// and larger of a and b, the nearest of a, b, c to a + b - c is decided by
// comparing both against 3c - (a + b).
inline unsigned PaethPredictor(int a, int b, int c) noexcept {
    const int threshold = c * 3 - (a + b);
    const int lo = a < b ? a : b, hi = a < b ? b : a;
    const int t0 = hi <= threshold ? lo : c;
    return unsigned(threshold <= lo ? hi : t0);
}

// Image data (filtered rows, filter bytes counted) below this many bytes is deflated as one
// stream on the calling thread: starting workers and cutting the data into pieces does not
// pay below it (measured in bench/PngBench.cpp). Such data is deflated whole by libdeflate,
// at the same level, which takes a third of zlib's time and makes smaller files (the
// blocks of a batch are mostly this size).
inline constexpr std::size_t kThreadedDeflateFrom = std::size_t(1) << 19;

// Workers at most, however many CPUs the process may use: nothing here measures beyond
// 2 cores, and 8 keep what is in flight (two pieces a worker) within 16 MiB of rows.
inline constexpr unsigned kMaxDeflateThreads = 8;
// Pieces are cut no smaller than this unless asked: each is primed with the 32 KB of rows
// before it, filtered and hashed again, which is a quarter of a piece this size.
inline constexpr std::size_t kMinDeflatePiece = std::size_t(128) << 10;

// The threads the writer takes by default: the CPUs this process may run on (its affinity
// mask, not the machine's cores), at most kMaxDeflateThreads.
unsigned DefaultDeflateThreads();

// How the writer deflates the image data. The defaults are what saving uses; tests and the
// bench choose either path.
struct DeflateWork {
    // 0: DefaultDeflateThreads(); 1: one stream on the calling thread. Never more workers
    // than kMaxDeflateThreads nor than there are pieces.
    unsigned threads = 0;
    std::size_t threadedFrom = kThreadedDeflateFrom;
    // Data below this many bytes is deflated whole by libdeflate; 0: always zlib's stream.
    std::size_t wholeBelow = kThreadedDeflateFrom;
    // Of filtered rows a piece, whole rows; 0: from size and threads, at least minPieceBytes.
    std::size_t pieceBytes = 0;
    std::size_t minPieceBytes = kMinDeflatePiece;
    // Where zlib takes its memory; null: its own. Tests make it run out.
    alloc_func zalloc = nullptr;
    free_func zfree = nullptr;
    voidpf opaque = nullptr;
};

// The header's picture as IDAT chunks of png.DataChunkLimit bytes.
void WriteImageData(const TPNGObject& png, ByteSink& out, const DeflateWork& work);
// TPNGObject::SaveToStream with the image data deflated as `work` says.
void SavePngWith(const TPNGObject& png, ByteSink& out, const DeflateWork& work);

} // namespace quorvel
