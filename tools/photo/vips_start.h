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
// through the library's error text); false if it cannot start. Call once
// before any other use of the library; `program` is argv[0].
bool vips_start(const char* program);
