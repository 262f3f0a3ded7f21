// The one style of every message the four programs print on standard error:
//
//   PROGRAM: FILE: what was expected, what was found
//
// or the system's reason in place of the last part ("cannot open: No such
// file or directory"). Each failure is one such line.
#pragma once

#include <cstdint>
#include <string>

#include "common/file_io.h"

// The checks of a printf-style format; mingw-w64 builds print with its own
// standard formats, not the system library's.
#if defined(__MINGW32__)
#define VICLINE_PRINTF_FORMAT(text, first) __attribute__((format(gnu_printf, text, first)))
#else
#define VICLINE_PRINTF_FORMAT(text, first) __attribute__((format(printf, text, first)))
#endif

// `text` as a message shows it: bytes 0x01 to 0x1F and 0x7F as \xHH and a
// backslash as \\, so that a file name can neither end the line nor steer
// the terminal; every other byte as it is.
std::string shown_text(const char* text);

// Prints "PROGRAM: " and the formatted text, shown as shown_text gives it,
// then a line feed.
void report(const char* program, const char* format, ...) VICLINE_PRINTF_FORMAT(2, 3);

// As report, for a line whose parts are shown already (each name through
// shown_text, a file's own bytes in the quoted form of the message that
// quotes them): the formatted text is printed as it is.
void report_shown(const char* program, const char* format, ...) VICLINE_PRINTF_FORMAT(2, 3);

// The line for an input file that could not be read as asked:
// "NAME: cannot open: REASON", "NAME: cannot read: REASON",
// "NAME: file holds N bytes, expected M" and the like.
void report_unread(const char* program, const char* name, const FileResult& result);

// The line for an option given a value it does not take:
// "OPTION: expected EXPECTED, found 'VALUE'".
void report_bad_value(const char* program, const char* option, const char* expected, const char* found);

// The dither strength of every program that converts: the option, its
// --help text, and the reading of its value, an integer 0 to 16 (0..16 in
// *strength; false after the line for a value it refuses, which gives the
// range).
constexpr char kDitherOption[] = "--dither";
constexpr char kDitherValueName[] = "S";
constexpr char kDitherHelp[] = "dither strength, the sixteenths of each pixel's error passed on: 0 to 16 (16)";
bool take_dither(const char* program, const char* value, int* strength);

// Reads the pixel aspect `value` of `option` (parse_aspect) into `width` and
// `height`; false after the line for a value it refuses. Every program that
// takes a pixel aspect says the same of a bad one.
bool take_aspect(const char* program, const char* option, const char* value, std::uint32_t* width,
                 std::uint32_t* height);
