#include "common/outputs.h"

#include <cstring>

#include "common/messages.h"

char* output_name(const char* program, const char* base, const char* extension) {
    char* name = join_text(base, std::strlen(base), extension);
    if (!name) report(program, "%s%s: out of memory", base, extension);
    return name;
}

int output_status(const char* program, const char* name, const char* what, const FileResult& result) {
    if (result.step == FILE_DONE) return 0;
    report(program, "%s: cannot write %s: %s", name, what, std::strerror(result.system_error));
    return 1;
}
