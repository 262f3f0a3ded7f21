#include "prep/prep.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include <vips/vips.h>

#include "prep/heif_check.h"
#include "guard/damage_warnings.h"
#include "guard/decode_budget.h"
#include "guard/jpeg_scans.h"
#include "prep/pam.h"
#include "guard/webp_header.h"
#include "subject/subject.h"
#include "guard/netpbm_check.h"
#include "guard/tiff_magic.h"
#include "vips/vips_start.h"
#include "resample/framing.h"

namespace {

constexpr char kPamFormat[] = "pam";
constexpr char kTiffFormat[] = "tiff";

// Formats read here, by the library's loader name. Others the library knows
// (documents, slides, scientific formats, loaders through other programs)
// are left out: they are not pictures people convert, and each is more code
// open to hostile input.
struct Loader {
    const char* type;  // the library's name for it
    const char* format;
    DecodeCost cost;
    DamageWarnings damage;
};
constexpr Loader kLoaders[] = {
    {"VipsForeignLoadJpegSource", "jpeg", kJpegCost, kTileDamage},
    {"VipsForeignLoadPngSource", "png", kPngCost, kPngDamage},
    {"VipsForeignLoadPpmSource", "netpbm", kNetpbmCost, kTileDamage},
    {"VipsForeignLoadWebpSource", "webp", kWebpCost, kTileDamage},
    {"VipsForeignLoadTiffSource", kTiffFormat, kTiffCost, kTiffDamage},
    {"VipsForeignLoadNsgifSource", "gif", kGifCost, kGifDamage},
#if VICLINE_PREP_HEIF
    {"VipsForeignLoadHeifSource", "heif", kHeifCost, kTileDamage},  // HEIC and AVIF
#endif
};
constexpr const Loader* kJpegLoader = &kLoaders[0];
constexpr const Loader* kNetpbmLoader = &kLoaders[2];
constexpr const Loader* kWebpLoader = &kLoaders[3];
#if VICLINE_PREP_HEIF
constexpr const Loader* kHeifLoader = &kLoaders[6];
#endif
// The library's metadata field set on a progressive JPEG and an interlaced
// PNG.
constexpr char kInterlacedField[] = "interlaced";

// Damage the decoders report stops the run. The JPEG decoder's warnings all
// mean damaged data (corrupt entropy segments, data cut short); other
// decoders also warn about harmless things (such as a known flawed sRGB
// profile in a PNG), so for them only errors and truncation count.
VipsFailOn fail_on(const Loader* loader) { return loader == kJpegLoader ? VIPS_FAIL_ON_WARNING : VIPS_FAIL_ON_ERROR; }


constexpr double kByteMax = 255.0;
constexpr double kWordMax = 65535.0;
constexpr double kWordPerByte = kWordMax / kByteMax;
constexpr int kRgbAlphaBands = 4;
// CMYK and alpha; a picture claiming more bands is refused from its header,
// before a decoder allocates for them.
constexpr int kMaxBands = 5;

bool fail(PrepReport* report, PrepError error) {
    report->error = error;
    const char* text = vips_error_buffer();
    const char* end = std::strchr(text, '\n');
    const std::size_t length =
        std::min(end ? static_cast<std::size_t>(end - text) : std::strlen(text), sizeof report->detail - 1);
    std::memcpy(report->detail, text, length);
    report->detail[length] = '\0';
    vips_error_clear();
    return false;
}

bool options_valid(const PrepOptions& options) {
    const bool whole = options.crop.width == 0 && options.crop.height == 0;
    return options.aspect_width > 0 && options.aspect_height > 0 && options.fit >= FIT_CROP &&
           options.fit <= FIT_STRETCH && options.gravity >= GRAVITY_CENTRE && options.gravity <= GRAVITY_SUBJECT &&
           (whole || (options.crop.width > 0 && options.crop.height > 0)) && tone_options_valid(options.tone) &&
           (options.tone_choice == TONE_NONE || options.tone_choice == TONE_AUTO) &&
           saturation_valid(options.saturation);
}

// What the library's netpbm reader leaves unchecked. A bad header or a
// floating-point map is refused before the library reads the header; data
// cut short once the header's size has passed the limits, so that a bomb is
// named as one.
bool netpbm_sound(NetpbmVerdict verdict, PrepReport* report) {
    switch (verdict) {
        case NETPBM_SOUND: return true;
        case NETPBM_BAD_HEADER:
            vips_error("netpbm check", "header malformed, or a maximum value not 1 to 65535");
            return fail(report, PREP_BAD_HEADER);
        case NETPBM_CUT_SHORT: vips_error("netpbm check", "data cut short"); return fail(report, PREP_BAD_DATA);
        case NETPBM_FLOAT:
            vips_error("netpbm check", "floating-point maps (PF, Pf) are not read");
            return fail(report, PREP_UNSUPPORTED);
    }
    return true;
}

const Loader* allowed_loader(const char* type) {
    for (const Loader& loader : kLoaders)
        if (std::strcmp(type, loader.type) == 0) return &loader;
    return nullptr;
}

// The background as a library array of `scale` times the sRGB bytes, for
// the alpha; the operations given it keep their own reference.
struct Background {
    VipsArrayDouble* array;
    Background(const PrepOptions& options, double scale) {
        double values[kChannels];
        for (std::uint32_t c = 0; c < kChannels; ++c) values[c] = options.background[c] * scale;
        array = vips_array_double_new(values, kChannels);
    }
    ~Background() { vips_area_unref(VIPS_AREA(array)); }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;
};

struct Opened {
    VipsImage* image;
    const DamageWarnings* damage;
    int orientation;  // EXIF orientation 1..8
    FrameLayout layout;
};

// The layout from the header's size and the orientation; refuses a crop
// beyond the upright picture, giving its upright size, and a picture too far
// from the frame's shape for a crop to fill the frame.
bool open_layout(const PrepOptions& options, Opened* opened, PrepReport* report) {
    const bool swap = opened->orientation >= 5;
    const double width = swap ? report->height : report->width, height = swap ? report->width : report->height;
    const FrameRequest request{options.aspect_width, options.aspect_height, options.fit, options.crop};
    if (!frame_layout(request, width, height, &opened->layout)) {
        if (swap) std::swap(report->width, report->height);
        return fail(report, PREP_CROP_OUTSIDE);
    }
    const FrameLayout& layout = opened->layout;
    if (!frame_shape_usable(options.fit, layout)) return fail(report, PREP_UNUSABLE_SHAPE);
    return true;
}

// The image library's WebP reader sets aside the whole canvas while it
// reads the header: a canvas over the pixel limit, or whose least estimate
// (three bands, nothing of the chain) is over the memory limit, is refused
// from the first chunk, before the library reads a byte.
bool webp_within_limits(const void* data, std::size_t size, const PrepOptions& options, PrepReport* report) {
    std::uint32_t width = 0, height = 0;
    if (!webp_canvas_size(data, size, &width, &height)) return true;  // the library tells what is wrong
    report->width = width;
    report->height = height;
    if (std::uint64_t{width} * height > options.max_pixels) return fail(report, PREP_TOO_MANY_PIXELS);
    report->memory = webp_least_estimate(size, width, height);
    report->memory_least = true;
    if (report->memory > options.max_memory) return fail(report, PREP_TOO_MUCH_MEMORY);
    report->memory_least = false;
    return true;
}

// Refuses a picture whose estimate (in the report) is above the limit, and
// one the gate has no room for yet.
bool admit(const PrepOptions& options, const PrepGate* gate, PrepReport* report) {
    if (report->memory > options.max_memory) return fail(report, PREP_TOO_MUCH_MEMORY);
    if (gate && !gate->admit(gate->context, report->memory)) return fail(report, PREP_NO_ROOM_YET);
    return true;
}

bool floating(VipsImage* image) {
    const VipsBandFormat format = vips_image_get_format(image);
    return format == VIPS_FORMAT_FLOAT || format == VIPS_FORMAT_DOUBLE;
}

// A picture of floating-point samples (a TIFF's) held in memory, once no
// sample is NaN (which is not equal to itself) or infinite: the conversion
// would turn them into black or white. Null after reporting.
VipsImage* finite_samples(VipsImage* image, VipsObject* scope, PrepReport* report) {
    VipsImage** t = reinterpret_cast<VipsImage**>(vips_object_local_array(scope, 4));
    double nan = 0, infinite = 0;
    t[0] = vips_image_copy_memory(image);
    if (!t[0] || vips_relational(t[0], t[0], &t[1], VIPS_OPERATION_RELATIONAL_NOTEQ, nullptr) ||
        vips_max(t[1], &nan, nullptr) || vips_abs(t[0], &t[2], nullptr) ||
        vips_relational_const1(t[2], &t[3], VIPS_OPERATION_RELATIONAL_EQUAL, HUGE_VAL, nullptr) ||
        vips_max(t[3], &infinite, nullptr)) {
        fail(report, PREP_BAD_DATA);
        return nullptr;
    }
    if (nan != 0 || infinite != 0) {
        vips_error("sample check", "NaN or infinite samples");
        fail(report, PREP_BAD_DATA);
        return nullptr;
    }
    return t[0];
}

int sample_bytes(VipsImage* image) { return static_cast<int>(vips_format_sizeof(vips_image_get_format(image))); }

bool progressive(VipsImage* image) {
    int value = 0;
    return vips_image_get_typeof(image, kInterlacedField) && vips_image_get_int(image, kInterlacedField, &value) == 0 &&
           value != 0;
}

// Reads the header (which decodes nothing), checks the pixel limit, the
// shape, the scans and the memory, and gives the picture ready to decode, at
// a reduced scale for a JPEG where the target allows it.
bool open_picture(const void* data, std::size_t size, const PrepOptions& options, const PrepGate* gate,
                  VipsObject* scope, Opened* opened, PrepReport* report) {
    VipsImage** t = reinterpret_cast<VipsImage**>(vips_object_local_array(scope, 2));
    if (pam_has_magic(data, size)) {
        std::snprintf(report->format, sizeof report->format, "%s", kPamFormat);
        PamHeader header;
        if (!pam_read_header(data, size, &header)) return fail(report, PREP_BAD_HEADER);
        report->width = header.width;
        report->height = header.height;
        if (std::uint64_t{header.width} * header.height > options.max_pixels) return fail(report, PREP_TOO_MANY_PIXELS);
        opened->orientation = 1;
        if (!open_layout(options, opened, report)) return false;
        report->memory = memory_estimate(
            size, kPamCost,
            DecodeShape{static_cast<double>(header.width), static_cast<double>(header.height),
                        static_cast<double>(header.depth), static_cast<double>(pam_sample_bytes(header)), false, false,
                        1.0, opened->layout.width, opened->layout.height});
        if (!admit(options, gate, report)) return false;
        opened->image = pam_image(data, size, header, scope);
        return opened->image || fail(report, PREP_BAD_DATA);
    }
    VipsSource* source = vips_source_new_from_memory(data, size);
    if (!source) return fail(report, PREP_UNKNOWN_FORMAT);
    vips_object_local(scope, source);
    const char* found = vips_foreign_find_load_source(source);
    const Loader* loader = found ? allowed_loader(found) : nullptr;
    if (!loader) {
        vips_error_clear();
        if (!tiff_magic(data, size)) return fail(report, PREP_UNKNOWN_FORMAT);
        // The library takes a file for a TIFF only once it has read its
        // first directory, which a TIFF cut short has lost (it is often
        // written last).
        std::snprintf(report->format, sizeof report->format, "%s", kTiffFormat);
        vips_error("tiff check", "its first directory cannot be read: the file is cut short or corrupt");
        return fail(report, PREP_BAD_DATA);
    }
    std::snprintf(report->format, sizeof report->format, "%s", loader->format);
    opened->damage = &loader->damage;
#if VICLINE_PREP_HEIF
    if (loader == kHeifLoader && !heif_boxes_complete(data, size)) {
        vips_error("heif check", "boxes reach beyond the end of the file");
        return fail(report, PREP_BAD_DATA);
    }
#endif
    if (loader == kWebpLoader && !webp_within_limits(data, size, options, report)) return false;
    const NetpbmVerdict netpbm = loader == kNetpbmLoader ? netpbm_check(data, size) : NETPBM_SOUND;
    if (netpbm != NETPBM_CUT_SHORT && !netpbm_sound(netpbm, report)) return false;
    // A header field out of range (a netpbm width of 0, say) reaches the
    // object system only as a warning, and the loader goes on with the
    // field's default; such a warning, raised on this thread while the header
    // is read, marks the header as bad.
    const unsigned warnings = object_warnings_on_this_thread();
    t[0] =
        vips_image_new_from_source(source, "", "access", VIPS_ACCESS_SEQUENTIAL, "fail_on", fail_on(loader), nullptr);
    if (!t[0] || object_warnings_on_this_thread() != warnings) return fail(report, PREP_BAD_HEADER);
    const int width = vips_image_get_width(t[0]), height = vips_image_get_height(t[0]);
    report->width = static_cast<std::uint32_t>(width);
    report->height = static_cast<std::uint32_t>(height);
    if (std::uint64_t(width) * std::uint64_t(height) > options.max_pixels) return fail(report, PREP_TOO_MANY_PIXELS);
    if (vips_image_get_bands(t[0]) > kMaxBands) return fail(report, PREP_UNSUPPORTED);
    if (!netpbm_sound(netpbm, report)) return false;
    opened->orientation = vips_image_get_orientation(t[0]);
    opened->image = t[0];
    if (!open_layout(options, opened, report)) return false;
    if (loader == kJpegLoader) {
        report->scans = jpeg_scan_count(data, size, kMaxJpegScans);
        if (report->scans > kMaxJpegScans) return fail(report, PREP_TOO_MANY_SCANS);
    }

    const FrameLayout& layout = opened->layout;
    const int shrink = loader != kJpegLoader ? 1 : frame_jpeg_shrink(layout);
    report->progressive = progressive(t[0]);
    const bool swap = opened->orientation >= 5;
    const DecodeShape shape{static_cast<double>(width),
                            static_cast<double>(height),
                            static_cast<double>(vips_image_get_bands(t[0])),
                            static_cast<double>(sample_bytes(t[0])),
                            report->progressive,
                            floating(t[0]),
                            static_cast<double>(shrink),
                            swap ? layout.height : layout.width,
                            swap ? layout.width : layout.height};
    report->memory = memory_estimate(size, loader->cost, shape);
    if (!admit(options, gate, report)) return false;
    if (shrink == 1) return true;
    t[1] = vips_image_new_from_source(source, "", "access", VIPS_ACCESS_SEQUENTIAL, "fail_on", fail_on(loader),
                                      "shrink", shrink, nullptr);
    if (!t[1]) return fail(report, PREP_BAD_HEADER);
    opened->image = t[1];
    return true;
}

// Brings the picture to 8-bit or 16-bit sRGB with no alpha: through its ICC
// profile where it has one the library can use, else by the library's own
// conversion from its colour space; alpha composited over the background.
VipsImage* to_srgb(VipsImage* image, const PrepOptions& options, VipsObject* scope) {
    VipsImage** t = reinterpret_cast<VipsImage**>(vips_object_local_array(scope, 4));
    const bool words = vips_image_get_format(image) == VIPS_FORMAT_USHORT;
    if (vips_image_get_typeof(image, VIPS_META_ICC_NAME)) {
        // A profile the library cannot use is ignored: the picture is still
        // converted, as if it had none.
        if (vips_icc_transform(image, &t[0], "srgb", "embedded", TRUE, "depth", words ? 16 : 8, nullptr) == 0)
            image = t[0];
        else
            vips_error_clear();
    }
    const VipsInterpretation type = vips_image_guess_interpretation(image);
    if (vips_colourspace(image, &t[1], words ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_sRGB, "source_space",
                         type, nullptr))
        return nullptr;
    image = t[1];
    const VipsBandFormat format = vips_image_get_format(image);
    if (format != VIPS_FORMAT_UCHAR && format != VIPS_FORMAT_USHORT) {
        if (vips_cast(image, &t[2], VIPS_FORMAT_UCHAR, nullptr)) return nullptr;
        image = t[2];
    }
    const int bands = vips_image_get_bands(image);
    if (bands == kRgbAlphaBands) {
        const bool deep = vips_image_get_format(image) == VIPS_FORMAT_USHORT;
        const Background colour(options, deep ? kWordPerByte : 1.0);
        if (vips_flatten(image, &t[3], "background", colour.array, "max_alpha", deep ? kWordMax : kByteMax, nullptr))
            return nullptr;
        image = t[3];
    } else if (bands != static_cast<int>(kChannels)) {
        vips_error("conversion", "%d bands after conversion to RGB", bands);
        return nullptr;
    }
    return image;
}

// The crop rectangle of the layout cut from the decoded picture, before it
// is resampled: the rectangle in the file's orientation, scaled to a reduced
// decode and widened to whole pixels of it.
VipsImage* cut_crop(VipsImage* image, int orientation, const FrameLayout& layout, double upright_width,
                    double upright_height, VipsObject* scope) {
    VipsImage** t = reinterpret_cast<VipsImage**>(vips_object_local_array(scope, 1));
    const PixelRect cut = frame_crop_cut(orientation, layout, upright_width, upright_height,
                                         vips_image_get_width(image), vips_image_get_height(image));
    if (vips_extract_area(image, &t[0], cut.x, cut.y, cut.width, cut.height, nullptr)) return nullptr;
    return t[0];
}

// Hands each row of a strip of the picture, top to bottom, to the framing;
// the strips span the picture's width.
int push_rows(VipsRegion* region, VipsRect* area, void* framing) {
    if (area->left != 0 || area->width != vips_image_get_width(region->im)) {
        vips_error("framing", "a strip narrower than the picture");
        return -1;
    }
    for (int y = area->top; y < VIPS_RECT_BOTTOM(area); ++y)
        framing_push_row(static_cast<Framing*>(framing), VIPS_REGION_ADDR(region, area->left, y));
    return 0;
}

// The subject gravity's part: where subject_frame puts it, with the faces
// the programs carry built in.
PixelRect subject_place(void* options, const std::uint8_t* rgb, int width, int height, int part_width,
                        int part_height) {
    const auto* o = static_cast<const PrepOptions*>(options);
    const SubjectChoice choice = subject_frame(rgb, width, height, static_cast<int>(o->aspect_width),
                                               static_cast<int>(o->aspect_height), part_width, part_height,
                                               built_in_face_cascades());
    return PixelRect{choice.x, choice.y, part_width, part_height};
}

// The rest of the way to the frame, in the project's own arithmetic
// (resample/framing.h): the rows of `image` (8- or 16-bit sRGB, in the file's
// orientation) the frame needs, decoded strip by strip as the framing takes
// them; the part of the resampled upright picture the frame shows in `part`.
bool frame_picture(VipsImage* image, const Opened& opened, const PrepOptions& options, std::uint8_t* out,
                   PixelRect* part, VipsObject* scope) {
    const FrameLayout& layout = opened.layout;
    const bool swap = opened.orientation >= 5;
    const bool words = vips_image_get_format(image) == VIPS_FORMAT_USHORT;
    Framing framing{};
    if (!framing_start(&framing, opened.orientation, options.fit, options.gravity, vips_image_get_width(image),
                       vips_image_get_height(image),
                       static_cast<int>(swap ? layout.target_height : layout.target_width),
                       static_cast<int>(swap ? layout.target_width : layout.target_height), words))
        return false;
    const int rows = framing_rows_needed(framing);
    if (rows < vips_image_get_height(image)) {
        VipsImage** t = reinterpret_cast<VipsImage**>(vips_object_local_array(scope, 1));
        if (vips_extract_area(image, &t[0], 0, 0, vips_image_get_width(image), rows, nullptr)) return false;
        image = t[0];
    }
    if (vips_sink_disc(image, push_rows, &framing)) return false;
    PrepOptions chooser_options = options;
    const SubjectChooser subject{subject_place, &chooser_options};
    return framing_finish(&framing, options.background, &subject, out, part);
}

bool prepare(const void* data, std::size_t size, const PrepOptions& options, const PrepGate* gate, std::uint8_t* out,
             VipsObject* scope, PrepReport* report) {
    const std::uint64_t warnings = library_warnings_so_far();
    Opened opened{nullptr, &kTileDamage, 1, FrameLayout{}};
    if (!open_picture(data, size, options, gate, scope, &opened, report)) return false;
    if (floating(opened.image) && !(opened.image = finite_samples(opened.image, scope, report))) return false;
    VipsImage* image = to_srgb(opened.image, options, scope);
    if (!image) return fail(report, PREP_UNSUPPORTED);

    // The sizes come from the full size in the header, so that a reduced
    // decode does not move the crop by its rounding.
    const FrameLayout& layout = opened.layout;
    const bool swap = opened.orientation >= 5;
    if (options.crop.width != 0) {
        const double width = swap ? report->height : report->width, height = swap ? report->width : report->height;
        image = cut_crop(image, opened.orientation, layout, width, height, scope);
        if (!image) return fail(report, PREP_BAD_DATA);
    }
    PixelRect part{};
    if (!frame_picture(image, opened, options, out, &part, scope)) return fail(report, PREP_BAD_DATA);
    report->shown = frame_shown(layout, options.fit, part);
    char damage[kPrepDetailBytes];
    if (library_warned_since(warnings, *opened.damage, damage, sizeof damage)) {
        vips_error_clear();
        vips_error("damage", "%s", damage);
        return fail(report, PREP_BAD_DATA);
    }
    tone_stage(options.tone, options.tone_choice, options.saturation, options.palette.colour[kPaletteWhite], out);
    return true;
}

}  // namespace

