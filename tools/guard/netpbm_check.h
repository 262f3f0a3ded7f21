// Checks the image library's netpbm reader leaves out. It reads a plain
// (text) netpbm file, magic "P1" (bitmap), "P2" (greymap) or "P3" (pixmap),
// and a binary bitmap, "P4", whose data end before the header's count as if
// the rest were zero; it reads a maximum value of 0 as 255; it reports binary
// data cut short ("P5", "P6") only as a mismatch of buffer sizes; and it reads
// the floating-point maps ("PF", "Pf"), whose NaN and infinite samples it
// turns into black and white.
//
//   header   magic, width, height and (not for P1 and P4) the maximum value,
//            1 to 65535, as decimal tokens between whitespace; "#" starts a
//            comment that runs to the end of its line
//   P1       width x height samples, single "0" and "1" characters,
//            whitespace between them optional
//   P2, P3   width x height (x 3 for P3) decimal tokens
//   P4       one whitespace character, then height rows of (width + 7) / 8
//            bytes
//   P5, P6   one whitespace character, then width x height (x 3 for P6)
//            samples of one byte, or two for a maximum value above 255
#pragma once

#include <cstddef>

enum NetpbmVerdict : int {
    NETPBM_SOUND,       // as the header says, or not a P1 to P6 file at all
    NETPBM_BAD_HEADER,  // the header is not tokens as above (the library reads bytes such as zeros as separators), or
                        // its maximum value is 0 or above 65535
    NETPBM_CUT_SHORT,   // less data than the header gives
    NETPBM_FLOAT,       // a floating-point map, not read here
};

NetpbmVerdict netpbm_check(const void* data, std::size_t size);
