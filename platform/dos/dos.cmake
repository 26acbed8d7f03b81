# The real DOS program, VIEWER.COM, built from the same viewer/ and player/ sources as the host
# program by the host's own GCC in 16-bit mode (-m16) and GNU ld, plus the programs the DOS
# end-to-end test needs. Included from the top-level CMakeLists.txt after add_subdirectory(data).
#
# Everything is built with custom commands rather than library targets: none of the host build's
# flags (warnings aside, which are repeated here; sanitizers; debug info) apply to real-mode code.
#
# Target kov_dos (part of the normal build) makes, in ${CMAKE_BINARY_DIR}/dos:
#   VIEWER.COM   the program, with ScreenImage and ModuleImage embedded; VIEWER.map its link map,
#                VIEWER.size the size split taken from it, VIEWER.elf for disassembly
#   REFUSED.COM  the same program carrying a module whose signature is broken (StartStatus 3)
#   DIVIDE.COM   starts the player, then divides by zero (the run-time error exit)
#   RUNTIME.COM  checks the runtime's own promises (delay, memory, vectors, entry stubs, hooks)
#   CHECK.COM    writes the machine state the program must give back into a file
#   RETRACE.COM  counts the retraces the viewer's loop misses while the module plays, for a minute
#   VIEWER2.COM, VIEWER3.COM
#                VIEWER.COM built at -O2 and at -O3 instead of -Os: test builds only. What the
#                timer interrupt and the foreground share must be visible to the compiler as
#                shared, and an optimiser that inlines and moves more shows it when it is not.
# Variables for the rest of the build: KOV_DOS_AVAILABLE (ON when the above are built) and
# KOV_DOS_OUTPUT_DIR; the same names are kept as global properties.

set(KOV_DOS_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR})
get_filename_component(KOV_DOS_ROOT ${CMAKE_CURRENT_LIST_DIR}/../.. ABSOLUTE)
set(KOV_DOS_OUTPUT_DIR ${CMAKE_BINARY_DIR}/dos)

# The optimisation level is not among these flags: -Os for the programs, -O2/-O3 for the test
# builds that prove the program does not depend on what one optimiser happens to do.
set(KOV_DOS_CXX_FLAGS
  -m16 -march=i386 -std=c++20
  -ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics
  -fno-asynchronous-unwind-tables -fno-unwind-tables
  -fno-pic -fno-pie -fno-stack-protector -fcf-protection=none
  # Arguments in registers, no stack realignment: smaller calls.
  -mregparm=3 -mpreferred-stack-boundary=2
  # memset/memcpy are the runtime's own; keep the compiler from turning them into calls to
  # themselves.
  -fno-tree-loop-distribute-patterns
  -ffunction-sections -fdata-sections
  # Link-time optimisation: the port accesses, one instruction each, are inlined into the
  # player and the viewer instead of being called.
  -flto
  -Wall -Wextra
  -I${KOV_DOS_ROOT})
# Warnings are errors only where the rest of the build makes them so (the test command, CI).
if(KOV_WERROR)
  list(APPEND KOV_DOS_CXX_FLAGS -Werror)
endif()
# Linking goes through the compiler (for the link-time optimisation), with nothing of its own
# start-up or libraries: com.ld lays the program out.
set(KOV_DOS_LINK_FLAGS -nostdlib -static -no-pie
  -Wl,--gc-sections,--no-warn-rwx-segments,--build-id=none)

