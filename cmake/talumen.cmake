# Helpers shared by the subsystem folders.

# talumen_subsystem(NAME): one static library from every .cpp in the folder,
# except files ending in _main.cpp, which hold program entry points.
function(talumen_subsystem name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "_main\\.cpp$")
  if(NOT sources)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "// no sources yet\n")
    set(sources ${stub})
  endif()
  add_library(talumen_${name} STATIC ${sources})
  target_include_directories(talumen_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/drivers)
  target_compile_definitions(talumen_${name} PUBLIC
    TALUMEN_VERSION="${PROJECT_VERSION}"
    TALUMEN_DATA_DIR="${CMAKE_INSTALL_PREFIX}/${TALUMEN_DATA_SUBDIR}"
    TALUMEN_DATA_SUBDIR="${TALUMEN_DATA_SUBDIR}")
endfunction()
