// The words vicline-prep takes for a fit, a gravity, a tone, a crop and a
// background colour.
#pragma once

#include <cstdint>

#include "prep/prep.h"

// "crop", "pad" or "stretch"; false, leaving `fit` alone, for any other text.
bool parse_fit(const char* text, Fit* fit);

// "centre" (or "center"), "north", "east", "south", "west", "north-east",
// "south-east", "south-west", "north-west", "entropy", "attention",
// "subject"; false, leaving `gravity` alone, for any other text.
bool parse_gravity(const char* text, Gravity* gravity);

// "auto" or "none"; false, leaving `choice` alone, for any other text.
bool parse_tone_choice(const char* text, ToneChoice* choice);

// "X,Y,W,H", whole numbers with W and H above 0 and the rectangle within
// 2^32 - 1 pixels each way; false, leaving `crop` alone, for any other text.
bool parse_crop(const char* text, CropRect* crop);

// A colour as parse_colour reads it, or a name of a palette colour: black,
// white, red, cyan, purple, green, blue, yellow, orange, light-orange, pink,
// light-cyan, light-purple, light-green, light-blue, light-yellow. A name
// gives the picture colour the converter turns into that colour of
// `palette`: its RGB scaled up by the palette white's (white is 255, 255,
// 255), at most 255.
bool parse_background(const char* text, const vicline_palette& palette, std::uint8_t rgb[kChannels]);
