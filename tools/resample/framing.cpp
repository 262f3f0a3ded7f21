/*
 * Carries a decoded picture to the finished frame through a Framing that all four functions share.
 * framing_start chooses the window to compute and sets up the resampler, framing_push_row feeds it
 * rows from the top, and framing_finish turns the result upright, settles which part shows and
 * copies that over the background. Start must have succeeded before the others are called, and
 * finish gives a frame only once framing_rows_needed rows have been pushed.
 */
#include "resample/framing.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "support/display.h"
#include "resample/smart_window.h"

bool framing_start(Framing* framing, int orientation, Fit fit, Gravity gravity, int width, int height, int target_width,
                   int target_height, bool words) {
    framing->orientation = orientation;
    framing->gravity = gravity;
    framing->smart = smart_gravity(gravity) && fit == FIT_CROP;
    if (target_width <= 0 || target_height <= 0) return false;
    // Orientations 5 to 8 exchange the axes: a 400 x 88 target in the file is 88 x 400 upright.
    const bool swap = orientation >= 5;
    framing->upright_width = swap ? target_height : target_width;
    framing->upright_height = swap ? target_width : target_height;
    // A smart gravity judges the pixels themselves, so the window must not be cut to the frame
    // before they exist.
    const int most_width = framing->smart ? INT_MAX : static_cast<int>(kPictureWidth);
    const int most_height = framing->smart ? INT_MAX : static_cast<int>(kLines);
    const PixelRect window = frame_part(orientation, gravity, most_width, most_height, target_width, target_height);
    return resampler_start(&framing->resampler, width, height, target_width, target_height, window, words);
}

int framing_rows_needed(const Framing& framing) {
    int rows = 0;
    resampler_rows_needed(framing.resampler, &rows);
    return rows;
}

// The row is read during the call and no pointer to it is kept, so the caller may reuse its
// buffer.
void framing_push_row(Framing* framing, const void* row) { resampler_push_row(&framing->resampler, row); }

bool framing_finish(Framing* framing, const std::uint8_t background[3], const SubjectChooser* subject,
                    std::uint8_t* out, PixelRect* shown) {
    const Resampler& r = framing->resampler;
    // On this return neither `out` nor `shown` has been written.
    if (!resampler_done(r)) return false;
    // The window turned upright: each upright pixel read from where the
    // orientation put it in the file.
    const int file_width = r.across.count, file_height = r.down.count;
    const bool swap = framing->orientation >= 5;
    const int width = swap ? file_height : file_width, height = swap ? file_width : file_height;
    std::vector<std::uint8_t> upright(static_cast<std::size_t>(width) * height * kChannels);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The resampler's rows are file_width pixels long, the upright ones `width`, so each
            // side is indexed with its own stride.
            const PixelRect from = file_rect(framing->orientation, width, height, PixelRect{x, y, 1, 1});
            std::memcpy(&upright[(static_cast<std::size_t>(y) * width + x) * kChannels],
                        &r.out[(static_cast<std::size_t>(from.y) * file_width + from.x) * kChannels], kChannels);
        }
    const int part_width = std::min(width, static_cast<int>(kPictureWidth));
    const int part_height = std::min(height, static_cast<int>(kLines));
    PixelRect part{0, 0, part_width, part_height};
    // The copy below reads part_width x part_height pixels from the place chosen without checking
    // it, so `choose` must return one that fits within the upright picture.
    if (framing->smart && framing->gravity == GRAVITY_SUBJECT)
        part = subject ? subject->choose(subject->context, upright.data(), width, height, part_width, part_height)
                       : PixelRect{(width - part_width) / 2, (height - part_height) / 2, part_width, part_height};
    else if (framing->smart)
        part = smart_window(upright.data(), width, height, part_width, part_height, framing->gravity);
    // The window computed is all of the resampled picture for a smart
    // gravity, else the part the gravity placed in it.
    *shown = framing->smart
                 ? part
                 : frame_upright_part(framing->gravity, static_cast<int>(kPictureWidth), static_cast<int>(kLines),
                                      framing->upright_width, framing->upright_height);
    // Placed in the frame as the gravity says; a smart gravity's part fills
    // the frame where the picture can, and sits in the centre where it cannot
    // (a padded picture, or one smaller than the frame).
    const PixelRect placed = frame_part(1, framing->gravity, part_width, part_height, static_cast<int>(kPictureWidth),
                                        static_cast<int>(kLines));
    const int left = placed.x, top = placed.y;
    for (std::uint32_t y = 0; y < kLines; ++y)
        for (std::uint32_t x = 0; x < kPictureWidth; ++x) {
            std::uint8_t* to = out + (static_cast<std::size_t>(y) * kPictureWidth + x) * kChannels;
            const int px = static_cast<int>(x) - left, py = static_cast<int>(y) - top;
            // Frame pixels outside the part take the background: a part 60 wide placed at left 14
            // covers columns 14 to 73 of 88.
            if (px >= 0 && py >= 0 && px < part_width && py < part_height)
                std::memcpy(to, &upright[(static_cast<std::size_t>(py + part.y) * width + px + part.x) * kChannels],
                            kChannels);
            else
                std::memcpy(to, background, kChannels);
        }
    return true;
}
