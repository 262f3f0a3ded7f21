// The whole run of the converter, from the command line to the exit status.
#pragma once

// Converts argv[1] (base name of an 88 x 400 ".ppm" picture) into the preview
// argv[2] + ".ppm" and the data files argv[3..6], and gives the exit status:
// 0 after a complete run, 1 after any failure, which it reports in one line on
// the standard error stream.
int vicline_run(int argc, const char* const* argv);
