// One photo the whole way, as vicline-prep, vicline and vicline-view take it
// by hand: prepared, written as the converter's input, converted, the preview
// and the data files written, and the data shown as a PNG; the same bytes as
// the three programs give with the same settings. Safe to run on several
// threads at once, each with a converter context of its own.
#pragma once

#include <shared_mutex>

#include "common/file_io.h"
#include "prep/photo_memory.h"
#include "photo/photo_names.h"
#include "prep/prep.h"
#include "view/view.h"
#include "vicline.h"

struct PhotoSettings {
    PrepOptions prep;
    ViewOptions view;
};

// The image library's one error buffer, which every thread writes and
// clears. Preparing and viewing hold it shared; a preparation that fails is
// done again holding it alone, so that the reason it gives is its own.
struct ImageLibraryGuard {
    std::shared_mutex lock;
};

enum PhotoStep : int {
    PHOTO_DONE = 0,
    PHOTO_UNREAD,         // the photo could not be read (read)
    PHOTO_REFUSED,        // the photo could not be prepared (prep)
    PHOTO_OUT_OF_MEMORY,  // no memory for the pictures
    PHOTO_NOT_CONVERTED,  // the converter failed (error)
    PHOTO_NOT_WRITTEN,    // an output could not be written (output, file)
    PHOTO_NO_PNG,         // the image library could not make the PNG
};

struct PhotoResult {
    PhotoStep step;
    FileResult file;  // of an output
    PhotoRead read;   // of the photo
    PrepReport prep;
    vicline_error error;
    PhotoOutput output;
    unsigned replaced_links;  // bit n: a link stood at output n and the new file replaced it
};

// Takes `photo` the whole way into `outputs`: every output is made in memory
// first, then all are written as one set, in the order of PhotoOutput and
// stopping at the first failure, by the output rule for names a program
// makes (a link standing at one is replaced, never written through), while
// the lock on their folder is held, so that runs at once over the same
// folder each write whole sets, one after the other. `progress`
// (which may be null) is handed to the converter. The photo's file and
// decoding take their memory from `memory`, whose total is at most
// settings.prep.max_memory.
PhotoResult convert_photo(const char* photo, const PhotoOutputs& outputs, const PhotoSettings& settings,
                          vicline_ctx* ctx, const vicline_encode_options* progress, ImageLibraryGuard* guard,
                          SharedMemory* memory);

// The lines, as `program`, for the links the photo's outputs replaced.
void report_replaced_links(const char* program, const PhotoOutputs& outputs, const PhotoResult& result);

// The one line, as `program`, for a photo that failed.
void report_photo_failure(const char* program, const char* photo, const PhotoOutputs& outputs,
                          const PhotoSettings& settings, const PhotoResult& result);
