// What the DOS test programs share: a report built up as text and written to a file, the BIOS
// data area, and DOS calls.
//
//   0040:006C  BIOS time-of-day count, one tick per 54.925 ms (the normal timer rate)
//   int 21h    AH=3Ch create file (CX attributes, DS:DX name) -> AX handle; AH=40h write (BX
//              handle, CX count, DS:DX data) -> AX bytes written; AH=3Eh close (BX handle);
//              carry set on failure
#ifndef KOV_TESTS_DOS_REPORT_H
#define KOV_TESTS_DOS_REPORT_H

#include <stdint.h>

inline char ReportText[160];
inline uint8_t ReportLength;

inline void Put(const char* s) {
    while (*s != 0) ReportText[ReportLength++] = *s++;
}

inline void PutHex(uint16_t value, uint8_t digits) {
    for (int8_t shift = static_cast<int8_t>((digits - 1) * 4); shift >= 0; shift -= 4) {
        ReportText[ReportLength++] = "0123456789ABCDEF"[(value >> shift) & 0xF];
    }
}

inline void PutDecimal(uint32_t value) {
    char digits[10];
    uint8_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n != 0) ReportText[ReportLength++] = digits[--n];
}

// "KEY value\r\n".
inline void PutLine(const char* key, uint32_t value) {
    Put(key);
    PutDecimal(value);
    Put("\r\n");
}

// The word at 0040:offset in the BIOS data area.
inline uint16_t BiosWord(uint16_t offset) {
    uint16_t value;
    asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%2), %w0"
                 : "=r"(value)
                 : "r"(0x40u), "r"(static_cast<uint32_t>(offset))
                 : "memory");
    return value;
}

inline uint16_t BiosTicks() {
    return BiosWord(0x6C);
}

// DOS function AH with BX, CX, DX; returns AX, and whether the carry flag (error) was clear.
inline bool DosCall(uint16_t function, uint16_t bx, uint16_t cx, uint16_t dx, uint16_t& result) {
    uint32_t ax = static_cast<uint32_t>(function) << 8;
    uint8_t failed;
    asm volatile("int $0x21\n\tsetc %b1"
                 : "+a"(ax), "=q"(failed)
                 : "b"(static_cast<uint32_t>(bx)), "c"(static_cast<uint32_t>(cx)),
                   "d"(static_cast<uint32_t>(dx))
                 : "memory", "cc");
    result = static_cast<uint16_t>(ax);
    return failed == 0;
}

// The 16-bit offset of an object of the program (tiny model: DS holds its segment).
inline uint16_t Address(const void* p) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
}

// Writes the report into the file `name` (created, or emptied); false when any step failed.
inline bool WriteReport(const char* name) {
    uint16_t handle;
    uint16_t written;
    if (!DosCall(0x3C, 0, 0, Address(name), handle)) return false;
    const bool ok = DosCall(0x40, handle, ReportLength, Address(ReportText), written) &&
                    written == ReportLength;
    uint16_t ignored;
    DosCall(0x3E, handle, 0, 0, ignored);
    return ok;
}

// The program segment prefix's command tail: length byte at 0x80, text from 0x81, ending in CR.
inline constexpr uintptr_t CommandTail = 0x80;

inline bool NameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

// The first word of the command tail into `name` as a file name of 1 to 12 of A-Z a-z 0-9 . _ -,
// 0-terminated. Returns its length: 0 when the tail is empty, and 13 when the word is no such name.
inline uint8_t CommandTailName(char (&name)[13]) {
    // The compiler must not see the tail as an object at a constant address.
    const uint8_t* tail;
    asm("" : "=r"(tail) : "0"(CommandTail));
    uint8_t length = 0;
    const uint8_t tail_length = tail[0] < 127 ? tail[0] : 127;
    uint8_t i = 1;
    while (i <= tail_length && tail[i] == ' ') ++i;
    for (; i <= tail_length && tail[i] != ' ' && tail[i] != '\r'; ++i) {
        if (length == 12 || !NameCharacter(static_cast<char>(tail[i]))) return 13;
        name[length++] = static_cast<char>(tail[i]);
    }
    name[length] = 0;
    return length;
}

#endif
