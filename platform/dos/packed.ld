/* The packed program's template: VIEWER.COM's code with its blocks in an order that lets `kov pack`
   put another picture and module into the file without linking. The zeroed static storage (.bss)
   comes before the images, as zeros in the file, so that nothing of the program moves with the
   module's size; the picture follows at an address fixed by this link, and the module comes last,
   where it may be of any size the segment has room for. The packer learns the addresses from the
   link (the symbols ScreenImage, ModuleImage, KovStackFloor, KovPackedIce) and writes, besides
   the two blocks, the ice flag and the start-up's stack floor: the end of the file plus the
   stack's room. */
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
    .bss (NOLOAD) : ALIGN(4) {
        KovBssStart = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(2);
        KovBssEnd = .;
    }
    KovProgramEnd = .;                  /* code + runtime + data, without the images */
    .kov_images : ALIGN(16) { KEEP(*(.kov_images)) }
    KovFileEnd = .;
    KovMemoryEnd = KovFileEnd;          /* the stack's room is counted from here (start.S) */
    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) }
    .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
    ASSERT(SIZEOF(.init_array) == 0, "static constructors need a run-time start-up that this program does not have")
    ASSERT(KovFileEnd <= 0xF000, "the program does not fit in one 64 KB segment with its stack")
}
