# The library as a WebAssembly module, for the web page and for node: its C
# interface exported as it is, with a factory function that makes an
# instance. A build with -msimd128 in CMAKE_CXX_FLAGS gives the SIMD128
# module; the page picks one with WebAssembly.validate. No file system: the
# pictures come and go as bytes.
set(VICLINE_WASM_NAME vicline CACHE STRING "Base name of the WebAssembly module and its loader")
set(vicline_wasm_exports
  _vicline_version _vicline_strerror _vicline_ctx_new _vicline_ctx_free
  _vicline_picture_read _vicline_picture_free _vicline_encode _vicline_encode_rgb _vicline_decode
  _vicline_wasm_layout _vicline_web_frame_layout _vicline_web_jpeg_shrink _vicline_web_crop_cut
  _vicline_web_frame_part _vicline_web_smart_gravity _vicline_web_frame_name _vicline_web_tone_defaults
  _vicline_web_tone _vicline_web_tone_unnamed
  _vicline_web_shape_usable _vicline_web_guard_limits _vicline_web_jpeg_scans _vicline_web_webp_canvas
  _vicline_web_netpbm_check _vicline_web_memory_estimate _vicline_web_webp_least_estimate
  _vicline_web_damage_warning _vicline_web_tiff_magic _vicline_web_subject_cascades
  _vicline_web_default_gravity _vicline_web_palette _vicline_web_palette_read _vicline_decode_palette
  _vicline_web_framing_new _vicline_web_framing_rows _vicline_web_framing_push _vicline_web_framing_finish
  _vicline_web_framing_free _malloc _free)
list(JOIN vicline_wasm_exports "," vicline_wasm_export_list)
# With vicline-prep's framing geometry, tone stage and checks before decoding
# (web/wasm/prep.cpp), so that the page prepares a photo with the tools' own
# arithmetic and refuses what they refuse.
add_executable(vicline_wasm web/wasm/layout.c web/wasm/prep.cpp)
target_link_libraries(vicline_wasm PRIVATE vicline_static vicline_frame vicline_resample vicline_tone vicline_guard
  vicline_subject)
set_target_properties(vicline_wasm PROPERTIES OUTPUT_NAME ${VICLINE_WASM_NAME} SUFFIX .js)
target_link_options(vicline_wasm PRIVATE
  -sMODULARIZE=1 -sEXPORT_NAME=createVicline -sENVIRONMENT=web,worker,node -sFILESYSTEM=0
  -sALLOW_MEMORY_GROWTH=1 -sALLOW_TABLE_GROWTH=1
  -sEXPORTED_FUNCTIONS=${vicline_wasm_export_list}
  -sEXPORTED_RUNTIME_METHODS=addFunction,removeFunction,UTF8ToString
  --no-entry)

# A module with shared memory (-pthread) can start threads only from a pool
# made when it loads: a worker made later starts only once the caller's
# thread returns to its event loop, which an encode waiting for its threads
# never does. So the pool holds the threads of one context's search beside
# the caller's: the processors the browser reports (or the factory's
# `viclineThreads`, for node and for tests), at most VICLINE_MOST_THREADS
# (include/vicline.h) in all. A start beyond the pool fails, as a
# thread the system refuses does: the search goes on with fewer. The pool
# holds at least one: this emscripten's loader waits for the pool's workers
# to load and, with none, never finishes.
if(VICLINE_HAVE_THREADS)
  set(vicline_wasm_pool
      "Math.max(1,Math.min(${VICLINE_MOST_THREADS},Module.viclineThreads||(globalThis.navigator||{}).hardwareConcurrency||1)-1)")
  target_link_options(vicline_wasm PRIVATE "-sPTHREAD_POOL_SIZE=${vicline_wasm_pool}" -sPTHREAD_POOL_SIZE_STRICT=2
    -Wno-pthreads-mem-growth)
endif()

