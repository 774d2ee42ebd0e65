/*
 * Holds the PNG codec's user-facing English message texts, each with static storage so exceptions
 * can carry the pointer, and turns zlib result codes into short descriptions. The reader builds
 * its exceptions from these texts; for instance, a failed CRC check throws with
 * EPngInvalidCRCText.
 */
#include "formats/PNG_Lang.h"

namespace quorvel {

const char* const EPNGInvalidFileHeaderText =
    "The file being readed is not a valid \"Portable Network Graphics\" image because it contains "
    "an invalid header. This file may be corruped, try obtaining it again.";
// The embedded CRLF puts the chunk detail on its own line beneath the general sentence.
const char* const EPNGIHDRNotFirstText =
    "This \"Portable Network Graphics\" image is not supported or it might be invalid.\r\n(IHDR "
    "chunk is not the first)";
const char* const EPngUnexpectedEndText =
    "This \"Portable Network Graphics\" image is invalid because the decoder found an unexpected "
    "end of the file.";
const char* const EPngInvalidCRCText = "This \"Portable Network Graphics\" image is not valid "
                                       "because it contains invalid pieces of data (crc error)";
const char* const EPngInvalidIHDRText =
    "The \"Portable Network Graphics\" image could not be loaded because one of its main piece of "
    "data (ihdr) might be corrupted";
const char* const EPNGSizeExceedsText =
    "This \"Portable Network Graphics\" image is not supported because either it's width or height "
    "exceeds the maximum size, which is 65535 pixels length.";
const char* const EPNGUnknownCompressionText =
    "This \"Portable Network Graphics\" image is encoded with an unknown compression scheme which "
    "could not be decoded.";
const char* const EPNGUnknownInterlaceText = "This \"Portable Network Graphics\" image uses an "
                                             "unknown interlace scheme which could not be decoded.";
const char* const EPNGUnknownCriticalChunkText =
    "This \"Portable Network Graphics\" image contains an unknown critical part which could not be "
    "decoded.";
const char* const EPNGInvalidPaletteText =
    "The \"Portable Network Graphics\" image contains an invalid palette.";
const char* const EPNGMissingMultipleIDATText =
    "This \"Portable Network Graphics\" image is invalid because it has missing image parts.";
// Ends with "Description: " so the zlib wording can be appended directly; an unmapped code leaves
// the message ending on that label.
const char* const EPNGZLIBErrorText =
    "Could not decompress the image because it contains invalid compressed data.\r\n Description: ";
const char* const EPNGNoImageDataText =
    "This \"Portable Network Graphics\" image contains no data.";
const char* const EPNGHeaderNotPresentText =
    "This operation is not valid because the current image contains no valid header.";
const char* const EPngIncompatibleChunksText = "The chunks must be compatible to be assigned.";
const char* const EPngNoPaletteEntryText = "There is no such palette entry.";
// The reader throws this when the picture or its sample buffer cannot be allocated, whether the
// failure is EOutOfResources or std::bad_alloc.
const char* const EPNGOutMemoryText = "Some operation could not be performed because the system is "
                                      "out of resources. Close some windows and try again.";

// Looks up texts[code + 6]. For example, Z_DATA_ERROR (-3) selects texts[3], "data error (-3)",
// and Z_NEED_DICT (2) selects texts[8].
const char* ZlibErrorText(int code) noexcept {
    // The entries must stay in ascending code order starting at -6, because the index is code + 6.
    // Inserting or removing one would shift every mapping after it.
    static const char* const texts[] = {"incompatible version (-6)",
                                        "buffer error (-5)",
                                        "insufficient memory (-4)",
                                        "data error (-3)",
                                        "stream error (-2)",
                                        "file error (-1)",
                                        "(0)",
                                        "stream end (1)",
                                        "need dictionary (2)"};
    // The range check keeps the index within the nine entries, and any other code returns an empty
    // literal rather than null.
    return code >= -6 && code <= 2 ? texts[code + 6] : "";
}

} // namespace quorvel
