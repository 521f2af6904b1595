# Helpers shared by the subsystem folders.

# Warnings of the product code: with TALUMEN_WERROR, implicit conversions
# that can change a value or its sign are errors too.
set(TALUMEN_PRODUCT_WARNINGS)
if(TALUMEN_WERROR)
  set(TALUMEN_PRODUCT_WARNINGS -Wconversion -Wsign-conversion)
endif()

# Every function and variable in a section of its own, so that a program
# linked with --gc-sections keeps only the code and data it can reach: the
# script runner links the shell for the script's world bindings and drops
# the explorer's start-up, menus and most of the renderer.
set(TALUMEN_SECTION_PER_FUNCTION)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set(TALUMEN_SECTION_PER_FUNCTION -ffunction-sections -fdata-sections)
endif()

# talumen_subsystem(NAME [DEPENDS LIB...]): one static library from every
# .cpp in the folder, except files ending in _main.cpp, which hold program
# entry points. DEPENDS names the subsystems below it that it may call; the
# library links only those, so a call that runs up the layers fails to link
# in every program that uses the lower layer alone.
function(talumen_subsystem name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "_main\\.cpp$")
  if(NOT sources)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "// no sources yet\n")
    set(sources ${stub})
  endif()
  add_library(talumen_${name} STATIC ${sources})
  target_include_directories(talumen_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/drivers)
  target_compile_options(talumen_${name} PRIVATE ${TALUMEN_PRODUCT_WARNINGS} ${TALUMEN_SECTION_PER_FUNCTION})
  foreach(dep ${ARG_DEPENDS})
    target_link_libraries(talumen_${name} PUBLIC talumen_${dep})
  endforeach()
endfunction()

# talumen_lean_link(TARGET): a program or driver file linked so that it
# starts with little work for the loader: the C++ runtime linked in (no
# shared libstdc++ and libgcc_s to map, relocate and bind), the relative
# relocations packed into a bitmap where the linker and the C library
# know the format (a few hundred bytes read instead of a table of tens of
# thousands of entries) and shared libraries that nothing calls left out.
# The sanitizers bring their own allocator and keep the shared runtime.
include(CheckLinkerFlag)
check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" TALUMEN_PACK_RELATIVE_RELOCS)
function(talumen_lean_link target)
  if(TALUMEN_SANITIZE OR NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    return()
  endif()
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc -Wl,-O1 -Wl,--as-needed)
  if(TALUMEN_PACK_RELATIVE_RELOCS)
    target_link_options(${target} PRIVATE -Wl,-z,pack-relative-relocs)
  endif()
endfunction()
