// Reading and writing portable-map pictures; the format is described in pnm.h.
#include "image/pnm.h"

#include <cerrno>
#include <cstring>
#include <iterator>
#include <limits>

#include "image/heap.h"

namespace {

constexpr unsigned kByteMax = 255;  // the largest one-byte sample

struct KindFormat {
    PixelKind kind;
    const char* extension;
    const char* magic;
};

// In the order in which the reader tries them.
constexpr KindFormat kFormats[] = {
    {PIXEL_GREY, ".pgm", "P5"},
    {PIXEL_RGB, ".ppm", "P6"},
    {PIXEL_WORD, ".pfm", "P7"},
};

const KindFormat* format_of(PixelKind kind) {
    for (const KindFormat& format : kFormats)
        if (format.kind == kind) return &format;
    return nullptr;
}

// Reads one header line into `line` (kHeaderLineBytes): at most 79
// characters, zero-terminated; the line feed is consumed, not stored.
void read_header_line(std::FILE* stream, char* line) {
    constexpr int kMaxChars = kHeaderLineBytes - 1;
    int stored = 0;
    while (stored < kMaxChars) {
        const int c = std::fgetc(stream);
        if (c == '\n' || c == EOF) break;
        line[stored++] = static_cast<char>(c);
    }
    if (stored == kMaxChars) {
        // A line of exactly 79 characters still has its line feed consumed;
        // a longer one continues as the next line.
        const int c = std::fgetc(stream);
        if (c != '\n' && c != EOF) std::ungetc(c, stream);
    }
    line[stored] = '\0';
}

void read_non_comment_line(std::FILE* stream, char* line) {
    do read_header_line(stream, line);
    while (line[0] == '#');
}

// Copies at most kHeaderLineBytes - 1 characters of `text` and a zero byte.
void keep_text(char* kept, const char* text, std::size_t length) {
    if (length > kHeaderLineBytes - 1) length = kHeaderLineBytes - 1;
    std::memcpy(kept, text, length);
    kept[length] = '\0';
}

// How one extension fared when it was tried and its file not accepted.
struct Attempt {
    LoadError error;
    int system_error;
    char first_line[kHeaderLineBytes];
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Why a first line that is not the magic was refused.
LoadError first_line_error(const char* line, const char* magic) {
    const std::size_t magic_length = std::strlen(magic);
    if (std::strncmp(line, magic, magic_length) != 0) return LOAD_WRONG_MAGIC;
    const char* rest = line + magic_length;
    if (std::strcmp(rest, "\r") == 0) return LOAD_CR_LF;
    if (!is_blank(*rest)) return LOAD_WRONG_MAGIC;
    while (is_blank(*rest)) ++rest;
    return *rest ? LOAD_ONE_LINE_HEADER : LOAD_WRONG_MAGIC;
}

// Gives base+extension open for reading just after a first line equal to
// its magic; null if it cannot be opened or its first line is anything else,
// with the reason in `attempt`. A failed joined name counts as a file that
// cannot be opened.
std::FILE* open_with_magic(const char* base, const KindFormat& format, Attempt* attempt) {
    *attempt = Attempt{LOAD_CANNOT_OPEN, ENOMEM, ""};
    char* path = join_path(base, format.extension);
    if (!path) return nullptr;
    errno = 0;
    std::FILE* stream = std::fopen(path, "rb");
    attempt->system_error = errno;
    heap_release(path);
    if (!stream) return nullptr;
    attempt->system_error = 0;
    char line[kHeaderLineBytes];
    errno = 0;
    read_header_line(stream, line);
    if (std::strcmp(line, format.magic) == 0) {
        std::memset(attempt, 0, sizeof *attempt);
        return stream;
    }
    if (std::ferror(stream)) {
        attempt->error = LOAD_CANNOT_READ;
        attempt->system_error = errno;
    } else if (line[0] == '\0' && std::feof(stream) && std::ftell(stream) == 0) {
        attempt->error = LOAD_EMPTY_FILE;
    } else {
        attempt->error = first_line_error(line, format.magic);
        keep_text(attempt->first_line, line, std::strlen(line));
    }
    std::fclose(stream);
    return nullptr;
}

// The file is not there (a name that could not be joined may name one).
bool attempt_found_no_file(const Attempt& attempt) {
    return attempt.error == LOAD_CANNOT_OPEN && attempt.system_error == ENOENT;
}

// The attempt the user most likely meant: the ".ppm" if it exists, else the
// first tried that exists, else the ".ppm".
std::size_t meant_attempt(const Attempt (&attempts)[std::size(kFormats)]) {
    const std::size_t rgb = static_cast<std::size_t>(format_of(PIXEL_RGB) - kFormats);
    if (!attempt_found_no_file(attempts[rgb])) return rgb;
    for (std::size_t i = 0; i < std::size(kFormats); ++i)
        if (!attempt_found_no_file(attempts[i])) return i;
    return rgb;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// One number of the size line, read as "%u" reads one: white space, an
// optional sign, digits. Gives false if there is none; `*token` and
// `*token_length` are the sign and digits, `*in_range` whether it is
// unsigned and below 2^32.
bool scan_size_number(const char** text, std::uint32_t* value, const char** token, std::size_t* token_length,
                      bool* in_range) {
    const char* p = *text;
    while (is_space(*p)) ++p;
    *token = p;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    if (!is_digit(*p)) return false;
    std::uint64_t number = 0;
    bool fits = true;
    for (; is_digit(*p); ++p) {
        number = number * 10 + static_cast<unsigned>(*p - '0');
        if (number > UINT32_MAX) {
            fits = false;
            number = UINT32_MAX;  // keeps the sum from wrapping
        }
    }
    *token_length = static_cast<std::size_t>(p - *token);
    *in_range = fits && !negative;
    *value = static_cast<std::uint32_t>(number);
    *text = p;
    return true;
}

// Reads the width and height of the size line into `report`; gives the error.
LoadError scan_size_line(const char* line, LoadReport* report) {
    std::uint32_t values[2];
    const char* tokens[2];
    std::size_t lengths[2];
    bool in_range[2];
    for (int i = 0; i < 2; ++i)
        if (!scan_size_number(&line, &values[i], &tokens[i], &lengths[i], &in_range[i])) return LOAD_BAD_SIZE_LINE;
    for (int i = 0; i < 2; ++i) {
        if (!in_range[i]) {
            keep_text(report->found, tokens[i], lengths[i]);
            return i == 0 ? LOAD_WIDTH_OUT_OF_RANGE : LOAD_HEIGHT_OUT_OF_RANGE;
        }
    }
    report->width = values[0];
    report->height = values[1];
    return LOAD_OK;
}

// Reads the maximum-value line: blanks, then its digits. Gives the error;
// `*max_value` is the value that the samples are scaled from (255 for a line
// without digits).
LoadError scan_max_value(const char* line, LoadReport* report, unsigned* max_value) {
    constexpr std::uint64_t kSaturated = std::numeric_limits<std::uint64_t>::max() / 10 - 9;
    *max_value = kByteMax;
    while (is_blank(*line)) ++line;
    const char* digits = line;
    std::uint64_t number = 0;
    for (; is_digit(*line); ++line)
        if (number < kSaturated) number = number * 10 + static_cast<unsigned>(*line - '0');
    if (line == digits) return LOAD_OK;
    report->max_value = number;
    if (number == 0 || number > kByteMax) {
        keep_text(report->found, digits, static_cast<std::size_t>(line - digits));
        return number == 0 ? LOAD_ZERO_MAX_VALUE : LOAD_DEEP_SAMPLES;
    }
    *max_value = static_cast<unsigned>(number);
    return LOAD_OK;
}

// Raster bytes left in a seekable stream after its position, or -1 if the
// stream cannot tell (a pipe or a device).
long long bytes_left(std::FILE* stream) {
    const long here = std::ftell(stream);
    if (here < 0 || std::fseek(stream, 0, SEEK_END) != 0) return -1;
    const long end = std::ftell(stream);
    if (std::fseek(stream, here, SEEK_SET) != 0 || end < here) return -1;
    return end - here;
}

// Scales the byte samples of a row read with maximum value `max_value` to
// 0..255; gives false, with the first sample above it in `report`, if any.
bool scale_row(unsigned char* row, std::size_t row_bytes, unsigned max_value, std::uint64_t row_offset,
               LoadReport* report) {
    for (std::size_t i = 0; i < row_bytes; ++i) {
        const unsigned sample = row[i];
        if (sample > max_value) {
            report->sample = row[i];
            report->sample_offset = row_offset + i;
            return false;
        }
        // netpbm's rescaling: the nearest of sample x 255 / max_value.
        row[i] = static_cast<unsigned char>((sample * kByteMax + max_value / 2) / max_value);
    }
    return true;
}

LoadError read_raster(std::FILE* stream, Image* image, unsigned max_value, LoadReport* report) {
    const std::size_t row_bytes = std::size_t{image->width} * pixel_bytes(image->kind);
    for (std::uint32_t y = 0; y < image->height; ++y) {
        unsigned char* row = image->rows[y];
        const std::uint64_t row_offset = report->found_bytes;
        const std::size_t got = std::fread(row, 1, row_bytes, stream);
        report->found_bytes += got;
        if (got != row_bytes) return LOAD_SHORT_RASTER;
        if (image->kind == PIXEL_WORD) {
            // The file holds each word least significant byte first.
            auto* words = reinterpret_cast<std::uint32_t*>(row);
            for (std::uint32_t x = 0; x < image->width; ++x) {
                const unsigned char* b = row + 4 * std::size_t{x};
                words[x] = std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 |
                           std::uint32_t{b[3]} << 24;
            }
        } else if (max_value != kByteMax && !scale_row(row, row_bytes, max_value, row_offset, report)) {
            return LOAD_SAMPLE_ABOVE_MAX;
        }
    }
    return LOAD_OK;
}

Image* fail(std::FILE* stream, LoadReport* report, LoadError error) {
    if (stream) std::fclose(stream);
    report->error = error;
    return nullptr;
}

}  // namespace

// Gives base followed by extension as a new heap string, or null.
char* join_path(const char* base, const char* extension) {
    const std::size_t base_length = std::strlen(base);
    const std::size_t extension_length = std::strlen(extension);
    if (base_length > std::numeric_limits<std::size_t>::max() - extension_length - 1) return nullptr;
    auto path = static_cast<char*>(heap_alloc(base_length + extension_length + 1));
    if (!path) return nullptr;
    std::memcpy(path, base, base_length);
    std::memcpy(path + base_length, extension, extension_length + 1);
    return path;
}

const char* load_error_text(LoadError error) {
    switch (error) {
        case LOAD_OK: return "loaded";
        case LOAD_NO_NAME: return "no picture name";
        case LOAD_CANNOT_OPEN: return "cannot open";
        case LOAD_CANNOT_READ: return "cannot read";
        case LOAD_EMPTY_FILE: return "file is empty";
        case LOAD_WRONG_MAGIC: return "first line is not the magic";
        case LOAD_ONE_LINE_HEADER: return "header on one line, expected the magic alone on the first line";
        case LOAD_CR_LF: return "line ends in CR LF, expected LF alone";
        case LOAD_BAD_SIZE_LINE: return "size line does not hold a width and a height";
        case LOAD_WIDTH_OUT_OF_RANGE: return "width out of range";
        case LOAD_HEIGHT_OUT_OF_RANGE: return "height out of range";
        case LOAD_DEEP_SAMPLES: return "maximum value asks for two-byte samples";
        case LOAD_ZERO_MAX_VALUE: return "maximum value 0";
        case LOAD_EMPTY_ROWS: return "rows of no pixels";
        case LOAD_LARGER_THAN_FILE: return "header promises more than the file holds";
        case LOAD_OVER_LIMITS: return "picture larger than allowed";
        case LOAD_NO_MEMORY: return "out of memory";
        case LOAD_SHORT_RASTER: return "raster ends early";
        case LOAD_SAMPLE_ABOVE_MAX: return "sample above the maximum value";
    }
    return "unknown error";
}

const char* kind_extension(PixelKind kind) {
    const KindFormat* format = format_of(kind);
    return format ? format->extension : nullptr;
}

const char* kind_magic(PixelKind kind) {
    const KindFormat* format = format_of(kind);
    return format ? format->magic : nullptr;
}

Image* image_load(const char* base, LoadReport* report, LoadLimits limits) {
    LoadReport ignored;
    if (!report) report = &ignored;
    *report = LoadReport{};
    if (!base) return fail(nullptr, report, LOAD_NO_NAME);

    std::FILE* stream = nullptr;
    Attempt attempts[std::size(kFormats)];
    for (std::size_t i = 0; i < std::size(kFormats) && !stream; ++i) {
        stream = open_with_magic(base, kFormats[i], &attempts[i]);
        if (stream) report->kind = kFormats[i].kind;
    }
    if (!stream) {
        const std::size_t meant = meant_attempt(attempts);
        report->kind = kFormats[meant].kind;
        report->system_error = attempts[meant].system_error;
        std::memcpy(report->found, attempts[meant].first_line, sizeof report->found);
        return fail(nullptr, report, attempts[meant].error);
    }

    char line[kHeaderLineBytes];
    read_non_comment_line(stream, line);
    const LoadError size_error = scan_size_line(line, report);
    if (size_error != LOAD_OK) return fail(stream, report, size_error);
    const std::uint32_t width = report->width, height = report->height;

    read_non_comment_line(stream, line);
    unsigned max_value = kByteMax;
    const LoadError max_error = scan_max_value(line, report, &max_value);
    if (max_error != LOAD_OK) return fail(stream, report, max_error);

    // Rows of no pixels need no raster, so the file's length cannot bound
    // their number, yet each takes a block and a table slot: "0 2000000000"
    // alone would reserve gigabytes.
    if (width == 0 && height > 0) return fail(stream, report, LOAD_EMPTY_ROWS);

    // Width times height fits 64 bits, but times the bytes of a pixel it may
    // not (2^31 x 2^31 words would wrap to 0), so the count saturates: no file
    // holds that much. Checking it against the file before allocating keeps a
    // tiny file from reserving gigabytes.
    const std::uint64_t pixels = std::uint64_t{width} * height;
    const std::uint64_t per_pixel = pixel_bytes(report->kind);
    const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    report->raster_bytes = pixels > most / per_pixel ? most : pixels * per_pixel;
    const long long left = bytes_left(stream);
    if (left >= 0 && report->raster_bytes > static_cast<std::uint64_t>(left)) {
        report->found_bytes = static_cast<std::uint64_t>(left);
        return fail(stream, report, LOAD_LARGER_THAN_FILE);
    }
    // A pipe cannot tell its length, so only the caller's limits keep its
    // header from reserving what it likes.
    if (width > limits.max_width || height > limits.max_height) return fail(stream, report, LOAD_OVER_LIMITS);

    Image* image = image_create(width, height, report->kind);
    if (!image) return fail(stream, report, LOAD_NO_MEMORY);
    const LoadError raster_error = read_raster(stream, image, max_value, report);
    if (raster_error != LOAD_OK) {
        image_destroy(image);
        return fail(stream, report, raster_error);
    }
    std::fclose(stream);
    report->error = LOAD_OK;
    return image;
}

bool image_save(const char* base, const Image* image, int* system_error) {
    int ignored;
    if (!system_error) system_error = &ignored;
    *system_error = EINVAL;
    if (!base || !image) return false;
    const KindFormat* format = format_of(image->kind);
    if (!format) return false;
    *system_error = ENOMEM;
    char* path = join_path(base, format->extension);
    if (!path) return false;
    errno = 0;
    std::FILE* stream = std::fopen(path, "wb");
    *system_error = errno;
    heap_release(path);
    if (!stream) return false;

    bool written = std::fprintf(stream, "%s\n%u %u\n255\n", format->magic, image->width, image->height) > 0;
    const std::size_t row_bytes = std::size_t{image->width} * pixel_bytes(image->kind);
    for (std::uint32_t y = 0; y < image->height && written; ++y) {
        const unsigned char* row = image->rows[y];
        if (image->kind != PIXEL_WORD) {
            written = std::fwrite(row, 1, row_bytes, stream) == row_bytes;
            continue;
        }
        const auto* words = reinterpret_cast<const std::uint32_t*>(row);
        for (std::uint32_t x = 0; x < image->width && written; ++x) {
            const unsigned char bytes[4] = {
                static_cast<unsigned char>(words[x]), static_cast<unsigned char>(words[x] >> 8),
                static_cast<unsigned char>(words[x] >> 16), static_cast<unsigned char>(words[x] >> 24)};
            written = std::fwrite(bytes, 1, sizeof bytes, stream) == sizeof bytes;
        }
    }
    int error = written ? 0 : errno;
    if (std::fclose(stream) != 0 && written) {
        written = false;
        error = errno;
    }
    *system_error = error;
    return written;
}
