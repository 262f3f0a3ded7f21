// Reading and writing portable-map pictures; the format is described in pnm.h.
#include "image/pnm.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <iterator>
#include <limits>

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

// Where a picture's bytes come from: an open file or a block of memory. Both
// read alike, so that a picture held in memory is taken or refused exactly
// as the same bytes in a file would be.
struct Source {
    std::FILE* file;  // null for memory
    const unsigned char* data;
    std::size_t size, position;
};

Source file_source(std::FILE* file) { return Source{file, nullptr, 0, 0}; }
Source memory_source(const void* data, std::size_t size) {
    return Source{nullptr, static_cast<const unsigned char*>(data), size, 0};
}

int source_get(Source& source) {
    if (source.file) return std::fgetc(source.file);
    return source.position < source.size ? source.data[source.position++] : EOF;
}

// Puts back the character that source_get just gave.
void source_unget(Source& source, int c) {
    if (source.file)
        std::ungetc(c, source.file);
    else
        --source.position;
}

std::size_t source_read(Source& source, void* out, std::size_t bytes) {
    if (source.file) return std::fread(out, 1, bytes, source.file);
    const std::size_t got = std::min(bytes, source.size - source.position);
    if (got > 0) std::memcpy(out, source.data + source.position, got);
    source.position += got;
    return got;
}

bool source_failed(const Source& source) { return source.file && std::ferror(source.file); }

// True once the source has given every byte, when it gave none at all.
bool source_was_empty(const Source& source) {
    if (source.file) return std::feof(source.file) && std::ftell(source.file) == 0;
    return source.size == 0;
}

void source_close(Source& source) {
    if (source.file) std::fclose(source.file);
    source.file = nullptr;
}

// Reads one header line into `line` (kHeaderLineBytes): at most 79
// characters, zero-terminated; the line feed is consumed, not stored.
void read_header_line(Source& stream, char* line) {
    constexpr int kMaxChars = kHeaderLineBytes - 1;
    int stored = 0;
    while (stored < kMaxChars) {
        const int c = source_get(stream);
        if (c == '\n' || c == EOF) break;
        line[stored++] = static_cast<char>(c);
    }
    if (stored == kMaxChars) {
        // A line of exactly 79 characters still has its line feed consumed;
        // a longer one continues as the next line.
        const int c = source_get(stream);
        if (c != '\n' && c != EOF) source_unget(stream, c);
    }
    line[stored] = '\0';
}

