// The words vicline-prep takes for a fit and a gravity.
#pragma once

#include "photo/prep.h"

// "crop", "pad" or "stretch"; false, leaving `fit` alone, for any other text.
bool parse_fit(const char* text, Fit* fit);

// "centre" (or "center"), "north", "east", "south", "west", "north-east",
// "south-east", "south-west", "north-west"; false, leaving `gravity` alone,
// for any other text.
bool parse_gravity(const char* text, Gravity* gravity);