PrepOptions prep_default_options() {
    return PrepOptions{2,
                       1,
                       FIT_CROP,
                       kDefaultGravity,
                       CropRect{0, 0, 0, 0},
                       {255, 255, 255},
                       tone_default_options(),
                       TONE_AUTO,
                       kDefaultMaxPixels,
                       kDefaultMaxMemory,
                       false,
                       *vicline_palette_named("default"),
                       kSaturationNone};
}

const char* prep_error_text(PrepError error) {
    switch (error) {
        case PREP_OK: return "no error";
        case PREP_BAD_OPTIONS: return "invalid options";
        case PREP_EMPTY: return "file is empty";
        case PREP_UNKNOWN_FORMAT: return "not a picture in a format read here: " VICLINE_PREP_FORMATS;
        case PREP_BAD_HEADER: return "picture header cannot be read";
        case PREP_TOO_MANY_PIXELS: return "picture has more pixels than allowed";
        case PREP_CROP_OUTSIDE: return "crop reaches beyond the picture";
        case PREP_UNSUPPORTED: return "picture layout not supported";
        case PREP_BAD_DATA: return "picture data are corrupt or truncated";
        case PREP_TOO_MUCH_MEMORY: return "decoding the picture would take more memory than allowed";
        case PREP_TOO_MANY_SCANS: return "picture has more scans than are read here";
        case PREP_UNUSABLE_SHAPE: return "picture is too far from the frame's shape for a crop to fill it";
        case PREP_NO_ROOM_YET: return "no room yet in the memory shared with the other pictures";
    }
    return "unknown error";
}

bool prep_picture(const void* data, std::size_t size, const PrepOptions& options, std::uint8_t* out,
                  PrepReport* report) {
    return prep_picture_gated(data, size, options, out, report, nullptr);
}

bool prep_picture_gated(const void* data, std::size_t size, const PrepOptions& options, std::uint8_t* out,
                        PrepReport* report, const PrepGate* gate) {
    PrepReport local;
    if (!report) report = &local;
    *report = PrepReport{};
    vips_error_clear();  // so that the detail is this call's own
    if (!options_valid(options) || !out) return fail(report, PREP_BAD_OPTIONS);
    if (!data || size == 0) return fail(report, PREP_EMPTY);
    VipsImage* scope = vips_image_new();
    const bool ok = prepare(data, size, options, gate, out, VIPS_OBJECT(scope), report);
    g_object_unref(scope);
    return ok;
}
