// The image library's warnings that mean damaged data, per format, kept in
// one place for vicline-prep and the web page. Plain strings, without the
// image library.
#pragma once

#include <cstddef>
#include <iterator>

// The warnings that mean damaged data, per format, as the decoders word
// them: a failed checksum, data cut short or left over, compressed data that
// do not decode. The library goes on after them (a TIFF tile that fails to
// decode comes out black), so they are looked for once the picture is
// decoded. Every other warning is harmless and let pass: libtiff's unknown
// tags, libpng's "known incorrect sRGB profile". A JPEG's decoder has only
// warnings of damage, and fails on them all (fail_on); the other decoders
// fail on their errors.
// The library's own warning for a tile or strip its decoder failed on, which
// it goes on without, is damage in every format.
inline constexpr char kTileFailed[] = "error in tile";
inline constexpr const char* kTileMarkers[] = {kTileFailed};
// clang-format off
inline constexpr const char* kPngMarkers[] = {kTileFailed, "CRC error", "Extra compressed data", "Not enough image data",
                                                    "Too much image data", "Truncated", "incorrect data check"};
inline constexpr const char* kTiffMarkers[] = {
    kTileFailed,
    "Decoding error",        // deflate
    "Corrupted",             // LZW tables
    "Using code not yet in table", "Not enough data", "Read error", "Premature end of JPEG",
    "Corrupt JPEG data",     // libjpeg inside the TIFF
    "Bogus", "Seek error", "Unexpected end",
};
inline constexpr const char* kGifMarkers[] = {kTileFailed, "Unexpected end of GIF", "Invalid frame data"};
// clang-format on
struct DamageWarnings {
    const char* const* markers;
    std::size_t count;
};
inline constexpr DamageWarnings kTileDamage = {kTileMarkers, std::size(kTileMarkers)};
inline constexpr DamageWarnings kPngDamage = {kPngMarkers, std::size(kPngMarkers)};
inline constexpr DamageWarnings kTiffDamage = {kTiffMarkers, std::size(kTiffMarkers)};
inline constexpr DamageWarnings kGifDamage = {kGifMarkers, std::size(kGifMarkers)};

// Whether `warning` holds one of the list's markers.
bool damage_warning(const DamageWarnings& list, const char* warning);
