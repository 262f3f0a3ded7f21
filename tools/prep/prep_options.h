// vicline-prep's options, which vicline-photo takes as well: one table, so
// that an option added here reaches both programs.
#pragma once

#include "common/options.h"
#include "prep/prep.h"

extern const ProgramOption kPrepOptions[];
extern const int kPrepOptionCount;

// What the command line asks for. A tone control given by hand turns the
// automatic tone off, unless --tone is given too, and a background named by
// a palette colour is that colour of the palette given, wherever --palette
// stands: settle_prep_settings decides once all the options are read.
struct PrepSettings {
    PrepOptions options;
    bool tone_named;         // --tone given
    bool manual_tone;        // one of the tone controls given
    bool print_crop;         // --print-crop given
    const char* background;  // --background's value, or null
};

// The defaults, before any option.
PrepSettings prep_default_settings();

// A TakeOption into a PrepSettings (as `settings`).
bool take_prep_option(const char* program, void* settings, int option, const char* value);

// Settles the tone and the background once every option is read.
void settle_prep_settings(PrepSettings* settings);

// Prints on standard output the line "NAME: --crop X,Y,W,H" for the picture
// `name` (shown as messages show names) whose frame shows `shown`.
void print_crop(const char* name, const CropRect& shown);

// The line, as `program`, for the picture `name` that prep refused.
void report_prep_refusal(const char* program, const char* name, const PrepReport& refusal, const PrepOptions& options);
