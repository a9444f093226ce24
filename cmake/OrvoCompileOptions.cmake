# Warnings and sanitizers for every target of the project.
add_compile_options(-Wall -Wextra)
# The CI builds keep the tree free of warnings by failing on the first one.
if(ORVO_WARNINGS_AS_ERRORS)
  add_compile_options(-Werror)
endif()

if(ORVO_SANITIZE)
  set(_orvo_san_flags -fsanitize=${ORVO_SANITIZE} -fno-omit-frame-pointer)
  if(NOT ORVO_SANITIZE STREQUAL "thread")
    list(APPEND _orvo_san_flags -fno-sanitize-recover=all)
  endif()
  add_compile_options(${_orvo_san_flags})
  add_link_options(-fsanitize=${ORVO_SANITIZE})
endif()

# libFuzzer's coverage for everything; the fuzz targets themselves link the
# fuzzer's main.
if(ORVO_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ORVO_BUILD_FUZZ needs clang (libFuzzer)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
  if(ORVO_SANITIZE MATCHES "undefined")
    add_compile_options(-fsanitize-ignorelist=${PROJECT_SOURCE_DIR}/fuzz/ubsan_ignore.txt)
  endif()
endif()
