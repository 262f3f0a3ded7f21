// The picture loop, which carries diffused error from line to line.
#include "encoder/picture.h"

#include "encoder/fast_search.h"
#include "encoder/line.h"

// Each line takes one search: the literal one is a single call, while the other choices first pick
// the line's colours and codes and then commit them, with two local error rows linking line to
// line.
bool encode_picture(const PictureBuffers& picture, FastSearch* search, std::uint32_t line_count, Search choice,
                    const Progress* progress) {
    ErrorRow current{}, next{};
    if (choice != SEARCH_LITERAL) fast_search_set_palette(search, *picture.palette);
    for (std::uint32_t y = 0; y < line_count && y < kLines; ++y) {
        const LineRows rows{static_cast<int>(y), &current, &next};
        if (progress && progress->tell(progress->user, rows.line) != 0) return false;
        if (choice == SEARCH_LITERAL) {
            search_line_colours(picture, rows);
        } else {
            const LineChoice chosen =
                fast_line_choice(search, picture.linear, rows.line, &current, choice, picture.strength);
            commit_line_choice(picture, rows, chosen);
        }
        current = next;
        next = ErrorRow{};
    }
    return true;
}
