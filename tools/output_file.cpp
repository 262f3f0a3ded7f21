/*
 * Joins the base name and extension, hands the bytes to file_replace and turns a failure into one
 * message line. The joined name is released last, because the message still prints it.
 */
#include "output_file.h"

#include <cstdio>
#include <cstring>

#include "image/heap.h"
#include "image/pnm.h"
#include "prep/file_io.h"

bool write_output(const char* program, const char* base, const char* extension, const void* data, std::size_t size) {
    char* name = join_path(base, extension);
    if (!name) {
        std::fprintf(stderr, "%s: out of memory\n", program);
        return false;
    }
    int error_number = 0;
    const bool ok = file_replace(name, data, size, &error_number);
    if (!ok) std::fprintf(stderr, "%s: %s: cannot write: %s\n", program, name, std::strerror(error_number));
    heap_release(name);
    return ok;
}
