// The whole run of the converter, from the command line to the exit status.
#pragma once

// Converts the first file argument (base name of an 88 x 400 ".ppm" picture)
// into the preview (the second + ".ppm") and the data files (the other four),
// and gives the exit status: 0 after a complete run, 1 after any failure, which
// it reports in one line per failure on the standard error stream. The options
// of driver/options.h may come first; --help and --version print on standard
// output and give 0 without converting.
int vicline_run(int argc, const char* const* argv);
