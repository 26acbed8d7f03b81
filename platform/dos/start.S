// Real-mode entry points of the .COM program: program start, the interrupt entry stubs that
// run C++ handler bodies, and the divide-error (interrupt 0) entry.
//
// A .COM file is loaded at offset 0x100 of a segment that DOS sets up with CS = DS = ES = SS,
// the program segment prefix at offset 0, and SP at the top of the memory it was given (0xFFFE
// when a whole 64 KB segment was free). Code compiled with -m16 is 32-bit code with operand and
// address size prefixes: it addresses the stack through ESP, so the upper half of ESP must be 0,
// and it calls and returns with 32-bit return addresses (calll / retl), which is how the stubs
// below call into it. It assumes DS = ES = SS (string instructions use ES) and a clear direction
// flag.
//
// Interrupt frame (as the processor pushes it in real mode, 16-bit words):
//   SP+0 IP   SP+2 CS   SP+4 FLAGS        (IF cleared on entry through the vector)

        .code16

// Bytes of stack that must lie between the end of the program's data and the stack pointer
// that DOS hands over; with less memory than that the program does not start.
        .set .LStackReserve, 0x800

// Exit code of a start on a processor older than the 80386.
        .set .LOldProcessorExitCode, 2

        .section .text.start, "ax", @progbits
        .globl _start
_start:
        cld

// ---- Processor check ---------------------------------------------------------------------------
// The compiled code is 386 code; on an older processor its first instruction would already do
// something else (or hang). So the first steps use 8086 instructions only (.arch i8086 makes the
// assembler refuse anything newer and build long conditional jumps from 8086 ones) and tell the
// processors apart by FLAGS bits 12-15:
//   8086, 80186   bits 12-15 always read as 1
//   80286         in real mode bits 12-14 (IOPL, NT) always read as 0
//   80386 on      bits 12-14 keep what is written to them
// The flags are given back as they were before the program goes on.
#undef i386                             // the preprocessor's own name, not the .arch below
        .arch i8086
        pushf
        popw    %ax
        movw    %ax, %cx                // the flags as DOS handed them over
        andw    $0x0FFF, %ax            // try to clear bits 12-15
        pushw   %ax
        popf
        pushf
        popw    %ax
        andw    $0xF000, %ax
        cmpw    $0xF000, %ax
        je      .Lold_processor         // 8086 or 80186
        movw    %cx, %ax
        orw     $0x7000, %ax            // try to set bits 12-14
        pushw   %ax
        popf
        pushf
        popw    %ax
        pushw   %cx
        popf                            // the flags as they were
        testw   $0x7000, %ax
        jnz     .Lprocessor_ok          // 80386 or later
.Lold_processor:                        // 80286 (or older, from the jump above)
        movw    $.Lold_processor_text, %dx
        movb    $0x09, %ah              // DOS: write $-terminated string to standard output
        int     $0x21
        movw    $0x4C00 + .LOldProcessorExitCode, %ax  // DOS: end the program with the code
        int     $0x21
.Lprocessor_ok:
        .arch i386

        movzwl  %sp, %esp               // 32-bit stack addressing: upper half of ESP = 0
        movw    KovStackFloor, %ax
        cmpw    %ax, %sp
        jb      .Lno_memory
        movw    $KovBssStart, %di       // static storage without initial value starts as 0
        movw    $KovBssEnd, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
        calll   KovStart                // never returns
.Lno_memory:
        movw    $.Lno_memory_text, %dx
        movb    $0x09, %ah              // DOS: write $-terminated string to standard output
        int     $0x21
        movw    $0x4C01, %ax            // DOS: end the program, exit code 1
        int     $0x21
.Lno_memory_text:
        .ascii  "Not enough memory\r\n$"
.Lold_processor_text:
        .ascii  "This program needs an 80386 or later processor.\r\n$"

// The lowest stack pointer the program starts with: the end of what it occupies in memory
// (KovMemoryEnd, from the linker script) and the stack's room below the pointer. A word rather
// than an immediate so that a program whose last block varies in size (the packed program: its
// module) has it written in together with the block.
        .section .rodata.KovStackFloor, "a", @progbits
        .balign 2
        .globl  KovStackFloor
KovStackFloor:
        .word   KovMemoryEnd + .LStackReserve

// ---- Interrupt entry stubs ----------------------------------------------------------------------
// Stub n runs the body in KovIrqBodies[n]. It saves every register the C++ code may change
// (the eight 32-bit general registers and DS, ES, FS, GS; FLAGS is in the interrupt frame),
// sets DS = ES = the program's segment, clears the direction flag and calls the body with
// interrupts still disabled. The body runs on the interrupted stack when that is the program's
// own (SS = CS); should the interrupt have caught DOS or the BIOS on a stack of their own, the
// body runs on KovIrqStack instead, because compiled code needs SS = DS. Afterwards, if the body
// asked for it through ChainInterrupt, everything is restored and the stub jumps on to
// KovIrqChainTarget with the interrupt frame untouched; otherwise everything is restored and
// the stub returns from the interrupt (the body has sent end of interrupt itself).

        .text
        .globl KovIrqEntry0, KovIrqEntry1
KovIrqEntry0:
        pushal
        xorw    %bx, %bx
        jmp     .Lirq_common
KovIrqEntry1:
        pushal
        movw    $4, %bx
.Lirq_common:
        pushw   %ds
        pushw   %es
        pushw   %fs
        pushw   %gs
        movw    %cs, %ax
        movw    %ax, %ds
        movw    %ax, %es
        cld
        incb    KovIrqActive
        movw    %ss, %dx
        cmpw    %ax, %dx
        je      .Lirq_own_stack
        movl    %esp, KovIrqSavedEsp
        movw    %dx, KovIrqSavedSs
        movw    %ax, %ss                // interrupts are disabled: no window between the two
        movl    $KovIrqStackTop, %esp
        calll   *KovIrqBodies(%bx)
        lssl    %ds:KovIrqSavedEsp, %esp
        jmp     .Lirq_done
.Lirq_own_stack:
        calll   *KovIrqBodies(%bx)
.Lirq_done:
        decb    KovIrqActive
        cmpb    $0, KovIrqChainWanted
        jne     .Lirq_chain
        popw    %gs
        popw    %fs
        popw    %es
        popw    %ds
        popal
        iret
.Lirq_chain:
        movb    $0, KovIrqChainWanted
        popw    %gs
        popw    %fs
        popw    %es
        popw    %ds
        popal
        ljmpw   *%cs:KovIrqChainTarget  // offset word, then segment word

// ---- Divide error, interrupt 0 ------------------------------------------------------------------
// The processor raises it for a division by 0 or a quotient too large for its register, with
// the faulting instruction's address in the frame. The program cannot go on: the entry makes
// the program's data reachable and ends it through the termination hooks with a nonzero code
// (KovDivideError). The frame is left where it is; nothing returns here.
        .globl KovDivideEntry
KovDivideEntry:
        movw    %cs, %ax
        movw    %ax, %ds
        movw    %ax, %es
        cld
        movw    %ss, %dx
        cmpw    %ax, %dx
        je      1f
        movw    %ax, %ss
        movl    $KovIrqStackTop, %esp
1:      movzwl  %sp, %esp
        calll   KovDivideError          // never returns

// The body's own stack for interrupts that arrive while SS is not the program's segment.
        .bss
        .balign 4
KovIrqSavedEsp:                         // ESP then SS: the operand layout of lss
        .skip   4
KovIrqSavedSs:
        .skip   2
        .balign 4
        .skip   0x180
KovIrqStackTop:

        .section .note.GNU-stack, "", @progbits
