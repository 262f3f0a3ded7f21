// The scratch folder of a fuzz target that reads its inputs from files.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

// One private directory per process, so that parallel fuzzers never share
// a file, removed again at exit once the target has removed what it put
// there (a plain array, so that it outlives the static destructors that run
// before the exit handler).
inline const char* fuzz_directory() {
    static char path[4096] = "";
    if (!path[0]) {
        const char* tmp = std::getenv("TMPDIR");
        std::snprintf(path, sizeof path, "%s/vicline-fuzz-XXXXXX", tmp && *tmp ? tmp : "/tmp");
        if (!mkdtemp(path)) std::abort();
        std::atexit([] { rmdir(fuzz_directory()); });
    }
    return path;
}
