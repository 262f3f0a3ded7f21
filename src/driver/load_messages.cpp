// The message line for each reason the input picture was not taken: what was
// found and what was expected, about the file the reader says the user meant.
#include "driver/load_messages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// What the other formats that a first line names are called.
struct MagicName {
    const char* magic;
    const char* name;
};
constexpr MagicName kMagicNames[] = {
    {"P1", "plain PBM"},  {"P2", "plain PGM"},  {"P3", "plain PPM"},        {"P4", "binary PBM"},
    {"P5", "binary PGM"}, {"P6", "binary PPM"}, {"P7", "PAM or word map"}, {"PF", "colour float map"},
    {"Pf", "grey float map"},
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
constexpr std::size_t kShownBytes = 4 * kHeaderLineBytes + 4;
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

// The extension that `base` ends in, if `base` itself is a file whose name
// ends in one of those the reader appends; null otherwise.
const char* extension_given(const char* base) {
    const std::size_t length = std::strlen(base);
    for (PixelKind kind : {PIXEL_GREY, PIXEL_RGB, PIXEL_WORD}) {
        const char* extension = kind_extension(kind);
        const std::size_t extension_length = std::strlen(extension);
        std::error_code error;
        if (length > extension_length && std::strcmp(base + length - extension_length, extension) == 0 &&
            fs::is_regular_file(base, error))
            return extension;
    }
    return nullptr;
}

void report_open_failure(const char* base, const char* extension, int system_error) {
    if (system_error != ENOENT) {
        std::fprintf(stderr, "vicline: %s%s: cannot open: %s\n", base, extension, std::strerror(system_error));
        return;
    }
    // The reader reports a missing ".ppm" only when none of the three exists.
    if (const char* given = extension_given(base))
        std::fprintf(stderr, "vicline: %s%s: cannot open: %s; %s is a file: give the name without \"%s\"\n", base,
                     extension, std::strerror(system_error), base, given);
    else
        std::fprintf(stderr, "vicline: %s%s: cannot open: %s (no %s.pgm or %s.pfm either)\n", base, extension,
                     std::strerror(system_error), base, base);
}

void report_first_line(const char* base, const char* extension, const LoadReport& report) {
    char shown[kShownBytes];
    show_text(report.found, shown);
    const char* name = magic_name(report.found);
    std::fprintf(stderr, "vicline: %s%s: first line is \"%s\"%s%s%s, expected \"%s\"\n", base, extension, shown,
                 name ? " (" : "", name ? name : "", name ? ")" : "", kind_magic(report.kind));
}

}  // namespace

void report_picture_size(const char* base, const char* extension, std::uint32_t width, std::uint32_t height) {
    std::fprintf(stderr, "vicline: %s%s: picture is %u × %u, expected %u × %u\n", base, extension, width, height,
                 kPictureWidth, kLines);
}

void report_load_failure(const char* base, const LoadReport& report) {
    const char* extension = kind_extension(report.kind);
    const unsigned long long promised = report.raster_bytes, found = report.found_bytes;
    switch (report.error) {
        case LOAD_CANNOT_OPEN: report_open_failure(base, extension, report.system_error); break;
        case LOAD_CANNOT_READ:
            std::fprintf(stderr, "vicline: %s%s: cannot read: %s\n", base, extension,
                         std::strerror(report.system_error));
            break;
        case LOAD_EMPTY_FILE:
            std::fprintf(stderr, "vicline: %s%s: file is empty, expected \"%s\" on the first line\n", base, extension,
                         kind_magic(report.kind));
            break;
        case LOAD_WRONG_MAGIC: report_first_line(base, extension, report); break;
        case LOAD_ONE_LINE_HEADER:
        case LOAD_CR_LF:
        case LOAD_BAD_SIZE_LINE:
            std::fprintf(stderr, "vicline: %s%s: %s\n", base, extension, load_error_text(report.error));
            break;
        case LOAD_WIDTH_OUT_OF_RANGE:
        case LOAD_HEIGHT_OUT_OF_RANGE:
            std::fprintf(stderr, "vicline: %s%s: %s \"%s\" out of range, expected 0 to %u\n", base, extension,
                         report.error == LOAD_WIDTH_OUT_OF_RANGE ? "width" : "height", report.found, UINT32_MAX);
            break;
        case LOAD_DEEP_SAMPLES:
            std::fprintf(stderr, "vicline: %s%s: maximum value %s, expected at most 255 (one-byte samples)\n", base,
                         extension, report.found);
            break;
        case LOAD_ZERO_MAX_VALUE:
            std::fprintf(stderr, "vicline: %s%s: maximum value %s, expected 1 to 255\n", base, extension,
                         report.found);
            break;
        case LOAD_SAMPLE_ABOVE_MAX:
            std::fprintf(stderr, "vicline: %s%s: sample %u at raster byte %llu is above the maximum value %llu\n",
                         base, extension, report.sample, static_cast<unsigned long long>(report.sample_offset),
                         static_cast<unsigned long long>(report.max_value));
            break;
        case LOAD_LARGER_THAN_FILE:
            // A count that saturated stands for more bytes than 64 bits hold.
            if (promised == std::numeric_limits<std::uint64_t>::max())
                std::fprintf(stderr,
                             "vicline: %s%s: header promises %u × %u pixels (over 2^64 bytes), file holds %llu\n", base,
                             extension, report.width, report.height, found);
            else
                std::fprintf(stderr, "vicline: %s%s: header promises %u × %u pixels (%llu bytes), file holds %llu\n",
                             base, extension, report.width, report.height, promised, found);
            break;
        case LOAD_OVER_LIMITS: report_picture_size(base, extension, report.width, report.height); break;
        case LOAD_EMPTY_ROWS:
            std::fprintf(stderr, "vicline: %s%s: size line gives %u rows of no pixels\n", base, extension,
                         report.height);
            break;
        case LOAD_NO_MEMORY:
            std::fprintf(stderr, "vicline: %s%s: out of memory for a %u × %u picture\n", base, extension,
                         report.width, report.height);
            break;
        case LOAD_SHORT_RASTER:
            std::fprintf(stderr, "vicline: %s%s: raster ends after %llu of %llu bytes\n", base, extension, found,
                         promised);
            break;
        case LOAD_OK:
        case LOAD_NO_NAME: std::fprintf(stderr, "vicline: %s: %s\n", base, load_error_text(report.error)); break;
    }
}
