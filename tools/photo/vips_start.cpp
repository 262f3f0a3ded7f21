#include "photo/vips_start.h"

namespace {

// The library loads its plugin modules (loaders through ImageMagick, PDF,
// HEIF, JPEG XL, slide scanners) at start-up from the install prefix; no tool
// here reads or writes a format they hold, and loading them costs every run
// some 7 MB and 50 ms. A prefix without modules skips them; a VIPSHOME that
// the user set is left alone.
constexpr char kPrefixVariable[] = "VIPSHOME";
constexpr char kPrefixWithoutModules[] = "/nonexistent";

void drop_message(const char*, GLogLevelFlags, const char*, void*) {}

thread_local unsigned object_warnings = 0;

void count_object_warning(const char*, GLogLevelFlags, const char*, void*) { ++object_warnings; }

}  // namespace

bool vips_start(const char* program) {
    g_setenv(kPrefixVariable, kPrefixWithoutModules, FALSE);
    if (VIPS_INIT(program)) return false;
    g_log_set_handler("VIPS", kVipsWarningLevels, drop_message, nullptr);
    g_log_set_handler(kObjectSystemDomain, kVipsWarningLevels, count_object_warning, nullptr);
    vips_concurrency_set(1);
    vips_cache_set_max(0);
    return true;
}

unsigned object_warnings_on_this_thread() { return object_warnings; }