# ---- Can this toolchain make real-mode code? ----------------------------------------------------
function(kov_dos_probe result_var)
  set(${result_var} OFF PARENT_SCOPE)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    message(STATUS "DOS program: not built (needs GCC for -m16, the compiler is ${CMAKE_CXX_COMPILER_ID})")
    return()
  endif()
  if(NOT CMAKE_OBJCOPY)
    message(STATUS "DOS program: not built (no objcopy found)")
    return()
  endif()
  set(dir ${CMAKE_BINARY_DIR}/CMakeFiles/kov_dos_probe)
  file(MAKE_DIRECTORY ${dir})
  file(WRITE ${dir}/probe.cpp
    "unsigned Quotient(unsigned a, unsigned b) { return a / b; }\n"
    "extern \"C\" void _start() { asm volatile(\"int $0x21\"); }\n")
  execute_process(
    COMMAND ${CMAKE_CXX_COMPILER} ${KOV_DOS_CXX_FLAGS} -Os -c ${dir}/probe.cpp -o ${dir}/probe.o
    RESULT_VARIABLE compiled OUTPUT_QUIET ERROR_VARIABLE compile_error)
  if(NOT compiled EQUAL 0)
    message(STATUS "DOS program: not built (${CMAKE_CXX_COMPILER} cannot compile -m16 code: ${compiled} ${compile_error})")
    return()
  endif()
  execute_process(
    COMMAND ${CMAKE_CXX_COMPILER} ${KOV_DOS_CXX_FLAGS} -Os ${KOV_DOS_LINK_FLAGS} -Wl,-Ttext=0x100
            -o ${dir}/probe.elf ${dir}/probe.o
    RESULT_VARIABLE linked OUTPUT_QUIET ERROR_VARIABLE link_error)
  if(NOT linked EQUAL 0)
    message(STATUS "DOS program: not built (GNU ld cannot link i386 code: ${linked} ${link_error})")
    return()
  endif()
  execute_process(
    COMMAND ${CMAKE_OBJCOPY} -O binary ${dir}/probe.elf ${dir}/probe.com
    RESULT_VARIABLE copied OUTPUT_QUIET ERROR_VARIABLE copy_error)
  if(NOT copied EQUAL 0)
    message(STATUS "DOS program: not built (${CMAKE_OBJCOPY} cannot write a flat binary: ${copied} ${copy_error})")
    return()
  endif()
  set(${result_var} ON PARENT_SCOPE)
endfunction()

kov_dos_probe(KOV_DOS_AVAILABLE)
set_property(GLOBAL PROPERTY KOV_DOS_AVAILABLE ${KOV_DOS_AVAILABLE})
set_property(GLOBAL PROPERTY KOV_DOS_OUTPUT_DIR ${KOV_DOS_OUTPUT_DIR})

