# kov_png: writing RGB pictures as PNG files (app/png_file.h), with libpng, through kov_io's writer.

if(TARGET kov_png)
  return()
endif()

# GLOBAL: the imported target must be visible wherever kov_png is linked, whichever directory
# included this file first.
find_package(PNG REQUIRED GLOBAL)

get_filename_component(_kov_png_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
if(NOT TARGET kov_io)
  add_subdirectory("${CMAKE_CURRENT_LIST_DIR}/io" "${CMAKE_BINARY_DIR}/app-io-for-png")
endif()
add_library(kov_png STATIC "${CMAKE_CURRENT_LIST_DIR}/png_file.cpp")
target_include_directories(kov_png PUBLIC "${_kov_png_root}")
target_compile_features(kov_png PUBLIC cxx_std_20)
target_link_libraries(kov_png PUBLIC PNG::PNG kov_io)
unset(_kov_png_root)
