// netpbm's arbitrary map (PAM, magic "P7"), which the image library's own
// netpbm reader does not take:
//
//   "P7\n", then lines of "KEYWORD value" (WIDTH, HEIGHT, DEPTH, MAXVAL,
//   TUPLTYPE; "#" lines are comments) up to "ENDHDR\n", then the raster:
//   height rows of width tuples of DEPTH samples, one byte each for a MAXVAL
//   up to 255, two bytes most significant first above that.
//
// DEPTH 1 is grey, 2 grey and alpha, 3 RGB, 4 RGB and alpha, whatever
// TUPLTYPE says. This program's own "P7" word map has no such header and is
// not a PAM.
#pragma once

#include <cstddef>
#include <cstdint>

#include <vips/vips.h>

struct PamHeader {
    std::uint32_t width, height, depth, max_value;
    std::size_t raster_offset;  // bytes of header before the raster
};

// True if the bytes begin with the PAM magic line.
bool pam_has_magic(const void* data, std::size_t size);

// Reads the header; false unless it is complete, with every field present,
// sizes above 0, DEPTH 1..4 and MAXVAL 1..65535.
bool pam_read_header(const void* data, std::size_t size, PamHeader* header);

// Bytes per sample: 1, or 2 for a MAXVAL above 255.
unsigned pam_sample_bytes(const PamHeader& header);

// Gives the picture over the raster in `data` (which must outlive it), as
// 8-bit or 16-bit grey or sRGB with samples scaled to the full range, owned by
// `scope` (released with it); null if the raster is shorter than the header
// says or the library fails.
VipsImage* pam_image(const void* data, std::size_t size, const PamHeader& header, VipsObject* scope);
