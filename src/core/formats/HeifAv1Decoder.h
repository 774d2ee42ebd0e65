#pragma once
// AV1 pictures inside AVIF files, decoded by libdav1d for libheif without
// anything printed: libheif's own AV1 decoder leaves libdav1d's logger on
// stderr, where damaged files put "Unknown OBU type" and the like.

namespace quorvel {

// The name libheif knows this decoder by (heif_decoding_options::decoder_id).
inline constexpr const char* kQuietAv1DecoderId = "quorvel-dav1d";

// Registers the decoder with libheif once per process, ahead of the built-in
// AV1 decoders. Call after heif_init. The pictures it hands to libheif are the
// decoder's own planes (grey or YCbCr 4:2:0/4:2:2/4:4:4, 8 to 12 bits) with the
// colour description of the AV1 sequence header, as the built-in one gives.
void RegisterQuietAv1Decoder();

} // namespace quorvel
