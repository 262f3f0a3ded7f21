// The message line for each reason the input picture was not taken: what was
// found and what was expected, about the file the reader says the user meant.
#include "convert/load_messages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <system_error>

#include "common/messages.h"
#include "convert/convert.h"

namespace {

namespace fs = std::filesystem;

// What the other formats that a first line names are called.
struct MagicName {
    const char* magic;
    const char* name;
};
constexpr MagicName kMagicNames[] = {
    {"P1", "plain PBM"},       {"P2", "plain PGM"},        {"P3", "plain PPM"},
    {"P4", "binary PBM"},      {"P5", "binary PGM"},       {"P6", "binary PPM"},
    {"P7", "PAM or word map"}, {"PF", "colour float map"}, {"Pf", "grey float map"},
};

// The format a first line names: its magic alone or followed by a blank.
const char* magic_name(const char* line) {
    for (const MagicName& known : kMagicNames) {
        const std::size_t length = std::strlen(known.magic);
        if (std::strncmp(line, known.magic, length) == 0 && (line[length] == '\0' || line[length] == ' '))
            return known.name;
    }
    return nullptr;
}

// Room for a header line of which every byte is shown as \xNN.
constexpr std::size_t kShownBytes = 4 * sizeof(vicline_read_report::found) + 4;
constexpr std::size_t kShownCharacters = 24;  // a longer first line is cut, then "..."

// `text` as a message shows it: printable characters as they are, a quote
// and a backslash escaped, anything else as \r, \t or \xNN.
void show_text(const char* text, char (&shown)[kShownBytes]) {
    std::size_t used = 0;
    std::size_t count = 0;
    for (; *text && count < kShownCharacters; ++text, ++count) {
        const unsigned char c = static_cast<unsigned char>(*text);
        const std::size_t room = kShownBytes - used;
        if (c == '"' || c == '\\')
            used += static_cast<std::size_t>(std::snprintf(shown + used, room, "\\%c", c));
        else if (c == '\r')
            used += static_cast<std::size_t>(std::snprintf(shown + used, room, "\\r"));
        else if (c == '\t')
            used += static_cast<std::size_t>(std::snprintf(shown + used, room, "\\t"));
        else if (c < ' ' || c > '~')
            used += static_cast<std::size_t>(std::snprintf(shown + used, room, "\\x%02X", c));
        else
            shown[used++] = static_cast<char>(c);
    }
    std::snprintf(shown + used, kShownBytes - used, "%s", *text ? "..." : "");
}

// The extension that `base` ends in, if it ends in one of those the reader
// appends; null otherwise.
const char* extension_given(const char* base) {
    const std::size_t length = std::strlen(base);
    for (vicline_pixel_kind kind : {VICLINE_GREY, VICLINE_RGB, VICLINE_WORD}) {
        const char* extension = vicline_kind_extension(kind);
        const std::size_t extension_length = std::strlen(extension);
        if (length > extension_length && std::strcmp(base + length - extension_length, extension) == 0)
            return extension;
    }
    return nullptr;
}

void report_open_failure(const char* base, const char* extension, int system_error) {
    if (system_error != ENOENT) {
        report(kViclineName, "%s%s: cannot open: %s", base, extension, std::strerror(system_error));
        return;
    }
    // The reader reports a missing ".ppm" only when none of the three exists.
    // A name given with its extension is the likeliest reason.
    std::error_code error;
    if (const char* given = extension_given(base)) {
        if (fs::is_regular_file(base, error))
            report(kViclineName, "%s%s: cannot open: %s; %s is a file: give the name without \"%s\"", base, extension,
                   std::strerror(system_error), base, given);
        else
            report(kViclineName, "%s%s: cannot open: %s; the extension is appended: give the base name, without \"%s\"",
                   base, extension, std::strerror(system_error), given);
        return;
    }
    report(kViclineName, "%s%s: cannot open: %s (no %s.pgm or %s.pfm either)", base, extension,
           std::strerror(system_error), base, base);
}

void report_first_line(const char* base, const char* extension, const vicline_read_report& load) {
    char shown[kShownBytes];
    show_text(load.found, shown);
    const char* name = magic_name(load.found);
    report_shown(kViclineName, "%s%s: first line is \"%s\"%s%s%s, expected \"%s\"", shown_text(base).c_str(),
                 shown_text(extension).c_str(), shown, name ? " (" : "", name ? name : "", name ? ")" : "",
                 vicline_kind_magic(load.kind));
}

}  // namespace

