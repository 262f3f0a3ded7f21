// vicline: converts an 88 x 400 picture into VIC-20 per-line colour data.
#include "driver/run.h"

int main(int argc, char** argv) { return vicline_run(argc, argv); }
