// Starting the image library that vicline-prep, vicline-view and vicline-photo use.
#pragma once

#include <cstddef>
#include <cstdint>

#include <vips/vips.h>

#include "guard/damage_warnings.h"

// The levels of the library's messages that are warnings rather than errors.
constexpr GLogLevelFlags kVipsWarningLevels =
    static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO);
// The log domain of the object system under the library.
constexpr char kObjectSystemDomain[] = "GLib-GObject";

// Starts libvips on one thread without an operation cache and without its
// plugin modules but the HEIF one (where the build reads HEIC and AVIF and
// the module loads), with its warnings and those of the object system under
// it kept off standard error (what they report reaches the caller as a
// failure through the library's error text, or as a count of object
// warnings); false if it cannot start. Call once before any other use of the library, and
// before any thread uses it; `program` is argv[0].
bool vips_start(const char* program);

// The warnings of the object system raised on the calling thread since it
// began. They are counted per thread so that work on one thread never sees
// another's, and so that nothing is swapped in and out of the object
// system's one table of handlers while several threads work.
unsigned object_warnings_on_this_thread();

// The library's own warnings (its decoders' among them: libtiff's and
// libjpeg's inside a TIFF, a tile that failed to decode) are numbered in the
// order they come, from any thread, and the latest kKeptWarnings kept.
constexpr std::size_t kKeptWarnings = 64;
constexpr std::size_t kWarningBytes = 160;

// How many warnings have come so far.
std::uint64_t library_warnings_so_far();

// Whether one of the kept warnings numbered after `since` is one of
// `damage`'s, with the first such warning's text (cut to `size` - 1
// bytes) in `text`. Work on other threads at the same time may have raised
// it: the caller that needs to be sure repeats its work alone.
bool library_warned_since(std::uint64_t since, const DamageWarnings& damage, char* text, std::size_t size);
