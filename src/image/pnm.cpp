// Reading and writing portable-map pictures; the format is described in pnm.h.
#include "image/pnm.h"

#include <cstring>
#include <limits>

#include "image/heap.h"

namespace {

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

void read_non_comment_line(std::FILE* stream, char* line) {
    do read_header_line(stream, line);
    while (line[0] == '#');
}

// A maximum value above 255 means two-byte samples, which this reader does not
// take; anything else (no number, junk) is accepted unexamined.
bool max_value_too_deep(const char* line, std::uint64_t* value) {
    while (*line == ' ' || *line == '\t') ++line;
    std::uint64_t number = 0;
    bool any = false;
    for (; *line >= '0' && *line <= '9'; ++line) {
        any = true;
        if (number < 1000000) number = number * 10 + static_cast<unsigned>(*line - '0');
    }
    *value = number;
    return any && number > 255;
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

bool read_raster(std::FILE* stream, Image* image, std::uint64_t* read_bytes) {
    const std::size_t row_bytes = std::size_t{image->width} * pixel_bytes(image->kind);
    for (std::uint32_t y = 0; y < image->height; ++y) {
        unsigned char* row = image->rows[y];
        const std::size_t got = std::fread(row, 1, row_bytes, stream);
        *read_bytes += got;
        if (got != row_bytes) return false;
        if (image->kind == PIXEL_WORD) {
            // The file holds each word least significant byte first.
            auto* words = reinterpret_cast<std::uint32_t*>(row);
            for (std::uint32_t x = 0; x < image->width; ++x) {
                const unsigned char* b = row + 4 * std::size_t{x};
                words[x] = std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 |
                           std::uint32_t{b[3]} << 24;
            }
        }
    }
    return true;
}

Image* fail(std::FILE* stream, LoadReport* report, LoadError error) {
    if (stream) std::fclose(stream);
    report->error = error;
    return nullptr;
}

}  // namespace

const char* load_error_text(LoadError error) {
    switch (error) {
        case LOAD_OK: return "loaded";
        case LOAD_NO_NAME: return "no picture name";
        case LOAD_NO_FILE: return "no file with a valid header";
        case LOAD_BAD_SIZE_LINE: return "size line does not hold a width and a height";
        case LOAD_DEEP_SAMPLES: return "maximum value asks for two-byte samples";
        case LOAD_LARGER_THAN_FILE: return "header promises more than the file holds";
        case LOAD_NO_MEMORY: return "out of memory";
        case LOAD_SHORT_RASTER: return "raster ends early";
        case LOAD_EMPTY_ROWS: return "rows of no pixels";
    }
    return "unknown error";
}

const char* kind_extension(PixelKind kind) {
    const KindFormat* format = format_of(kind);
    return format ? format->extension : nullptr;
}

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

std::FILE* open_with_magic(const char* base, const char* extension, const char* magic) {
    char* path = join_path(base, extension);
    if (!path) return nullptr;
    std::FILE* stream = std::fopen(path, "rb");
    heap_release(path);
    if (!stream) return nullptr;
    char line[kHeaderLineBytes];
    read_header_line(stream, line);
    if (std::strcmp(line, magic) != 0) {
        std::fclose(stream);
        return nullptr;
    }
    return stream;
}

Image* image_load(const char* base, LoadReport* report) {
    LoadReport ignored;
    if (!report) report = &ignored;
    *report = LoadReport{};
    if (!base) return fail(nullptr, report, LOAD_NO_NAME);

    std::FILE* stream = nullptr;
    for (const KindFormat& format : kFormats) {
        stream = open_with_magic(base, format.extension, format.magic);
        if (stream) {
            report->kind = format.kind;
            break;
        }
    }
    if (!stream) return fail(nullptr, report, LOAD_NO_FILE);

    char line[kHeaderLineBytes];
    read_non_comment_line(stream, line);
    unsigned width = 0, height = 0;
    if (std::sscanf(line, "%u %u", &width, &height) != 2) return fail(stream, report, LOAD_BAD_SIZE_LINE);
    report->width = width;
    report->height = height;

    read_non_comment_line(stream, line);
    if (max_value_too_deep(line, &report->max_value)) return fail(stream, report, LOAD_DEEP_SAMPLES);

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

    Image* image = image_create(width, height, report->kind);
    if (!image) return fail(stream, report, LOAD_NO_MEMORY);
    if (!read_raster(stream, image, &report->found_bytes)) {
        image_destroy(image);
        return fail(stream, report, LOAD_SHORT_RASTER);
    }
    std::fclose(stream);
    report->error = LOAD_OK;
    return image;
}

bool image_save(const char* base, const Image* image) {
    if (!base || !image) return false;
    const KindFormat* format = format_of(image->kind);
    if (!format) return false;
    char* path = join_path(base, format->extension);
    if (!path) return false;
    std::FILE* stream = std::fopen(path, "wb");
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
    return std::fclose(stream) == 0 && written;
}
