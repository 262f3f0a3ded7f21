# The web page and the WebAssembly builds under it: built by `make web` (the
# modules with emscripten, the npm packages from the lockfile) into this
# build folder as a test fixture, then the golden pictures through every
# module under node (the threaded one at several thread counts), and the page in headless chromium against the native
# programs built here. Where emscripten, node or chromium are missing these
# fail, as tools/install-deps test brings them.
if(TARGET vicline-prep AND TARGET vicline-view)
  find_program(VICLINE_MAKE NAMES make gmake REQUIRED)
  set(web_out ${CMAKE_BINARY_DIR}/web)
  add_test(NAME web_build
           COMMAND ${VICLINE_MAKE} --no-print-directory -C ${CMAKE_SOURCE_DIR} web BUILD=${CMAKE_BINARY_DIR}
                   WEB_OUT=${web_out})
  set_tests_properties(web_build PROPERTIES FIXTURES_SETUP web_page_built TIMEOUT 900)

  add_test(NAME wasm_golden
           COMMAND node --no-experimental-fetch --test ${CMAKE_CURRENT_SOURCE_DIR}/wasm/golden.test.mjs)
  set_tests_properties(wasm_golden PROPERTIES FIXTURES_REQUIRED web_page_built TIMEOUT 300
    ENVIRONMENT "VICLINE_WASM_MODULES=${CMAKE_BINARY_DIR}-wasm-simd/vicline-simd.js:${CMAKE_BINARY_DIR}-wasm-plain/vicline-plain.js;VICLINE_WASM_THREADED=${CMAKE_BINARY_DIR}-wasm-threads/vicline-threads.js")

  # The photo set (bench/photos/fetch.sh fetches it, .ci/run into
  # build/photo-cache) through the page against the programs, skipped with the
  # reason where it has not been fetched.
  set(VICLINE_PHOTO_SET ${CMAKE_BINARY_DIR}/photo-cache/photos CACHE PATH "The photo set's photos folder")
  add_test(NAME web_photos COMMAND node --test ${CMAKE_CURRENT_SOURCE_DIR}/web/photos.test.mjs)
  set_tests_properties(web_photos PROPERTIES FIXTURES_REQUIRED web_page_built TIMEOUT 1200
    SKIP_REGULAR_EXPRESSION "# SKIP photo set not found"
    ENVIRONMENT "VICLINE_WEB=${web_out};VICLINE_BUILD=${CMAKE_BINARY_DIR};VICLINE_PHOTO_SET=${VICLINE_PHOTO_SET}")

  add_test(NAME web_serve COMMAND node --test ${CMAKE_CURRENT_SOURCE_DIR}/web/serve.test.mjs)
  set_tests_properties(web_serve PROPERTIES TIMEOUT 60)

  add_test(NAME web_page COMMAND node --test ${CMAKE_CURRENT_SOURCE_DIR}/web/page.test.mjs)
  set_tests_properties(web_page PROPERTIES FIXTURES_REQUIRED web_page_built TIMEOUT 600
    ENVIRONMENT "VICLINE_WEB=${web_out};VICLINE_BUILD=${CMAKE_BINARY_DIR};VICLINE_WEB_SHOTS=${CMAKE_BINARY_DIR}/web-shots")
endif()
