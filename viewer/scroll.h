// Smooth vertical scrolling of the colour text screen, one scanline at a time.
#ifndef KOV_VIEWER_SCROLL_H
#define KOV_VIEWER_SCROLL_H

#include <stdint.h>

// Shows text memory from scanline `pos` on (row pos / 16, skipping pos % 16 scanlines of it) and
// returns after the next vertical retrace has ended: one call per displayed frame.
void SetScrollPos(uint16_t pos);

#endif
