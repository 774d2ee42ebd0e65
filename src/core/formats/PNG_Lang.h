#pragma once
// The PNG codec's message texts. They stay English in every interface
// language.

namespace quorvel {

extern const char* const EPNGInvalidFileHeaderText;
extern const char* const EPNGIHDRNotFirstText;
extern const char* const EPngUnexpectedEndText;
extern const char* const EPngInvalidCRCText;
extern const char* const EPngInvalidIHDRText;
extern const char* const EPNGSizeExceedsText;
extern const char* const EPNGUnknownCompressionText;
extern const char* const EPNGUnknownInterlaceText;
extern const char* const EPNGUnknownCriticalChunkText;
extern const char* const EPNGInvalidPaletteText;
extern const char* const EPNGMissingMultipleIDATText;
// Followed by ZlibErrorText of the code zlib answered.
extern const char* const EPNGZLIBErrorText;
extern const char* const EPNGNoImageDataText;
extern const char* const EPNGHeaderNotPresentText;
extern const char* const EPngIncompatibleChunksText;
extern const char* const EPngNoPaletteEntryText;
extern const char* const EPNGOutMemoryText;

// zlib's result codes -6..2 in words, e.g. "data error (-3)"; other codes
// give an empty text.
const char* ZlibErrorText(int code) noexcept;

} // namespace quorvel