if(KOV_DOS_AVAILABLE)
  get_property(kov_dos_screen GLOBAL PROPERTY KOV_SCREEN_BIN)
  get_property(kov_dos_module GLOBAL PROPERTY KOV_MODULE_KOV)
  if(NOT kov_dos_screen OR NOT kov_dos_module)
    message(FATAL_ERROR "platform/dos/dos.cmake: include it after add_subdirectory(data), "
                        "which provides the picture and the module it embeds")
  endif()

  # One object per source file and optimisation level (Os, O2, O3), shared by every program that
  # uses it. The -Os objects live in obj/, the others in obj-O2/ and obj-O3/.
  function(kov_dos_object source level out_var)
    file(RELATIVE_PATH rel ${KOV_DOS_ROOT} ${source})
    if(rel MATCHES "^\\.\\.")
      file(RELATIVE_PATH rel ${CMAKE_BINARY_DIR} ${source})
    endif()
    if(level STREQUAL "Os")
      set(object ${KOV_DOS_OUTPUT_DIR}/obj/${rel}.o)
    else()
      set(object ${KOV_DOS_OUTPUT_DIR}/obj-${level}/${rel}.o)
    endif()
    get_property(done GLOBAL PROPERTY "KOV_DOS_OBJECT_${object}" SET)
    if(NOT done)
      set_property(GLOBAL PROPERTY "KOV_DOS_OBJECT_${object}" ON)
      get_filename_component(object_dir ${object} DIRECTORY)
      add_custom_command(
        OUTPUT ${object}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${object_dir}
        COMMAND ${CMAKE_CXX_COMPILER} ${KOV_DOS_CXX_FLAGS} -${level} -MD -MF ${object}.d -c ${source} -o ${object}
        DEPENDS ${source} ${ARGN}
        DEPFILE ${object}.d
        COMMENT "DOS: compiling ${rel} (-${level})"
        VERBATIM)
    endif()
    set(${out_var} ${object} PARENT_SCOPE)
  endfunction()

  # The picture and the module for one program; MODULE_HEAD replaces the module's first bytes.
  function(kov_dos_images name module_head module_skip out_var)
    set(KOV_DOS_SCREEN ${kov_dos_screen})
    set(KOV_DOS_MODULE ${kov_dos_module})
    set(KOV_DOS_MODULE_HEAD "${module_head}")
    set(KOV_DOS_MODULE_SKIP ${module_skip})
    set(source ${KOV_DOS_OUTPUT_DIR}/images_${name}.S)
    configure_file(${KOV_DOS_SOURCE_DIR}/images.S.in ${source} @ONLY)
    kov_dos_object(${source} Os object ${kov_dos_screen} ${kov_dos_module} kov_data_files)
    set(${out_var} ${object} PARENT_SCOPE)
  endfunction()

  # kov_dos_program(NAME LEVEL SOURCES...): NAME.COM, compiled at -LEVEL (Os, O2 or O3), with its
  # link map and size split.
  function(kov_dos_program name level)
    set(objects)
    foreach(source ${ARGN})
      if(source MATCHES "\\.o$")
        list(APPEND objects ${source})
      else()
        kov_dos_object(${source} ${level} object)
        list(APPEND objects ${object})
      endif()
    endforeach()
    set(out ${KOV_DOS_OUTPUT_DIR}/${name})
    add_custom_command(
      OUTPUT ${out}.COM ${out}.map ${out}.elf
      COMMAND ${CMAKE_CXX_COMPILER} ${KOV_DOS_CXX_FLAGS} -${level} ${KOV_DOS_LINK_FLAGS}
              -T ${KOV_DOS_SOURCE_DIR}/com.ld -Wl,-Map,${out}.map -o ${out}.elf ${objects}
      COMMAND ${CMAKE_OBJCOPY} -O binary ${out}.elf ${out}.COM
      DEPENDS ${objects} ${KOV_DOS_SOURCE_DIR}/com.ld
      COMMENT "DOS: linking ${name}.COM"
      VERBATIM)
    add_custom_command(
      OUTPUT ${out}.size
      COMMAND ${CMAKE_COMMAND} -DMAP=${out}.map -DOUTPUT=${out}.size
              -P ${KOV_DOS_SOURCE_DIR}/size_split.cmake
      DEPENDS ${out}.map ${KOV_DOS_SOURCE_DIR}/size_split.cmake
      VERBATIM)
    set_property(GLOBAL APPEND PROPERTY KOV_DOS_PROGRAM_FILES ${out}.COM ${out}.size)
  endfunction()

  set(kov_dos_runtime
    ${KOV_DOS_SOURCE_DIR}/start.S
    ${KOV_DOS_SOURCE_DIR}/platform_dos.cpp)
  set(kov_dos_player
    ${KOV_DOS_ROOT}/player/opl.cpp
    ${KOV_DOS_ROOT}/player/timer.cpp
    ${KOV_DOS_ROOT}/player/module.cpp
    ${KOV_DOS_ROOT}/player/effects.cpp
    ${KOV_DOS_ROOT}/player/sequencer.cpp
    ${KOV_DOS_ROOT}/player/state.cpp)
  set(kov_dos_viewer
    ${KOV_DOS_ROOT}/viewer/viewer.cpp
    ${KOV_DOS_ROOT}/viewer/scroll.cpp)

  kov_dos_images(normal "" 0 kov_dos_images_normal)
  # "XOV ": the player refuses the module (StartStatus 3); everything after the signature's
  # first byte is the real module.
  kov_dos_images(bad_signature "        .ascii  \"X\"" 1 kov_dos_images_bad)

  kov_dos_program(VIEWER Os ${kov_dos_runtime} ${KOV_DOS_SOURCE_DIR}/program_main.cpp
                  ${kov_dos_player} ${kov_dos_viewer} ${kov_dos_images_normal})
  foreach(level 2 3)
    kov_dos_program(VIEWER${level} O${level} ${kov_dos_runtime} ${KOV_DOS_SOURCE_DIR}/program_main.cpp
                    ${kov_dos_player} ${kov_dos_viewer} ${kov_dos_images_normal})
  endforeach()
  kov_dos_program(REFUSED Os ${kov_dos_runtime} ${KOV_DOS_SOURCE_DIR}/program_main.cpp
                  ${kov_dos_player} ${kov_dos_viewer} ${kov_dos_images_bad})
  kov_dos_program(DIVIDE Os ${kov_dos_runtime} ${KOV_DOS_ROOT}/tests/dos/divide_main.cpp
                  ${kov_dos_player} ${kov_dos_images_normal})
  kov_dos_program(RUNTIME Os ${kov_dos_runtime} ${KOV_DOS_ROOT}/tests/dos/runtime_main.cpp)
  kov_dos_program(CHECK Os ${kov_dos_runtime} ${KOV_DOS_ROOT}/tests/dos/check.cpp)
  kov_dos_program(RETRACE Os ${kov_dos_runtime} ${KOV_DOS_ROOT}/tests/dos/retrace_main.cpp
                  ${kov_dos_player} ${KOV_DOS_ROOT}/viewer/scroll.cpp ${kov_dos_images_normal})

  # One target for all of them: programs share objects, and a command whose output more than one
  # target needs would run once per target, in parallel builds at the same time.
  get_property(kov_dos_files GLOBAL PROPERTY KOV_DOS_PROGRAM_FILES)
  add_custom_target(kov_dos ALL DEPENDS ${kov_dos_files})
  message(STATUS "DOS program: building VIEWER.COM in ${KOV_DOS_OUTPUT_DIR}")
endif()
