/* A tiny-model .COM: one segment for code, data and stack, loaded at offset 0x100 behind the
   program segment prefix. The file holds everything up to the end of the embedded images;
   the zeroed static storage (.bss) follows it in memory, and the stack grows down from the top
   of the segment towards it. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
    . = 0x100;
    .text : {
        KEEP(*(.text.start))            /* the entry point must be the file's first byte */
        *(.text .text.*)
    }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    KovProgramEnd = .;                  /* code + runtime + data, without the images */
    .kov_images : { KEEP(*(.kov_images)) }
    KovFileEnd = .;
    .bss (NOLOAD) : ALIGN(4) {
        KovBssStart = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(2);
        KovBssEnd = .;
    }
    KovMemoryEnd = KovBssEnd;           /* the stack's room is counted from here (start.S) */
    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) }
    .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
    ASSERT(SIZEOF(.init_array) == 0, "static constructors need a run-time start-up that this program does not have")
    ASSERT(KovBssEnd <= 0xF000, "the program does not fit in one 64 KB segment with its stack")
}
