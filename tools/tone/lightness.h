// Lightness as the eye sees it from a distance, to compare a photo's prepared
// 88 x 400 picture with what the converter makes of it.
//
// From where a screen is watched the eye does not resolve the dither's single
// pixels, only the light of small areas. So each 4 x 4 block of pixels counts
// as one: the mean of its pixels' relative luminance Y (the sRGB curve of
// IEC 61966-2-1 to linear light, Rec. 709 weights), then the CIE L* of that
// mean. The mean has to be taken in linear light: a block of black and white
// dither pixels looks like the grey of half the light, L* 76, not like L* 50.
// A picture's lightness is the mean of its blocks' L*.
#pragma once

#include <cstdint>

#include "support/display.h"
#include "support/image.h"

constexpr std::uint32_t kBlockSide = 4;
constexpr std::uint32_t kBlocksAcross = kPictureWidth / kBlockSide;
constexpr std::uint32_t kBlocksDown = kLines / kBlockSide;
static_assert(kBlocksAcross * kBlockSide == kPictureWidth && kBlocksDown * kBlockSide == kLines,
              "the blocks tile the picture");

// A result block darker than kCrushedBelow reads as black; it counts as
// crushed only where the photo's block was at least kVisibleFrom, so that
// what was already near black in the photo is not held against the result.
constexpr double kCrushedBelow = 10.0;
constexpr double kVisibleFrom = 20.0;

// The L* of every block, top row first.
struct BlockLightness {
    double block[kBlocksDown][kBlocksAcross];
};

// Why measure_blocks gave no figures; lightness_error_text gives each a phrase.
enum LightnessError : int {
    LIGHTNESS_OK = 0,
    LIGHTNESS_NO_PICTURE,  // null
    LIGHTNESS_NOT_RGB,     // not three bytes a pixel
    LIGHTNESS_TOO_SMALL,   // narrower than 88 or shorter than 400 pixels
};

const char* lightness_error_text(LightnessError error);

// An 8-bit sRGB sample in linear light, 0..1.
double srgb_to_linear(std::uint8_t sample);

// The relative luminance Y, 0..1, of an sRGB pixel (red, green, blue).
double relative_luminance(const std::uint8_t* pixel);

// CIE L*, 0..100, of a relative luminance (white's Y is 1).
double cie_lightness(double luminance);

// Measures the blocks of the top-left 88 x 400 pixels of `picture`: all of a
// prepared picture, the converted part of a preview.
LightnessError measure_blocks(const Image* picture, BlockLightness* out);

// The same for a prepared picture held as 400 rows of 88 RGB pixels, top
// row first, with no gap between rows.
void measure_prepared(const std::uint8_t* pixels, BlockLightness* out);

constexpr int kSampleLevels = 256;

// The light, as a share of Y, that each 8-bit level of each channel adds to
// its pixel: a pixel's Y is the sum over its three channels.
struct ChannelLight {
    double y[kChannels][kSampleLevels];
};

// The sRGB curve times the luminance weights: what measure_blocks counts.
const ChannelLight& srgb_channel_light();

// measure_prepared with each sample's light taken from `light`, for a
// picture seen through other eyes than the sRGB curve's.
void measure_prepared_light(const std::uint8_t* pixels, const ChannelLight& light, BlockLightness* out);

// The mean of the blocks' L*.
double mean_lightness(const BlockLightness& blocks);

// The default palette's white (RGB), for those who name no palette.
inline constexpr const std::uint8_t* kDefaultWhite = kDefaultColours[kPaletteWhite];

// The L* of a palette's white `white` (RGB), the lightest a result can be:
// the picture's white is scaled onto it.
double palette_white_lightness(const std::uint8_t* white = kDefaultWhite);

// The lightness a result can be asked to keep: the photo's own, or the
// palette white's where the photo is lighter than that.
double target_lightness(double photo_lightness, const std::uint8_t* white = kDefaultWhite);

// Blocks below kCrushedBelow in `result` whose block in `photo` is at least
// kVisibleFrom.
int crushed_blocks(const BlockLightness& photo, const BlockLightness& result);

// Blocks below `floor` in `result` whose block in `photo` is at least
// kVisibleFrom.
int blocks_below(const BlockLightness& photo, const BlockLightness& result, double floor);
