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
# Warnings fail the build in the project's own builds: scripts/build.sh, and
# so CI, turns this on for every flavour. A plain configure (how users and
# packagers build, perhaps with a newer compiler that warns of more) warns
# and goes on. Sources of third-party libraries compiled into a target turn
# it off for themselves.
option(DAX_WERROR "Treat compiler warnings as errors" OFF)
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
# The code asks which sanitizer instruments it as g++ tells it
# (__SANITIZE_ADDRESS__, __SANITIZE_THREAD__); clang 14 tells it only through
# __has_feature, so the sanitizer builds with clang define the same names.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  if(DAX_SANITIZE)
    add_compile_definitions(__SANITIZE_ADDRESS__=1)
  endif()
  if(DAX_TSAN)
    add_compile_definitions(__SANITIZE_THREAD__=1)
  endif()
endif()
if(DAX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT DAX_SANITIZE)
    message(FATAL_ERROR "DAX_FUZZ needs clang (libFuzzer) and DAX_SANITIZE")
  endif()
  # Coverage for libFuzzer in everything a fuzz target runs (the library,
  # the bundle and its host side, the targets); only the fuzz targets link
  # its driver. The test programs of the same build leave it out
  # (dax_test_settings): it would only slow them down.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
# The instruction-set bodies (FFT kernel sets, block arithmetic, the
# saturator kernel) run the same straight paths whatever a fuzz input holds:
# their coverage guides no target, and made a third of their build time.
# Under ASan, UBSan's pointer-overflow check on their tile and stride
# arithmetic made clang optimise them two to four times longer (the AVX-512
# saturator alone more than two minutes, the last unit of a cold library
# build); ASan still checks every access they make.
function(dax_instruction_set_bodies)
  if(DAX_FUZZ)
    set_property(SOURCE ${ARGN} TARGET_DIRECTORY dax APPEND PROPERTY COMPILE_OPTIONS "-fno-sanitize=fuzzer-no-link")
  endif()
  if(DAX_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set_property(SOURCE ${ARGN} TARGET_DIRECTORY dax APPEND PROPERTY COMPILE_OPTIONS "-fno-sanitize=pointer-overflow")
  endif()
endfunction()
# Modules (the plug-in bundle, the test module) refuse undefined symbols at
# link time, so that a missing one fails the link, not the host's load;
# under clang's sanitizers the runtimes live in the executable that loads
# the module, and their symbols stay undefined in it.
set(DAX_MODULE_LINK_CHECK -Wl,--no-undefined)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND (DAX_SANITIZE OR DAX_TSAN))
  set(DAX_MODULE_LINK_CHECK)
endif()
if(DAX_TSAN)
  if(DAX_SANITIZE)
    message(FATAL_ERROR "DAX_TSAN and DAX_SANITIZE exclude each other")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Unity builds (DAX_UNITY, meant for the sanitizer builds): the library and
