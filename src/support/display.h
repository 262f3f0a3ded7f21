// The display's fixed geometry and colours, as the public header gives them,
// typed for C++: what the library and the programs around it both count in.
#pragma once

#include <cstdint>

#include "vicline.h"

constexpr std::uint32_t kPictureWidth = VICLINE_WIDTH;  // input pixels per line
constexpr std::uint32_t kLines = VICLINE_HEIGHT;        // picture lines
constexpr std::uint32_t kChannels = VICLINE_CHANNELS;   // red, green, blue

constexpr int kPaletteSize = VICLINE_COLOURS;
constexpr int kPaletteWhite = VICLINE_PALETTE_WHITE;  // the entry the picture's white is scaled to

// The default display colours as red, green, blue bytes, by colour number:
// those of every conversion that names no palette.
constexpr std::uint8_t kDefaultColours[kPaletteSize][kChannels] = VICLINE_PALETTE;
