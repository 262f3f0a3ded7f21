// The phrase for each error code, at the bottom of the library so that every
// module may name its failures in the same words.
#include "vicline.h"

// Turns an error code into a fixed English phrase through one switch. Each phrase is a string
// literal, so the pointer stays valid for the life of the program and the caller must neither free
// it nor write to it. Nothing is allocated or stored, so the call works when memory has run out
// and from several threads at once.
extern "C" const char* vicline_strerror(vicline_error error) {
    switch (error) {
        case VICLINE_OK: return "success";
        case VICLINE_EINVAL: return "invalid argument";
        case VICLINE_ENOMEM: return "out of memory";
        case VICLINE_ECANCELED: return "cancelled";
        case VICLINE_EOPEN: return "cannot open";
        case VICLINE_EREAD: return "cannot read";
        case VICLINE_EWRITE: return "cannot write";
        case VICLINE_EEMPTY: return "file is empty";
        case VICLINE_EMAGIC: return "first line is not the magic";
        // A first line such as "P6 88 400 255" ends here, while "P6" followed only by blanks
        // counts as a wrong magic.
        case VICLINE_EONE_LINE_HEADER: return "header on one line, expected the magic alone on the first line";
        case VICLINE_ECRLF: return "line ends in CR LF, expected LF alone";
        case VICLINE_ESIZE_LINE: return "size line does not hold a width and a height";
        case VICLINE_EWIDTH_RANGE: return "width out of range";
        case VICLINE_EHEIGHT_RANGE: return "height out of range";
        case VICLINE_EDEEP_SAMPLES: return "maximum value asks for two-byte samples";
        case VICLINE_EMAXVAL_ZERO: return "maximum value 0";
        case VICLINE_EEMPTY_ROWS: return "rows of no pixels";
        case VICLINE_ETOO_SHORT: return "header promises more than the file holds";
        case VICLINE_ELIMITS: return "picture larger than allowed";
        case VICLINE_ESHORT_RASTER: return "raster ends early";
        case VICLINE_ESAMPLE: return "sample above the maximum value";
        case VICLINE_EPICTURE_SIZE: return "picture is not 88 x 400";
        case VICLINE_EPICTURE_KIND: return "picture is not RGB";
        case VICLINE_ECELL_CODE: return "cell code above 15";
        case VICLINE_EAUX_BYTE: return "auxiliary-register byte with low bits set";
        case VICLINE_ESCREEN_BYTE: return "screen-register byte without bit 3";
        case VICLINE_EBUSY: return "context busy with another call";
        case VICLINE_EPALETTE: return "not a palette of 16 colours";
    }
    // A value that matches no case falls through to here, so the result is never null. Leaving out
    // a default label lets a compiler that checks enum switches report a code without a phrase.
    return "unknown error";
}
