// The program's own picture and music, linked in as constant data.
//
// ScreenImage: 100 rows of 80 text cells, row 0 first; each cell is the character code
// followed by its attribute byte (bits 0-3 foreground, 4-6 background, 7 blink), the cell
// layout of colour text memory, so the image is shown by one block copy to B800:0000.
//
// ModuleImage: a KOV module of ModuleImageSize bytes, handed to StartModule in place.
//
// Both are generated at build time from data/screen.txt and data/module.txt.
#ifndef KOV_DATA_DATA_H
#define KOV_DATA_DATA_H

#include <stdint.h>

extern const uint8_t ScreenImage[16000];
extern const uint8_t ModuleImage[];
extern const uint16_t ModuleImageSize;

#endif
