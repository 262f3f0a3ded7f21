// vicline-view's options, which vicline-photo takes as well: one table, so
// that an option added here reaches both programs.
#pragma once

#include "common/options.h"
#include "view/view.h"

extern const ProgramOption kViewOptions[];
extern const int kViewOptionCount;

// A TakeOption into a ViewOptions (as `settings`).
bool take_view_option(const char* program, void* settings, int option, const char* value);

// True if the options, each in range, are valid together; false after
// reporting, as `program`, a pixel aspect times the scale that is too large.
bool check_view_options(const char* program, const ViewOptions& options);
