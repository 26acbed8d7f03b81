# kov_png: writing RGB pictures as PNG files (app/io/png_file.h), with libpng, through kov_io's writer.

if(TARGET kov_png)
  return()
endif()

# GLOBAL: the imported target must be visible wherever kov_png is linked, whichever directory
# included this file first.
find_package(PNG REQUIRED GLOBAL)

if(NOT TARGET kov_io)
  # app/io's own CMakeLists.txt defines kov_png along with kov_io, through this file.
  add_subdirectory("${CMAKE_CURRENT_LIST_DIR}" "${CMAKE_BINARY_DIR}/app-io-for-png")
  return()
endif()
get_filename_component(_kov_png_root "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
add_library(kov_png STATIC "${CMAKE_CURRENT_LIST_DIR}/png_file.cpp")
target_include_directories(kov_png PUBLIC "${_kov_png_root}")
target_compile_features(kov_png PUBLIC cxx_std_20)
target_link_libraries(kov_png PUBLIC PNG::PNG kov_io)
unset(_kov_png_root)
