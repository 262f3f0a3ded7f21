// vicline-prep's options, which vicline-photo takes as well: one table, so
// that an option added here reaches both programs.
#pragma once

#include "common/options.h"
#include "photo/prep.h"

extern const ProgramOption kPrepOptions[];
extern const int kPrepOptionCount;

// A TakeOption into a PrepOptions (as `settings`).
bool take_prep_option(const char* program, void* settings, int option, const char* value);

// The line, as `program`, for the picture `name` that prep refused.
void report_prep_refusal(const char* program, const char* name, const PrepReport& refusal, const PrepOptions& options);
