// .ANS: text in code page 437 with the ANSI escape sequences art editors write, read as DOS's
// ANSI.SYS shows it on an 80-column screen — except that the screen does not scroll: the picture
// grows down as the cursor goes down, since art is taller than the 25 rows of a screen.
//
// What moves the cursor and what it writes:
//   printable byte   the character at the cursor in the current attribute; the cursor moves right,
//                    and from the last column at once to the first column of the next row (so an
//                    80-character line followed by CR LF leaves an empty row, as on DOS). Every
//                    byte but the controls below is printable, 0x00-0x1F included: they are glyphs
//   CR 0x0D / LF 0x0A   first column / next row (LF also goes to the first column, see the source)
//   BS 0x08          one column left;  TAB 0x09  right to the next multiple of 8;  BEL 0x07 nothing
//   0x1A             the end of the text (DOS's EOF mark; a SAUCE record may follow)
//   ESC [ params final   a control sequence; params are decimal numbers separated by ';', an
//                    empty or missing one takes the default:
//     A B C D        up, down, right, left by n (default 1); stops at the top row, the first and
//                    the last column (down has no limit)
//     H f            row;column, 1-based (default 1;1), clamped to the picture's columns
//     s u            save and restore the cursor position
//     J              2J: clear the screen in the current attribute and home the cursor
//     K              clear from the cursor to the end of the row in the current attribute
//                    (1K: start of row to cursor, 2K: the whole row)
//     m              attributes: 0 normal (light grey on black), 1 bold (bright foreground), 5
//     blink,
//                    7 reverse, 22/25/27 off again, 30-37 foreground, 40-47 background, 39/49
//                    default colours, 90-97 bright foreground, 100-107 bright background
//     =7h =7l        wrap at the last column on (the default) / off
//                    anything else is skipped whole
#ifndef KOV_FORMAT_ART_ANSI_H
#define KOV_FORMAT_ART_ANSI_H

#include <cstdint>
#include <span>

#include "format/art_picture.h"

namespace kovdata {

// The most rows an ANSI picture may reach; a file that writes further is refused rather than
// held in memory (a cursor can be sent a long way down by a few bytes).
inline constexpr int MaxAnsiRows = 10000;

// Throws ArtError when the SAUCE record gives a width over 80 or the text writes past
// MaxAnsiRows (the message gives the byte offset).
ArtPicture ImportAnsi(std::span<const uint8_t> bytes);

}  // namespace kovdata

#endif
