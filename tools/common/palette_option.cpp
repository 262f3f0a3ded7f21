/*
 * Resolves the value in two steps: built-in names are tried first, and only a value that matches
 * none is read as a file. The file is loaded whole, parsed from memory by the library and released
 * on one path whatever the outcome.
 */
#include "common/palette_option.h"

#include <cstring>
#include <string>

#include "common/file_io.h"
#include "common/messages.h"

namespace {

// Far above any palette file: 16 colour lines and their comments.
constexpr std::size_t kMostPaletteBytes = 1 << 20;

}  // namespace

bool take_palette(const char* program, const char* value, vicline_palette* palette) {
    // A built-in name wins over a file of the same name in the current folder.
    if (const vicline_palette* named = vicline_palette_named(value)) {
        *palette = *named;
        return true;
    }
    FileBytes bytes{};
    const FileResult result = read_whole_file(value, kMostPaletteBytes, &bytes);
    bool read = false;
    // The value may be a mistyped set name as well as a missing file, so this line lists the
    // names.
    if (result.step == FILE_CANNOT_OPEN) {
        std::string names;
        for (std::size_t i = 0; vicline_palette_name(i); ++i)
            names += std::string(i ? ", " : "") + vicline_palette_name(i);
        report(program, "%s: no built-in palette (%s) and no palette file: cannot open: %s", value, names.c_str(),
               std::strerror(result.system_error));
    } else if (result.step != FILE_DONE) {
        report_unread(program, value, result);
    } else {
        vicline_palette_report fault{};
        read = vicline_palette_read(bytes.data, bytes.size, palette, &fault) == VICLINE_OK;
        if (!read && fault.line == 0)
            report(program, "%s: expected %s, found %s", value, fault.expected, fault.found);
        else if (!read && fault.found[0] == '\0')
            report(program, "%s: line %zu: expected %s", value, fault.line, fault.expected);
        else if (!read)
            report(program, "%s: line %zu: expected %s, found '%s'", value, fault.line, fault.expected, fault.found);
    }
    file_bytes_release(&bytes);
    return read;
}
