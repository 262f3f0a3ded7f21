#include "photo/vips_start.h"

#include <initializer_list>

namespace {

// The library loads its plugin modules (loaders through ImageMagick, PDF,
// HEIF, JPEG XL, slide scanners) at start-up from the install prefix; no tool
// here reads or writes a format they hold, and loading them costs every run
// some 7 MB and 50 ms. A prefix without modules skips them; a VIPSHOME that
// the user set is left alone.
constexpr char kPrefixVariable[] = "VIPSHOME";
constexpr char kPrefixWithoutModules[] = "/nonexistent";

void drop_message(const char*, GLogLevelFlags, const char*, void*) {}

}  // namespace

bool vips_start(const char* program) {
    g_setenv(kPrefixVariable, kPrefixWithoutModules, FALSE);
    if (VIPS_INIT(program)) return false;
    for (const char* domain : {"VIPS", kObjectSystemDomain})
        g_log_set_handler(domain, kVipsWarningLevels, drop_message, nullptr);
    vips_concurrency_set(1);
    vips_cache_set_max(0);
    return true;
}
