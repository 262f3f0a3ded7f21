// A check the image library's netpbm reader leaves out: a plain (text)
// netpbm file, magic "P1" (bitmap), "P2" (greymap) or "P3" (pixmap), whose
// samples end before the header's count is read as if the rest were zero.
//
//   header   magic, width, height and (not for P1) the maximum value, as
//            decimal tokens between whitespace; "#" starts a comment that
//            runs to the end of its line
//   samples  width x height (x 3 for P3) of them: decimal tokens, or for P1
//            single "0" and "1" characters, whitespace between them optional
#pragma once

#include <cstddef>

// False if the bytes are a plain netpbm file with fewer samples than its
// header gives, or whose header is not tokens as above (the library reads
// bytes such as zeros as separators and goes on); true for any other bytes,
// binary netpbm among them.
bool plain_netpbm_complete(const void* data, std::size_t size);
