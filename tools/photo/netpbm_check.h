// A check the image library's netpbm reader leaves out: it reads a plain
// (text) netpbm file, magic "P1" (bitmap), "P2" (greymap) or "P3" (pixmap),
// and a binary bitmap, "P4", whose data end before the header's count as if
// the rest were zero.
//
//   header   magic, width, height and (not for P1 and P4) the maximum value,
//            as decimal tokens between whitespace; "#" starts a comment that
//            runs to the end of its line
//   P1       width x height samples, single "0" and "1" characters,
//            whitespace between them optional
//   P2, P3   width x height (x 3 for P3) decimal tokens
//   P4       one whitespace character, then height rows of (width + 7) / 8
//            bytes
#pragma once

#include <cstddef>

// False if the bytes are a P1 to P4 file with less data than its header
// gives, or whose header is not tokens as above (the library reads bytes
// such as zeros as separators and goes on); true for any other bytes, the
// binary greymaps and pixmaps among them (the library checks those itself).
bool netpbm_complete(const void* data, std::size_t size);
