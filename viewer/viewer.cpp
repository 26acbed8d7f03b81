#include "viewer/viewer.h"

#include <stdint.h>

#include "platform/platform.h"
#include "player/player.h"
#include "viewer/scroll.h"

// 8259 interrupt mask register: bit 1 masks IRQ1, the keyboard. While it is masked the BIOS's
// keyboard handler does not run, and port 0x60 keeps the last byte the keyboard sent.
static constexpr uint16_t PicMask = 0x21;
static constexpr uint8_t Irq1 = 0x02;

// Keyboard controller data port: the most recent byte from the keyboard (scan code set 1: make
// code on press and typematic repeat, make code + 0x80 on release). Reading does not wait.
static constexpr uint16_t KeyboardData = 0x60;
static constexpr uint8_t ScanDown = 0x50;
static constexpr uint8_t ScanUp = 0x48;
static constexpr uint8_t ScanEsc = 0x01;

static constexpr uint8_t TextMode80x25 = 0x03;
static constexpr uint16_t CursorHidden = 0x2000;  // start line bit 5: cursor off
static constexpr FarPtr TextMemory{0x0000, 0xB800};
static constexpr uint16_t TextMemorySize = 0x8000;
static constexpr uint16_t ScreenImageSize = 16000;

static constexpr int16_t MaxScrollPos = 1522;  // 95 rows and 2 scanlines
static constexpr int16_t MaxVelocity = 3;
static constexpr uint8_t FrictionPeriod = 5;

static int16_t ScrollPos;
static int16_t ScrollVelocity;
static uint8_t FrameCounter;

void ViewerRun(const uint8_t* screen, const uint8_t* module) {
    BiosSetVideoMode(TextMode80x25);
    PortOut8(PicMask, PortIn8(PicMask) | Irq1);
    BiosSetCursorType(CursorHidden);
    FarFill(TextMemory, 0x00, TextMemorySize);  // rows from 100 on stay black
    SetScrollPos(0);
    FarCopy(TextMemory, screen, ScreenImageSize);
    ScrollPos = 0;
    ScrollVelocity = 0;
    FrameCounter = 0;
    InstallPlayer();
    StartModule(module);  // without music the picture scrolls all the same

    for (;;) {
        const uint8_t key = PortIn8(KeyboardData);
        if (key == ScanDown) {
            if (ScrollVelocity < MaxVelocity) ++ScrollVelocity;
        } else if (key == ScanUp) {
            if (ScrollVelocity > -MaxVelocity) --ScrollVelocity;
        }
        ScrollPos = static_cast<int16_t>(ScrollPos + ScrollVelocity);
        if (ScrollPos < 0) {
            ScrollPos = 0;
            ScrollVelocity = 0;
        } else if (ScrollPos > MaxScrollPos) {
            ScrollPos = MaxScrollPos;
            ScrollVelocity = 0;
        }
        // Friction: one scanline per frame less, every fifth frame.
        if (FrameCounter % FrictionPeriod == 1) {
            if (ScrollVelocity > 0) {
                --ScrollVelocity;
            } else if (ScrollVelocity < 0) {
                ++ScrollVelocity;
            }
        }
        SetScrollPos(static_cast<uint16_t>(ScrollPos));
        ++FrameCounter;
        if (PortIn8(KeyboardData) == ScanEsc) break;
    }

    StopModule();
    // The keyboard's last byte raised IRQ1 while it was masked; the 8259 keeps that request and
    // the processor takes it right after the unmask, so the BIOS would store the Esc that ended
    // the loop (or whatever key came last) for the next program to read. Keystrokes made during
    // the loop must not reach the BIOS buffer: whatever is stored from the unmask to the end of
    // the mode set (which gives the pending request ample time) is dropped again by putting the
    // tail back. Keystrokes typed ahead before the program started stay.
    const uint16_t keyboardTail = BiosKeyboardTail();
    PortOut8(PicMask, PortIn8(PicMask) & static_cast<uint8_t>(~Irq1));
    BiosSetVideoMode(TextMode80x25);
    SetBiosKeyboardTail(keyboardTail);
    ExitProgram(0);
}