void read_non_comment_line(Source& stream, char* line) {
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

// Reads the first line of `stream` and gives true if it is the magic of
// `format`; otherwise false with the reason in `attempt`.
bool check_first_line(Source& stream, const KindFormat& format, Attempt* attempt) {
    char line[kHeaderLineBytes];
    errno = 0;
    read_header_line(stream, line);
    if (std::strcmp(line, format.magic) == 0) {
        std::memset(attempt, 0, sizeof *attempt);
        return true;
    }
    if (source_failed(stream)) {
        attempt->error = LOAD_CANNOT_READ;
        attempt->system_error = errno;
    } else if (line[0] == '\0' && source_was_empty(stream)) {
        attempt->error = LOAD_EMPTY_FILE;
    } else {
        attempt->error = first_line_error(line, format.magic);
        keep_text(attempt->first_line, line, std::strlen(line));
    }
    return false;
}

// Gives base+extension open for reading just after a first line equal to
// its magic; a source of no file if it cannot be opened or its first line is
// anything else, with the reason in `attempt`. A failed joined name counts
// as a file that cannot be opened.
Source open_with_magic(const char* base, const KindFormat& format, Attempt* attempt, const Heap& heap) {
    *attempt = Attempt{LOAD_CANNOT_OPEN, ENOMEM, ""};
    char* path = join_path(base, format.extension, heap);
    if (!path) return file_source(nullptr);
    errno = 0;
    Source stream = file_source(std::fopen(path, "rb"));
    attempt->system_error = errno;
    heap_release(heap, path);
    if (!stream.file) return stream;
    attempt->system_error = 0;
    if (!check_first_line(stream, format, attempt)) source_close(stream);
    return stream;
}

// The format whose magic begins the bytes (the pixmap when none does), for
// a picture in memory, which has no extension to say.
const KindFormat& format_of_bytes(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (const KindFormat& format : kFormats)
        if (size >= 2 && bytes[0] == static_cast<unsigned char>(format.magic[0]) &&
            bytes[1] == static_cast<unsigned char>(format.magic[1]))
            return format;
    return *format_of(PIXEL_RGB);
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

// Raster bytes left in a source after its position, or -1 if it cannot tell
// (a pipe or a device).
long long bytes_left(const Source& source) {
    if (!source.file) return static_cast<long long>(source.size - source.position);
    std::FILE* stream = source.file;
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

LoadError read_raster(Source& stream, Image* image, unsigned max_value, LoadReport* report) {
    const std::size_t row_bytes = std::size_t{image->width} * pixel_bytes(image->kind);
    for (std::uint32_t y = 0; y < image->height; ++y) {
        unsigned char* row = image->rows[y];
        const std::uint64_t row_offset = report->found_bytes;
        const std::size_t got = source_read(stream, row, row_bytes);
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

Image* fail(Source& stream, LoadReport* report, LoadError error) {
    source_close(stream);
    report->error = error;
    return nullptr;
}

}  // namespace

// Gives base followed by extension as a new heap string, or null.
char* join_path(const char* base, const char* extension, const Heap& heap) {
    const std::size_t base_length = std::strlen(base);
    const std::size_t extension_length = std::strlen(extension);
    if (base_length > std::numeric_limits<std::size_t>::max() - extension_length - 1) return nullptr;
    auto path = static_cast<char*>(heap_take(heap, base_length + extension_length + 1));
    if (!path) return nullptr;
    std::memcpy(path, base, base_length);
    std::memcpy(path + base_length, extension, extension_length + 1);
    return path;
}

vicline_error load_error_code(LoadError error) {
    switch (error) {
        case LOAD_OK: return VICLINE_OK;
        case LOAD_NO_NAME: return VICLINE_EINVAL;
        case LOAD_CANNOT_OPEN: return VICLINE_EOPEN;
        case LOAD_CANNOT_READ: return VICLINE_EREAD;
        case LOAD_EMPTY_FILE: return VICLINE_EEMPTY;
        case LOAD_WRONG_MAGIC: return VICLINE_EMAGIC;
        case LOAD_ONE_LINE_HEADER: return VICLINE_EONE_LINE_HEADER;
        case LOAD_CR_LF: return VICLINE_ECRLF;
        case LOAD_BAD_SIZE_LINE: return VICLINE_ESIZE_LINE;
        case LOAD_WIDTH_OUT_OF_RANGE: return VICLINE_EWIDTH_RANGE;
        case LOAD_HEIGHT_OUT_OF_RANGE: return VICLINE_EHEIGHT_RANGE;
        case LOAD_DEEP_SAMPLES: return VICLINE_EDEEP_SAMPLES;
        case LOAD_ZERO_MAX_VALUE: return VICLINE_EMAXVAL_ZERO;
        case LOAD_EMPTY_ROWS: return VICLINE_EEMPTY_ROWS;
        case LOAD_LARGER_THAN_FILE: return VICLINE_ETOO_SHORT;
        case LOAD_OVER_LIMITS: return VICLINE_ELIMITS;
        case LOAD_NO_MEMORY: return VICLINE_ENOMEM;
        case LOAD_SHORT_RASTER: return VICLINE_ESHORT_RASTER;
        case LOAD_SAMPLE_ABOVE_MAX: return VICLINE_ESAMPLE;
    }
    return VICLINE_EINVAL;
}

const char* load_error_text(LoadError error) { return vicline_strerror(load_error_code(error)); }

const char* kind_extension(PixelKind kind) {
    const KindFormat* format = format_of(kind);
    return format ? format->extension : nullptr;
}

const char* kind_magic(PixelKind kind) {
    const KindFormat* format = format_of(kind);
    return format ? format->magic : nullptr;
}


namespace {

// Reads the rest of a picture whose magic line `stream` has just given.
Image* read_after_magic(Source& stream, LoadReport* report, LoadLimits limits, const Heap& heap) {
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

    Image* image = image_create(width, height, report->kind, heap);
    if (!image) return fail(stream, report, LOAD_NO_MEMORY);
    const LoadError raster_error = read_raster(stream, image, max_value, report);
    if (raster_error != LOAD_OK) {
        image_destroy(image, heap);
        return fail(stream, report, raster_error);
    }
    source_close(stream);
    report->error = LOAD_OK;
    return image;
}

}  // namespace

Image* image_load(const char* base, LoadReport* report, LoadLimits limits, const Heap& heap) {
    LoadReport ignored;
    if (!report) report = &ignored;
    *report = LoadReport{};
    Source stream = file_source(nullptr);
    if (!base) return fail(stream, report, LOAD_NO_NAME);

    Attempt attempts[std::size(kFormats)];
    for (std::size_t i = 0; i < std::size(kFormats) && !stream.file; ++i) {
        stream = open_with_magic(base, kFormats[i], &attempts[i], heap);
        if (stream.file) report->kind = kFormats[i].kind;
    }
    if (!stream.file) {
        const std::size_t meant = meant_attempt(attempts);
        report->kind = kFormats[meant].kind;
        report->system_error = attempts[meant].system_error;
        std::memcpy(report->found, attempts[meant].first_line, sizeof report->found);
        return fail(stream, report, attempts[meant].error);
    }
    return read_after_magic(stream, report, limits, heap);
}

Image* image_read(const void* data, std::size_t size, LoadReport* report, LoadLimits limits, const Heap& heap) {
    LoadReport ignored;
    if (!report) report = &ignored;
    *report = LoadReport{};
    Source stream = memory_source(data, data ? size : 0);
    const KindFormat& format = format_of_bytes(stream.data, stream.size);
    report->kind = format.kind;
    Attempt attempt;
    if (!check_first_line(stream, format, &attempt)) {
        std::memcpy(report->found, attempt.first_line, sizeof report->found);
        return fail(stream, report, attempt.error);
    }
    return read_after_magic(stream, report, limits, heap);
}

namespace {

// Where a picture's bytes go: an open file or a block of memory of a known
// capacity, so that both get the same bytes.
struct Sink {
    std::FILE* file;  // null for memory
    unsigned char* data;
    std::size_t capacity, position;
};

bool sink_put(Sink& sink, const void* bytes, std::size_t count) {
    if (sink.file) return std::fwrite(bytes, 1, count, sink.file) == count;
    if (count > sink.capacity - sink.position) return false;
    if (count > 0) std::memcpy(sink.data + sink.position, bytes, count);
    sink.position += count;
    return true;
}

// The header "%s\n%u %u\n255\n" of a picture; gives its length.
int format_header(const KindFormat& format, const Image& image, char (&header)[kHeaderLineBytes]) {
    return std::snprintf(header, sizeof header, "%s\n%u %u\n%u\n", format.magic, image.width, image.height, kByteMax);
}

bool emit_picture(Sink& sink, const KindFormat& format, const Image& image) {
    char header[kHeaderLineBytes];
    const int length = format_header(format, image, header);
    bool written = length > 0 && sink_put(sink, header, static_cast<std::size_t>(length));
    const std::size_t row_bytes = std::size_t{image.width} * pixel_bytes(image.kind);
    for (std::uint32_t y = 0; y < image.height && written; ++y) {
        const unsigned char* row = image.rows[y];
        if (image.kind != PIXEL_WORD) {
            written = sink_put(sink, row, row_bytes);
            continue;
        }
        const auto* words = reinterpret_cast<const std::uint32_t*>(row);
        for (std::uint32_t x = 0; x < image.width && written; ++x) {
            const unsigned char bytes[4] = {
                static_cast<unsigned char>(words[x]), static_cast<unsigned char>(words[x] >> 8),
                static_cast<unsigned char>(words[x] >> 16), static_cast<unsigned char>(words[x] >> 24)};
            written = sink_put(sink, bytes, sizeof bytes);
        }
    }
    return written;
}

}  // namespace

std::size_t image_file_size(const Image* image) {
    const KindFormat* format = image ? format_of(image->kind) : nullptr;
    if (!format) return 0;
    char header[kHeaderLineBytes];
    const int length = format_header(*format, *image, header);
    const std::size_t row_bytes = std::size_t{image->width} * pixel_bytes(image->kind);
    return static_cast<std::size_t>(length) + row_bytes * image->height;
}

bool image_write(const Image* image, void* out, std::size_t capacity, std::size_t* written) {
    const KindFormat* format = image ? format_of(image->kind) : nullptr;
    if (!format || !out || !written || capacity < image_file_size(image)) return false;
    Sink sink{nullptr, static_cast<unsigned char*>(out), capacity, 0};
    const bool done = emit_picture(sink, *format, *image);
    *written = sink.position;
    return done;
}

bool image_save(const char* base, const Image* image, int* system_error, const Heap& heap) {
    int ignored;
    if (!system_error) system_error = &ignored;
    *system_error = EINVAL;
    if (!base || !image) return false;
    const KindFormat* format = format_of(image->kind);
    if (!format) return false;
    *system_error = ENOMEM;
    char* path = join_path(base, format->extension, heap);
    if (!path) return false;
    errno = 0;
    std::FILE* stream = std::fopen(path, "wb");
    *system_error = errno;
    heap_release(heap, path);
    if (!stream) return false;

    Sink sink{stream, nullptr, 0, 0};
    bool written = emit_picture(sink, *format, *image);
    int error = written ? 0 : errno;
    if (std::fclose(stream) != 0 && written) {
        written = false;
        error = errno;
    }
    *system_error = error;
    return written;
}
