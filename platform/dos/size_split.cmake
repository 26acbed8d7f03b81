# Reads a .COM program's link map and writes its size split, one "name bytes" pair a line:
#   text rodata data bss   the output sections: code, constants, initialised and zeroed statics
#   images                 ScreenImage and ModuleImage
#   program                text + rodata + data + bss: code, runtime and player state, without
#                          the images
#   cmake -DMAP=NAME.map -DOUTPUT=NAME.size -P size_split.cmake
foreach(var MAP OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "size_split.cmake: ${var} is not set")
  endif()
endforeach()

file(READ "${MAP}" map)
set(result "")
set(program 0)
foreach(section text rodata data kov_images bss)
  # An output section's line: name, address, size (the name alone on its line when long). The
  # linker leaves out sections that nothing went into; only .text is always there.
  set(size 0)
  if(map MATCHES "\n\\.${section}[ \t\n]+0x([0-9a-f]+)[ \t]+0x([0-9a-f]+)")
    math(EXPR size "0x${CMAKE_MATCH_2}")
  elseif(section STREQUAL "text")
    message(FATAL_ERROR "${MAP}: no output section .${section}")
  endif()
  if(section STREQUAL "kov_images")
    string(APPEND result "images ${size}\n")
  else()
    string(APPEND result "${section} ${size}\n")
    math(EXPR program "${program} + ${size}")
  endif()
endforeach()
string(APPEND result "program ${program}\n")
file(WRITE "${OUTPUT}" "${result}")
