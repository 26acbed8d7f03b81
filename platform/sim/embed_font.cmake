# The VGA 8x16 font as a C++ array initialiser, for the screenshot renderer (a build step):
#   cmake -DFONT_GZ=<font.psf.gz> -DGZIP=<gzip> -DOUTPUT=<file.inc> -P embed_font.cmake
#
# The font is taken from the console-data package's consolefonts/default8x16.psf.gz: a
# gzip-compressed PSF1 font in code page 437 order with the glyphs of a VGA BIOS. The step unpacks
# it, checks the PSF1 header (magic 0x36 0x04, mode byte, 16 bytes per glyph) and writes its first
# 256 glyphs.

foreach(var FONT_GZ GZIP OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "embed_font.cmake: -D${var}=... is required")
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
     "// Generated from ${FONT_GZ} by embed_font.cmake: 256 glyphs x 16 scanlines.\n${glyphs}")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
