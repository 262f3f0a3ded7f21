// Palette files: an emulator's palette (.vpl) and a GIMP palette (.gpl),
// told apart by their first line, not by their name.
//
//   emulator: lines of three hexadecimal bytes RR GG BB and an optional
//     fourth field that is ignored; "#" starts a comment; blank lines are
//     skipped; exactly 16 colours.
//   GIMP: a first line "GIMP Palette"; then, before the colours, optional
//     "Name:" and "Columns:" lines; "#" comment lines and blank lines
//     anywhere; lines of three decimal numbers 0..255 and a name, of which
//     the first 16 are the palette.
//
// A line ends at LF; a CR before it is taken as white space, as files
// written on other systems have it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/display.h"

// Where and why a file was refused.
struct PaletteFault {
    std::size_t line;      // 1 for the first; the last line for too few colours
    const char* expected;  // what the line should have held
    char found[40];        // the refused token, cut short; empty for none
};

// Reads the 16 colours of the palette file data[0..size) into `colours`,
// by colour number. On a fault gives false with `fault` filled and leaves
// `colours` unspecified.
bool read_palette_file(const char* data, std::size_t size, std::uint8_t (*colours)[kChannels], PaletteFault* fault);
