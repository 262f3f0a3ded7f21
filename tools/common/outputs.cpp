/*
 * Builds the name of an output and turns the result of writing it into an exit status, reporting
 * failures on the way.
 */
#include "common/outputs.h"

#include <cctype>
#include <cstring>

#include "common/messages.h"

bool ends_in_extension(const char* name, const char* extension) {
    const std::size_t length = std::strlen(name), extension_length = std::strlen(extension);
    if (length <= extension_length) return false;  // a name that is only the extension is a base name
    const char* end = name + length - extension_length;
    // tolower is defined only for unsigned char values and EOF, so bytes that are negative as
    // plain char need the cast.
    for (std::size_t i = 0; i < extension_length; ++i)
        if (std::tolower(static_cast<unsigned char>(end[i])) != std::tolower(static_cast<unsigned char>(extension[i])))
            return false;
    return true;
}

char* output_name(const char* program, const char* base, const char* extension, NameRule rule) {
    // Under this rule "a.PPM" with ".ppm" stays as it is, while ".ppm" alone becomes ".ppm.ppm".
    const bool ends_in = rule == NAME_ENDS_IN_EXTENSION && ends_in_extension(base, extension);
    char* name = join_text(base, std::strlen(base), ends_in ? "" : extension);
    if (!name) report(program, "%s%s: out of memory", base, extension);
    return name;
}

int output_status(const char* program, const char* name, const char* what, const FileResult& result) {
    if (result.step == FILE_DONE) return 0;
    report(program, "%s: cannot write %s: %s", name, what, std::strerror(result.system_error));
    return 1;
}
