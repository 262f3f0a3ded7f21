// Starting the image library that vicline-prep and vicline-view use.
#pragma once

#include <vips/vips.h>

// The levels of the library's messages that are warnings rather than errors.
constexpr GLogLevelFlags kVipsWarningLevels =
    static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO);
// The log domain of the object system under the library.
constexpr char kObjectSystemDomain[] = "GLib-GObject";

// Starts libvips on one thread without an operation cache and without its
// plugin modules, with its warnings and those of the object system under it
// kept off standard error (what they report reaches the caller as a failure
// through the library's error text, or as a count of object warnings); false
// if it cannot start. Call once before any other use of the library, and
// before any thread uses it; `program` is argv[0].
bool vips_start(const char* program);

// The warnings of the object system raised on the calling thread since it
// began. They are counted per thread so that work on one thread never sees
// another's, and so that nothing is swapped in and out of the object
// system's one table of handlers while several threads work.
unsigned object_warnings_on_this_thread();
