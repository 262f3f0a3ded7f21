#include "vips/vips_start.h"

#if VICLINE_PREP_HEIF
#include <dlfcn.h>
#include <gmodule.h>
#endif

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace {

// The library loads its plugin modules (loaders through ImageMagick, PDF,
// HEIF, JPEG XL, slide scanners) at start-up from the install prefix; the
// tools read no format they hold but HEIF's, and loading them all costs every
// run some 7 MB and 50 ms. A prefix without modules skips them; a VIPSHOME
// that the user set is left alone.
constexpr char kPrefixVariable[] = "VIPSHOME";
constexpr char kPrefixWithoutModules[] = "/nonexistent";

#if VICLINE_PREP_HEIF
// HEIC and AVIF are read through one of those modules, loaded here alone. The
// library's own loader does no more for each module it finds than open it
// (lazily bound), which runs the module's check_init and registers its
// types; opening this one file does that without a folder holding it alone.
// The folder is the library's: its module folder, for its own version,
// beside the libvips file actually loaded. The library's guess of its libdir
// cannot say: it follows the prefix pointed away above.
constexpr char kModulePath[] = "%s/vips-modules-%d.%d/vips-heif." G_MODULE_SUFFIX;
constexpr char kHeifLoaderType[] = "VipsForeignLoadHeifSource";
constexpr int kMajorVersion = 0, kMinorVersion = 1;  // vips_version's fields

// Registers the HEIF loader unless the library has it already (from a
// VIPSHOME the user set); a module missing or unable to load (libheif
// missing) leaves HEIC and AVIF unread and the rest as it is.
void load_heif_module() {
    if (g_type_from_name(kHeifLoaderType) || !g_module_supported()) return;
    Dl_info library;
    if (!dladdr(reinterpret_cast<void*>(&vips_init), &library) || !library.dli_fname) return;
    gchar* folder = g_path_get_dirname(library.dli_fname);
    gchar* path = g_strdup_printf(kModulePath, folder, vips_version(kMajorVersion), vips_version(kMinorVersion));
    // Never closed: the types it registers live as long as the process.
    g_module_open(path, G_MODULE_BIND_LAZY);
    g_free(path);
    g_free(folder);
}
#endif

struct WarningLog {
    std::mutex lock;
    std::uint64_t count = 0;
    char kept[kKeptWarnings][kWarningBytes] = {};
};
WarningLog warning_log;

void keep_warning(const char*, GLogLevelFlags, const char* message, void*) {
    const std::lock_guard<std::mutex> guard(warning_log.lock);
    std::snprintf(warning_log.kept[warning_log.count % kKeptWarnings], kWarningBytes, "%s", message ? message : "");
    ++warning_log.count;
}

thread_local unsigned object_warnings = 0;

void count_object_warning(const char*, GLogLevelFlags, const char*, void*) { ++object_warnings; }

}  // namespace

bool vips_start(const char* program) {
    g_setenv(kPrefixVariable, kPrefixWithoutModules, FALSE);
    if (VIPS_INIT(program)) return false;
#if VICLINE_PREP_HEIF
    load_heif_module();
#endif
    g_log_set_handler("VIPS", kVipsWarningLevels, keep_warning, nullptr);
    g_log_set_handler(kObjectSystemDomain, kVipsWarningLevels, count_object_warning, nullptr);
    vips_concurrency_set(1);
    vips_cache_set_max(0);
    return true;
}

unsigned object_warnings_on_this_thread() { return object_warnings; }

std::uint64_t library_warnings_so_far() {
    const std::lock_guard<std::mutex> guard(warning_log.lock);
    return warning_log.count;
}

bool library_warned_since(std::uint64_t since, const DamageWarnings& damage, char* text, std::size_t size) {
    const std::lock_guard<std::mutex> guard(warning_log.lock);
    const std::uint64_t first =
        std::max(since, warning_log.count > kKeptWarnings ? warning_log.count - kKeptWarnings : 0);
    for (std::uint64_t n = first; n < warning_log.count; ++n) {
        const char* warning = warning_log.kept[n % kKeptWarnings];
        if (damage_warning(damage, warning)) {
            if (size) std::snprintf(text, size, "%s", warning);
            return true;
        }
    }
    return false;
}
