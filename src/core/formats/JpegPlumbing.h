#pragma once
// What the JPEG reader, writer and lossless cut share of libjpeg's plumbing:
// errors that leave its frames by longjmp, the scan limit, the output into a
// ByteSink, the plausibility of a declared size.
//
// libjpeg's errors leave its C frames by longjmp, never by a C++ exception:
// every function that calls setjmp holds only trivially destructible locals,
// and C++ failures raised inside libjpeg's callbacks are parked in
// `ErrorState::pending` and raised again once libjpeg has been left.

#include "formats/ByteSink.h"

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>

#include <jpeglib.h>

namespace quorvel::jpeg_plumbing {

struct ErrorState {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    int code = 0;
    bool tooManyScans = false;
    std::exception_ptr pending; // a failure of our own raised inside a callback
};

ErrorState& StateOf(j_common_ptr cinfo);

// Errors jump back to `e.jump`; warnings (corrupt data libjpeg decodes
// around, data that ends early) are counted, not printed.
void InitErrors(ErrorState& e);

// A progress monitor that refuses a file of more scans than any encoder
// writes: such a file is built to burn time.
void InitScanLimit(jpeg_progress_mgr& progress);

// The parked failure, else the one libjpeg or the scan limit reported.
[[noreturn]] void RaiseFailure(const ErrorState& e);

// Beyond a few megapixels a file must bring at least one byte per 1024 pixels
// (arithmetic coding of a flat picture takes next to nothing, but a few bytes
// that declare gigapixels are refused instead of allocating gigabytes).
void RequirePlausibleSize(std::uint64_t width, std::uint64_t height, std::size_t size);

constexpr std::size_t kOutputChunk = 64 * 1024;

// libjpeg's output into a ByteSink; a failure of the sink is parked in `err`.
struct SinkDestination {
    jpeg_destination_mgr pub;
    ByteSink* sink = nullptr;
    ErrorState* err = nullptr;
    std::uint8_t buffer[kOutputChunk];
};

void InitSinkDestination(SinkDestination& d, ByteSink& sink, ErrorState& err);

} // namespace quorvel::jpeg_plumbing
