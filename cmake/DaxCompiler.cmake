# Compiler settings shared by every target.
# Compiles go through ccache, unless the configuring command names a
# launcher of its own.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

# Programs and modules link with lld, which links a test program in about
# half the time of the default linker.
find_program(DAX_LLD ld.lld)
if(DAX_LLD)
  add_link_options(-fuse-ld=lld)
endif()

add_compile_options(-Wall -Wextra)
# Warnings fail the build (CI builds every flavour with this on); sources of
# third-party libraries compiled into a target turn it off for themselves.
option(DAX_WERROR "Treat compiler warnings as errors" ON)
if(DAX_WERROR)
  add_compile_options(-Werror)
endif()

if(DAX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  # GCC's flow analysis sees through the sanitizers' instrumentation badly
  # and reports uninitialised reads that cannot happen (inside <regex>, for
  # one); the optimised build keeps the warning.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
  add_link_options(-fsanitize=address,undefined)
endif()
if(DAX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT DAX_SANITIZE)
    message(FATAL_ERROR "DAX_FUZZ needs clang (libFuzzer) and DAX_SANITIZE")
  endif()
  # Coverage for libFuzzer everywhere; only the fuzz targets link its driver.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
if(DAX_TSAN)
  if(DAX_SANITIZE)
    message(FATAL_ERROR "DAX_TSAN and DAX_SANITIZE exclude each other")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Collects the sources of one area folder into dax.
function(dax_area_sources)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  target_sources(dax PRIVATE ${_srcs})
endfunction()

# Test programs carry line tables only (-g1): enough for every frame of a
# failure's or a sanitizer's stack trace to name its file and line, and far
# quicker to compile than full debug information.
set(DAX_TEST_COMPILE_OPTIONS -g1)
