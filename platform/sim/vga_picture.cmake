# kov_vga_picture: the mode 3 picture renderer of the simulated PC and the VGA 8x16 font it draws
# with (no libpng; see app/io/png_file.cmake for writing pictures out).
#
# The font is compiled in. At build time it is taken from the console-data package's
# consolefonts/default8x16.psf.gz: a gzip-compressed PSF1 font in code page 437 order with the
# glyphs of a VGA BIOS. The build unpacks it, checks the PSF1 header (magic 0x36 0x04, mode byte,
# 16 bytes per glyph) and writes its first 256 glyphs as a C++ array initialiser.
#
# This file is both the fragment to include() and, run with `cmake -P`, that build step:
#   cmake -DFONT_GZ=<font.psf.gz> -DGZIP=<gzip> -DOUTPUT=<file.inc> -P vga_picture.cmake

if(CMAKE_SCRIPT_MODE_FILE)
  foreach(var FONT_GZ GZIP OUTPUT)
    if(NOT DEFINED ${var})
      message(FATAL_ERROR "vga_picture.cmake: -D${var}=... is required")
    endif()
  endforeach()
  if(NOT EXISTS "${FONT_GZ}")
    message(FATAL_ERROR "VGA font ${FONT_GZ} is missing: install the console-data package "
                        "(or point KOV_VGA_FONT_GZ at default8x16.psf.gz)")
  endif()

  set(psf "${OUTPUT}.psf")
  execute_process(COMMAND "${GZIP}" -dc "${FONT_GZ}"
                  OUTPUT_FILE "${psf}" ERROR_VARIABLE gzip_error RESULT_VARIABLE gzip_result)
  if(NOT gzip_result EQUAL 0)
    file(REMOVE "${psf}")
    message(FATAL_ERROR "VGA font ${FONT_GZ}: cannot unpack it: ${gzip_error}")
  endif()
  file(SIZE "${psf}" psf_size)
  file(READ "${psf}" hex HEX)
  file(REMOVE "${psf}")

  # PSF1 header: magic 0x36 0x04, mode byte (bit 0: 512 glyphs instead of 256; bit 1: a Unicode
  # table follows the glyphs), bytes per glyph (= height for 8-dot-wide glyphs).
  set(glyph_bytes 4096)  # 256 glyphs x 16 scanlines
  math(EXPR needed "4 + ${glyph_bytes}")
  if(psf_size LESS 4)
    message(FATAL_ERROR "VGA font ${FONT_GZ}: ${psf_size} bytes unpacked, too short for a PSF1 header")
  endif()
  string(SUBSTRING "${hex}" 0 4 magic)
  string(SUBSTRING "${hex}" 6 2 charsize)
  if(NOT magic STREQUAL "3604")
    message(FATAL_ERROR "VGA font ${FONT_GZ}: not a PSF1 font (magic bytes ${magic}, expected 3604)")
  endif()
  if(NOT charsize STREQUAL "10")
    math(EXPR charsize_dec "0x${charsize}")
    message(FATAL_ERROR "VGA font ${FONT_GZ}: glyphs of ${charsize_dec} bytes, expected 16 (an 8x16 font)")
  endif()
  if(psf_size LESS needed)
    message(FATAL_ERROR "VGA font ${FONT_GZ}: ${psf_size} bytes unpacked, 256 glyphs need ${needed}")
  endif()

  math(EXPR glyph_hex_chars "${glyph_bytes} * 2")
  string(SUBSTRING "${hex}" 8 ${glyph_hex_chars} glyphs)
  # One glyph (16 bytes = 32 hex digits) per line.
  string(REPEAT "[0-9a-f]" 32 one_glyph)
  string(REGEX REPLACE "(${one_glyph})" "\\1\n" glyphs "${glyphs}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," glyphs "${glyphs}")
  file(WRITE "${OUTPUT}.tmp"
       "// Generated from ${FONT_GZ} by vga_picture.cmake: 256 glyphs x 16 scanlines.\n${glyphs}")
  file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
  return()
endif()

if(TARGET kov_vga_picture)
  return()
endif()

set(KOV_VGA_FONT_GZ /usr/share/consolefonts/default8x16.psf.gz
    CACHE FILEPATH "The VGA 8x16 font (PSF1, gzip) compiled into the screenshot renderer")
find_program(KOV_GZIP gzip)
if(NOT KOV_GZIP)
  message(FATAL_ERROR "gzip is needed to unpack the VGA font ${KOV_VGA_FONT_GZ}")
endif()

get_filename_component(_kov_vga_root "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
set(_kov_vga_gen "${CMAKE_CURRENT_BINARY_DIR}/kov_vga_picture_gen")
set(_kov_vga_inc "${_kov_vga_gen}/vga_font_8x16.inc")
# A missing font is reported by the build step itself, in words, rather than as a missing
# dependency.
set(_kov_vga_deps "${CMAKE_CURRENT_LIST_FILE}")
if(EXISTS "${KOV_VGA_FONT_GZ}")
  list(APPEND _kov_vga_deps "${KOV_VGA_FONT_GZ}")
endif()

add_custom_command(
  OUTPUT "${_kov_vga_inc}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${_kov_vga_gen}"
  COMMAND "${CMAKE_COMMAND}" "-DFONT_GZ=${KOV_VGA_FONT_GZ}" "-DGZIP=${KOV_GZIP}"
          "-DOUTPUT=${_kov_vga_inc}" -P "${CMAKE_CURRENT_LIST_FILE}"
  DEPENDS ${_kov_vga_deps}
  COMMENT "Embedding the VGA 8x16 font from ${KOV_VGA_FONT_GZ}"
  VERBATIM)

add_library(kov_vga_picture STATIC
  "${CMAKE_CURRENT_LIST_DIR}/vga_picture.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/vga_font.cpp"
  "${_kov_vga_inc}")
target_include_directories(kov_vga_picture
  PUBLIC "${_kov_vga_root}"
  PRIVATE "${_kov_vga_gen}")
target_compile_features(kov_vga_picture PUBLIC cxx_std_20)

unset(_kov_vga_root)
unset(_kov_vga_gen)
unset(_kov_vga_inc)
unset(_kov_vga_deps)
