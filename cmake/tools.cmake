# The programs around the core: vicline itself and vicline-decode (which
# rebuilds the preview from the data files, to check what they hold), over
# one small library of what all the programs share: the command line, the
# messages, whole files in and out by one rule, and the data files read back
# (through the library's vicline_decode).
# vicline-prep, vicline-view and vicline-photo add the image library
# (picture_tools.cmake).
add_library(vicline_tools STATIC
  tools/common/encoded_data.cpp
  tools/common/file_io.cpp
  tools/common/merged_options.cpp
  tools/common/messages.cpp
  tools/common/options.cpp
  tools/common/outputs.cpp
  tools/common/palette_option.cpp
  tools/common/picture_file.cpp
  tools/common/same_file.cpp
  tools/common/values.cpp
)
target_include_directories(vicline_tools PUBLIC tools)
target_link_libraries(vicline_tools PUBLIC vicline_support)

# vicline's run once its command line is read, over the library's public
# interface; a library of its own so that the tests can run it in-process.
add_library(vicline_convert STATIC
  tools/convert/convert.cpp
  tools/convert/load_messages.cpp
)
target_link_libraries(vicline_convert PUBLIC vicline_tools)

add_executable(vicline tools/vicline.cpp)
target_link_libraries(vicline PRIVATE vicline_convert vicline_heap)

add_executable(vicline-decode tools/vicline-decode.cpp)
target_link_libraries(vicline-decode PRIVATE vicline_tools vicline_heap)

# The few transcendental functions that decide bytes, written so that every
# build computes the same doubles (no C library's in their place).
add_library(vicline_exact STATIC tools/exact/exact_math.cpp)
target_include_directories(vicline_exact PUBLIC tools)

# The tone of a prepared picture: the controls, the lightness measure the eye
# sees from a distance, the automatic choice made with that measure, and the
# stage that runs them in order (the programs and the page share it). Plain
# C++ over 8-bit samples, without the image library, so that the benchmark's
# tone_figures and any other build can take it.
add_library(vicline_tone STATIC
  tools/tone/auto_tone.cpp
  tools/tone/lightness.cpp
  tools/tone/saturation.cpp
  tools/tone/tone.cpp
  tools/tone/tone_stage.cpp
)
target_include_directories(vicline_tone PUBLIC tools)
target_link_libraries(vicline_tone PUBLIC vicline_support vicline_exact)

# The framing geometry of a prepared picture (which rectangles are cut and
# what they are resampled to), also without the image library: vicline-prep
# and the web page's WebAssembly share it.
add_library(vicline_frame STATIC tools/frame/frame.cpp)
target_include_directories(vicline_frame PUBLIC tools)
target_link_libraries(vicline_frame PUBLIC vicline_support)

# Everything after the decoding of a photo: the resampling in linear light,
# the window the frame shows, a smart gravity's choice and the placing in the
# frame, in plain C++ that gives the same bytes on every build: vicline-prep
# and the web page's WebAssembly share it.
add_library(vicline_resample STATIC
  tools/resample/framing.cpp
  tools/resample/resample.cpp
  tools/resample/smart_window.cpp
  tools/resample/srgb_curve.cpp
)
target_include_directories(vicline_resample PUBLIC tools)
target_link_libraries(vicline_resample PUBLIC vicline_frame vicline_exact)

# The checks of a photo's bytes and header made before the image library
# decodes it (the decoding's memory estimate, a JPEG's scans, a WebP's
# canvas, a netpbm file's header and data, a TIFF's first bytes, the
# warnings that mean damage),
# without the image library too:
# vicline-prep and the web page refuse the same photos.
add_library(vicline_guard STATIC
  tools/guard/damage_warnings.cpp
  tools/guard/decode_budget.cpp
  tools/guard/jpeg_scans.cpp
  tools/guard/netpbm_check.cpp
  tools/guard/tiff_magic.cpp
  tools/guard/webp_header.cpp
)
target_include_directories(vicline_guard PUBLIC tools)

# The subject finder (faces by trained cascades, else the part that stands
# out), integers only and without the image library: vicline-prep and the
# web page's WebAssembly place the subject gravity's frame alike. The page
# loads the cascades with the first photo; the programs carry them in
# vicline_subject_data.
add_library(vicline_subject STATIC tools/subject/faces.cpp tools/subject/subject.cpp)
target_include_directories(vicline_subject PUBLIC tools)
# Natively the face cascades run side by side; the page's module, whose
# few threads are the search's, runs them one after the other.
if(VICLINE_HAVE_THREADS AND NOT EMSCRIPTEN)
  target_compile_definitions(vicline_subject PRIVATE VICLINE_SUBJECT_THREADS=1)
  target_link_libraries(vicline_subject PRIVATE Threads::Threads)
else()
  target_compile_definitions(vicline_subject PRIVATE VICLINE_SUBJECT_THREADS=0)
endif()
set(vicline_face_cascade ${CMAKE_CURRENT_SOURCE_DIR}/tools/subject/faces.cascade)
set(vicline_face_cascade_cpp ${CMAKE_CURRENT_BINARY_DIR}/faces_cascade_bytes.cpp)
add_custom_command(OUTPUT ${vicline_face_cascade_cpp}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${vicline_face_cascade} -DINPUT_NAME=tools/subject/faces.cascade
          -DOUTPUT=${vicline_face_cascade_cpp} -DNAME=kFaceCascadeBytes -DSIZE_NAME=kFaceCascadeSize
          -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/embed_bytes.cmake
  DEPENDS ${vicline_face_cascade} ${CMAKE_CURRENT_SOURCE_DIR}/cmake/embed_bytes.cmake
  VERBATIM)
add_library(vicline_subject_data STATIC tools/subject/built_in.cpp ${vicline_face_cascade_cpp})
target_link_libraries(vicline_subject_data PUBLIC vicline_subject)

install(TARGETS vicline vicline-decode RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
