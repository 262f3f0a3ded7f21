// --palette, which every program takes: a built-in palette's name, or else
// the name of a palette file (an emulator's .vpl or a GIMP .gpl, told apart
// by their content). The data files carry no palette, so the programs that
// show them (vicline-decode, vicline-view) need the one they were made with.
#pragma once

#include "vicline.h"

constexpr char kPaletteOption[] = "--palette";

// The lines of --palette in --help.
constexpr char kPaletteHelp[] =
    "the 16 colours: a built-in set (default, mike-pal,\n"
    "mike-ntsc, colodore, 6561-101, vice-classic,\n"
    "encyclopedia) or a palette file (.vpl or .gpl)";

// Reads --palette's `value` into `palette`; false after the line for a value
// that is neither a built-in name nor a palette file that can be read:
// "PROGRAM: FILE: no built-in palette (NAMES) and no palette file: cannot
// open: REASON", the file's read failure, or
// "PROGRAM: FILE: line N: expected WHAT, found 'TOKEN'".
bool take_palette(const char* program, const char* value, vicline_palette* palette);
