# Threads for the line search: POSIX threads where the platform has them and
# the option is on. WebAssembly without shared memory (emscripten without
# -pthread) has none; a library built without them searches every line on
# the caller's thread, with the same results.
option(VICLINE_THREADS "Search each line's colours on several threads" ON)
set(VICLINE_HAVE_THREADS OFF)
if(VICLINE_THREADS)
  set(THREADS_PREFER_PTHREAD_FLAG ON)
  find_package(Threads)
  check_cxx_source_compiles([[
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#error WebAssembly without shared memory starts no thread
#endif
int main() { return 0; }
]] VICLINE_TARGET_HAS_THREADS)
  if(CMAKE_USE_PTHREADS_INIT AND VICLINE_TARGET_HAS_THREADS)
    set(VICLINE_HAVE_THREADS ON)
  endif()
endif()
if(NOT VICLINE_HAVE_THREADS)
  message(STATUS "The line search is built without threads")
endif()

# The library's objects and everything that links them.
function(vicline_use_threads)
  set(have 0)
  if(VICLINE_HAVE_THREADS)
    set(have 1)
    target_link_libraries(vicline_objects PRIVATE Threads::Threads)
    foreach(library ${ARGN})
      target_link_libraries(${library} PRIVATE Threads::Threads)
    endforeach()
  endif()
  set_source_files_properties(src/encoder/work_team.cpp DIRECTORY ${PROJECT_SOURCE_DIR}
                              PROPERTIES COMPILE_DEFINITIONS VICLINE_THREADS=${have})
endfunction()
