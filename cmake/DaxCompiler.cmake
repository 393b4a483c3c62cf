# Compiler settings shared by every target.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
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

# Collects the sources of one area folder into dax.
function(dax_area_sources)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  target_sources(dax PRIVATE ${_srcs})
endfunction()