void report_picture_size(const char* base, const char* extension, std::uint32_t width, std::uint32_t height) {
    report(kViclineName, "%s%s: picture is %u × %u, expected %u × %u", base, extension, width, height, VICLINE_WIDTH,
           VICLINE_HEIGHT);
}

void report_load_failure(const char* base, const vicline_read_report& load) {
    const char* extension = vicline_kind_extension(load.kind);
    const unsigned long long promised = load.raster_bytes, found = load.found_bytes;
    switch (load.error) {
        case VICLINE_EOPEN: report_open_failure(base, extension, load.system_error); break;
        case VICLINE_EREAD:
            report(kViclineName, "%s%s: cannot read: %s", base, extension, std::strerror(load.system_error));
            break;
        case VICLINE_EEMPTY:
            report(kViclineName, "%s%s: file is empty, expected \"%s\" on the first line", base, extension,
                   vicline_kind_magic(load.kind));
            break;
        case VICLINE_EMAGIC: report_first_line(base, extension, load); break;
        case VICLINE_EONE_LINE_HEADER:
        case VICLINE_ECRLF:
        case VICLINE_ESIZE_LINE: report(kViclineName, "%s%s: %s", base, extension, vicline_strerror(load.error)); break;
        case VICLINE_EWIDTH_RANGE:
        case VICLINE_EHEIGHT_RANGE:
            report(kViclineName, "%s%s: %s \"%s\" out of range, expected 0 to %u", base, extension,
                   load.error == VICLINE_EWIDTH_RANGE ? "width" : "height", load.found, UINT32_MAX);
            break;
        case VICLINE_EDEEP_SAMPLES:
            report(kViclineName, "%s%s: maximum value %s, expected at most 255 (one-byte samples)", base, extension,
                   load.found);
            break;
        case VICLINE_EMAXVAL_ZERO:
            report(kViclineName, "%s%s: maximum value %s, expected 1 to 255", base, extension, load.found);
            break;
        case VICLINE_ESAMPLE:
            report(kViclineName, "%s%s: sample %u at raster byte %llu is above the maximum value %llu", base, extension,
                   load.sample, static_cast<unsigned long long>(load.sample_offset),
                   static_cast<unsigned long long>(load.max_value));
            break;
        case VICLINE_ETOO_SHORT:
            // A count that saturated stands for more bytes than 64 bits hold.
            if (promised == std::numeric_limits<std::uint64_t>::max())
                report(kViclineName, "%s%s: header promises %u × %u pixels (over 2^64 bytes), file holds %llu", base,
                       extension, load.width, load.height, found);
            else
                report(kViclineName, "%s%s: header promises %u × %u pixels (%llu bytes), file holds %llu", base,
                       extension, load.width, load.height, promised, found);
            break;
        case VICLINE_ELIMITS: report_picture_size(base, extension, load.width, load.height); break;
        case VICLINE_EEMPTY_ROWS:
            report(kViclineName, "%s%s: size line gives %u rows of no pixels", base, extension, load.height);
            break;
        case VICLINE_ENOMEM:
            // The file name itself, for which no memory was left, is a file
            // that could not be opened.
            if (load.system_error != 0)
                report_open_failure(base, extension, load.system_error);
            else
                report(kViclineName, "%s%s: out of memory for a %u × %u picture", base, extension, load.width,
                       load.height);
            break;
        case VICLINE_ESHORT_RASTER:
            report(kViclineName, "%s%s: raster ends after %llu of %llu bytes", base, extension, found, promised);
            break;
        default: report(kViclineName, "%s: %s", base, vicline_strerror(load.error)); break;
    }
}
