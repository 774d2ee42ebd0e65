/*
 * Connects libjpeg's C callbacks to C++ errors and output. InitErrors and InitScanLimit install
 * handlers that record why decoding stopped in the ErrorState and longjmp to its jump buffer, so
 * the caller must have called setjmp on it first. The handlers stop on a libjpeg error or on a
 * file with more than kMaxScans scans. RaiseFailure turns that record into an exception once
 * libjpeg's frames are left. SinkDestination hands each full kOutputChunk buffer, and at the end
 * the partly filled rest, to a ByteSink. It parks any exception the sink throws in the same
 * ErrorState before jumping.
 */
#include "formats/JpegPlumbing.h"

#include "formats/JpegCodec.h"

#include <climits>
#include <string>

namespace quorvel::jpeg_plumbing {

namespace {

constexpr int kMaxScans = 1000;
// 2^26, about 67 million pixels, are allowed with no check of the data size.
constexpr std::uint64_t kFreePixels = std::uint64_t(1) << 26;
constexpr std::uint64_t kPixelsPerByte = 1024;

// libjpeg expects error_exit not to return; the jump abandons the libjpeg call that failed.
[[noreturn]] void OnError(j_common_ptr cinfo) {
    ErrorState& e = StateOf(cinfo);
    e.code = cinfo->err->msg_code;
    std::longjmp(e.jump, 1);
}

void OnMessage(j_common_ptr cinfo, int level) {
    // Negative levels are warnings; trace messages (level 0 and up) are dropped.
    if (level < 0) ++cinfo->err->num_warnings;
}

void OnOutput(j_common_ptr) {}

void OnProgress(j_common_ptr cinfo) {
    if (cinfo->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans) {
        StateOf(cinfo).tooManyScans = true;
        std::longjmp(StateOf(cinfo).jump, 1);
    }
}

SinkDestination& DestinationOf(j_compress_ptr cinfo) {
    return *reinterpret_cast<SinkDestination*>(cinfo->dest);
}

// An exception must not unwind through libjpeg's C frames, so it is kept in pending and the jump
// leaves them instead.
void PassOn(SinkDestination& d, std::size_t size) {
    try {
        d.sink->write(d.buffer, size);
    } catch (...) {
        d.err->pending = std::current_exception();
    }
    if (d.err->pending) std::longjmp(d.err->jump, 1);
}

void InitDestination(j_compress_ptr cinfo) {
    SinkDestination& d = DestinationOf(cinfo);
    d.pub.next_output_byte = d.buffer;
    d.pub.free_in_buffer = kOutputChunk;
}

boolean EmptyOutput(j_compress_ptr cinfo) {
    SinkDestination& d = DestinationOf(cinfo);
    PassOn(d, kOutputChunk);
    d.pub.next_output_byte = d.buffer;
    d.pub.free_in_buffer = kOutputChunk;
    return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
    SinkDestination& d = DestinationOf(cinfo);
    // Called at the end of compression; writes only the bytes produced since the last full chunk,
    // nothing when the buffer is empty.
    const std::size_t used = kOutputChunk - d.pub.free_in_buffer;
    if (used) PassOn(d, used);
}

} // namespace

ErrorState& StateOf(j_common_ptr cinfo) {
    return *reinterpret_cast<ErrorState*>(cinfo->err);
}

void InitErrors(ErrorState& e) {
    jpeg_std_error(&e.pub);
    e.pub.error_exit = OnError;
    e.pub.emit_message = OnMessage;
    e.pub.output_message = OnOutput;
}

void InitScanLimit(jpeg_progress_mgr& progress) {
    progress.progress_monitor = OnProgress;
}

// A parked exception from the sink comes first, since it is what caused the jump.
void RaiseFailure(const ErrorState& e) {
    if (e.pending) std::rethrow_exception(e.pending);
    if (e.tooManyScans)
        throw EJPEG("JPEG error: more than " + std::to_string(kMaxScans) + " scans");
    char text[48];
    std::snprintf(text, sizeof text, "JPEG error #%d", e.code);
    throw EJPEG(text);
}

void RequirePlausibleSize(std::uint64_t width, std::uint64_t height, std::size_t size) {
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX)
        throw EJPEG("JPEG error: empty or impossible picture size");
    // Both factors are at most INT32_MAX, so the product fits in 64 bits. Example: 10000 x 10000
    // is 100000000 pixels, above kFreePixels, so at least 97656 bytes (100000000 / 1024) must be
    // given.
    const std::uint64_t pixels = width * height;
    if (pixels > kFreePixels && pixels / kPixelsPerByte > size)
        throw EJPEG("JPEG error: too little data for a " + std::to_string(width) + " x " +
                    std::to_string(height) + " picture");
}

void InitSinkDestination(SinkDestination& d, ByteSink& sink, ErrorState& err) {
    d.sink = &sink;
    d.err = &err;
    d.pub.init_destination = InitDestination;
    d.pub.empty_output_buffer = EmptyOutput;
    d.pub.term_destination = TermDestination;
}

} // namespace quorvel::jpeg_plumbing