# each test program compile up to DAX_UNITY_BATCH sources of one folder per
# unit, so the headers they share are read once a unit instead of once a
# source. Reading the headers is most of a source's compile time there,
# and CI compiles every source from a cold cache. The units are numbered
# groups; a source left out keeps its place, so it does not move the others
# into new units.
# Left out: sources with options of their own (an instruction set), and
# those in DAX_UNITY_ALONE: they define a name at file scope (in an
# anonymous namespace, static, or a macro) that another source of their
# unit also defines; they call a library that the tools linking libdax.a by
# file do not link (libpng); or they hold steps of the start-up sequence
# (static initialisers), which a program must get only when it uses them,
# as without units (the data tools must not start the application). A
# source that meets such a clash joins that list, or renames its name.
option(DAX_UNITY "Compile the library and the tests in batches of sources (unity build)" OFF)
set(DAX_UNITY_BATCH 8 CACHE STRING "Sources per unit of a unity build")
set(DAX_UNITY_ALONE
  Audio/Filters/AudioFilterFIRGen.cpp
  UI/Controls/ControlSurface/ControlSurfaceEditing.cpp
  UI/Controls/ControlSurface/ControlSurfaceGestures.cpp
  UI/Controls/ControlSurface/ControlSurfaceInput.cpp
  UI/Controls/ControlSurface/ControlSurfaceMapping.cpp
  UI/Controls/ControlSurface/ControlSurfaceReadouts.cpp
  UI/Controls/ControlSurface/ControlSurfaceSync.cpp
  UI/Controls/Graphs/GraphLogLines.cpp
  UI/Controls/Meters/LevelMeterLamps.cpp
  Other/PngFile.cpp
  Other/LinearBitmapCurves.cpp
  Other/LinearBitmapStrokes.cpp
  Other/ImageLayerScaled.cpp
  Core/Text/TextUtils.cpp
  Audio/Filters/BiquadDesign.cpp
  Core/App/Bootstrap.cpp
  Core/App/Startup.cpp
  Core/App/Application.cpp
  Core/Memory/PoolAllocator.cpp
  Core/Memory/Random.cpp
  Core/System/Thread.cpp
  Core/System/WorkerThreadPool.cpp
  Audio/Filters/FFTPartitionConvolver.cpp
  Other/ImageResampler.cpp
)
function(dax_unity_build target)
  if(NOT DAX_UNITY)
    return()
  endif()
  get_target_property(_srcs ${target} SOURCES)
  get_target_property(_dir ${target} SOURCE_DIR)
  # A unit holds the sources of one folder only: a program that links the
  # static library by file takes whole units, and a unit that mixed folders
  # would bring in what another folder's sources need (the X11 back end's
  # libraries, for one). Core/ and UI/ are one layer each whose folders only
  # sort their sources by job: each fills its units across its folders, as
  # many units as one folder of theirs would need, not one part-filled unit
  # per folder.
  set(_groups 0)
  foreach(_src IN LISTS _srcs)
    if(NOT _src MATCHES "\\.cpp$")
      continue()
    endif()
    get_filename_component(_abs ${_src} ABSOLUTE BASE_DIR ${_dir})
    get_filename_component(_here ${_abs} DIRECTORY)
    file(RELATIVE_PATH _here_rel ${PROJECT_SOURCE_DIR} ${_here})
    if(_here_rel MATCHES "^(Core|UI)(/|$)")
      set(_here ${CMAKE_MATCH_1})
    endif()
    string(MAKE_C_IDENTIFIER "${_here}" _key)
    # Each folder fills its own current unit (_group_<key>, _fill_<key>).
    if(NOT DEFINED _fill_${_key} OR _fill_${_key} EQUAL DAX_UNITY_BATCH)
      set(_group_${_key} ${_groups})
      set(_fill_${_key} 0)
      math(EXPR _groups "${_groups} + 1")
    endif()
    set(_group ${_group_${_key}})
    # A source left out keeps its place, so the others stay in their units.
    math(EXPR _fill_${_key} "${_fill_${_key}} + 1")
    file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR} ${_abs})
    set(_own)
    foreach(_prop COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)
      get_source_file_property(_value ${_abs} TARGET_DIRECTORY ${target} ${_prop})
      if(_value)
        set(_own TRUE)
      endif()
    endforeach()
    if(NOT _own AND NOT _rel IN_LIST DAX_UNITY_ALONE)
      set_property(SOURCE ${_abs} TARGET_DIRECTORY ${target} PROPERTY UNITY_GROUP ${_group})
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()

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
# Under the sanitizers the test programs' own code compiles unoptimised: the
# time of a test run goes into the library, which keeps -O1, while the
# instrumented test bodies took more than half of a cold build at -O1, and
# compile two to three times faster at -O0.
if(DAX_SANITIZE OR DAX_TSAN)
  list(APPEND DAX_TEST_COMPILE_OPTIONS -O0)
# In the optimised build the library, the bundle and the tools keep -O2: the
# code under test is the code a host runs. The test programs' own bodies
# (mostly GoogleTest's expanded assertions) were three quarters of a cold
# optimised build; they compile at -Og, still optimised, in a fifth less
# time than at -O1, which took a quarter less than -O2.
elseif(CMAKE_BUILD_TYPE MATCHES "^Rel")
  list(APPEND DAX_TEST_COMPILE_OPTIONS -Og)
endif()
# g++ 12 reports out-of-bounds copies inside libstdc++'s std::string
# concatenation once it is inlined into a test body (in a unit or with the
# precompiled header, at -O2, and at -O1 under ThreadSanitizer) that cannot
# happen: a known false report of that compiler. The test programs leave
# these two warnings out; the library keeps them, and the AddressSanitizer
# build checks every access the tests make.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND DAX_TEST_COMPILE_OPTIONS -Wno-array-bounds -Wno-stringop-overflow)
endif()
