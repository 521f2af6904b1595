/* BIOS key codes: what the keyboard service gives for each key. A key with
 * an ASCII code gives that code; any other gives its scan code x 256, plus 1
 * when Shift is held; Ctrl and Alt combinations give codes of their own.
 * One table for every place that turns keys into codes (the window driver,
 * key scripts, the terminal) and for the program's key constants. Plain C
 * so that driver files can use it. */
#ifndef TALUMEN_BIOS_KEYS_H
#define TALUMEN_BIOS_KEYS_H

#include <stdint.h>

/* Keys with an ASCII code. */
#define BIOS_KEY_BACKSPACE 8
#define BIOS_KEY_TAB 9
#define BIOS_KEY_ENTER 13
#define BIOS_KEY_ESC 27
#define BIOS_KEY_SPACE 32

/* Keys without one: scan code x 256. */
#define BIOS_KEY_F1 0x3B00
#define BIOS_KEY_F2 0x3C00
#define BIOS_KEY_F3 0x3D00
#define BIOS_KEY_F4 0x3E00
#define BIOS_KEY_F5 0x3F00
#define BIOS_KEY_F6 0x4000
#define BIOS_KEY_F7 0x4100
#define BIOS_KEY_F8 0x4200
#define BIOS_KEY_F9 0x4300
#define BIOS_KEY_F10 0x4400
#define BIOS_KEY_HOME 0x4700
#define BIOS_KEY_UP 0x4800
#define BIOS_KEY_PGUP 0x4900
#define BIOS_KEY_LEFT 0x4B00
#define BIOS_KEY_RIGHT 0x4D00
#define BIOS_KEY_END 0x4F00
#define BIOS_KEY_DOWN 0x5000
#define BIOS_KEY_PGDN 0x5100
#define BIOS_KEY_INS 0x5200
#define BIOS_KEY_DEL 0x5300
#define BIOS_KEY_F11 0x8500
#define BIOS_KEY_F12 0x8600

/* Shift held: the scan-code keys add 1. */
#define BIOS_SHIFTED(code) ((uint16_t)((code) + 1))

/* Ctrl combinations of the cursor keys. */
#define BIOS_KEY_CTRL_LEFT 0x7300
#define BIOS_KEY_CTRL_RIGHT 0x7400
#define BIOS_KEY_CTRL_END 0x7500
#define BIOS_KEY_CTRL_PGDN 0x7600
#define BIOS_KEY_CTRL_HOME 0x7700
#define BIOS_KEY_CTRL_PGUP 0x8400

/* Alt with a digit: Alt+1 .. Alt+9 give 0x7800 .. 0x8000, Alt+0 0x8100. */
#define BIOS_ALT_DIGIT(digit) ((uint16_t)((digit) == 0 ? 0x8100 : (0x77 + (digit)) << 8))
/* Ctrl+2 (Ctrl+@): the NUL character, which the BIOS gives as a scan code. */
#define BIOS_KEY_CTRL_2 0x0300

/* One key with codes of its own: plain, with Shift, with Ctrl, with Alt
 * (0: that combination gives no key). name is the key's name in key
 * scripts. */
typedef struct BiosKey {
  const char* name;
  uint16_t plain, shifted, ctrl, alt;
} BiosKey;

/* Rows of BIOS_KEYS. The named keys come first: the keys of the basic
 * keyboard that key scripts name. Then keys of the enhanced keyboard only a
 * window gives. */
enum BiosKeyRow {
  BIOS_ROW_ENTER, BIOS_ROW_ESC, BIOS_ROW_SPACE, BIOS_ROW_TAB, BIOS_ROW_BACKSPACE,
  BIOS_ROW_UP, BIOS_ROW_DOWN, BIOS_ROW_LEFT, BIOS_ROW_RIGHT, BIOS_ROW_PGUP, BIOS_ROW_PGDN,
  BIOS_ROW_HOME, BIOS_ROW_END, BIOS_ROW_INS, BIOS_ROW_DEL,
  BIOS_ROW_F1, BIOS_ROW_F2, BIOS_ROW_F3, BIOS_ROW_F4, BIOS_ROW_F5,
  BIOS_ROW_F6, BIOS_ROW_F7, BIOS_ROW_F8, BIOS_ROW_F9, BIOS_ROW_F10,
  BIOS_NAMED_KEY_COUNT,
  BIOS_ROW_F11 = BIOS_NAMED_KEY_COUNT, BIOS_ROW_F12, BIOS_ROW_PAD_ENTER,
  BIOS_KEY_ROW_COUNT
};

static const BiosKey BIOS_KEYS[BIOS_KEY_ROW_COUNT] = {
    {"Enter", BIOS_KEY_ENTER, BIOS_KEY_ENTER, 10, 0x1C00},
    {"Esc", BIOS_KEY_ESC, BIOS_KEY_ESC, BIOS_KEY_ESC, 0x0100},
    {"Space", BIOS_KEY_SPACE, BIOS_KEY_SPACE, BIOS_KEY_SPACE, 0x3900},
    {"Tab", BIOS_KEY_TAB, 0x0F01, 0x9400, 0xA500},
    {"Backspace", BIOS_KEY_BACKSPACE, BIOS_KEY_BACKSPACE, 127, 0x0E00},
    {"Up", BIOS_KEY_UP, BIOS_SHIFTED(BIOS_KEY_UP), 0x8D00, 0x9800},
    {"Down", BIOS_KEY_DOWN, BIOS_SHIFTED(BIOS_KEY_DOWN), 0x9100, 0xA000},
    {"Left", BIOS_KEY_LEFT, BIOS_SHIFTED(BIOS_KEY_LEFT), BIOS_KEY_CTRL_LEFT, 0x9B00},
    {"Right", BIOS_KEY_RIGHT, BIOS_SHIFTED(BIOS_KEY_RIGHT), BIOS_KEY_CTRL_RIGHT, 0x9D00},
    {"PgUp", BIOS_KEY_PGUP, BIOS_SHIFTED(BIOS_KEY_PGUP), BIOS_KEY_CTRL_PGUP, 0x9900},
    {"PgDn", BIOS_KEY_PGDN, BIOS_SHIFTED(BIOS_KEY_PGDN), BIOS_KEY_CTRL_PGDN, 0xA100},
    {"Home", BIOS_KEY_HOME, BIOS_SHIFTED(BIOS_KEY_HOME), BIOS_KEY_CTRL_HOME, 0x9700},
    {"End", BIOS_KEY_END, BIOS_SHIFTED(BIOS_KEY_END), BIOS_KEY_CTRL_END, 0x9F00},
    {"Ins", BIOS_KEY_INS, BIOS_SHIFTED(BIOS_KEY_INS), 0x9200, 0xA200},
    {"Del", BIOS_KEY_DEL, BIOS_SHIFTED(BIOS_KEY_DEL), 0x9300, 0xA300},
    {"F1", BIOS_KEY_F1, BIOS_SHIFTED(BIOS_KEY_F1), 0x5E00, 0x6800},
    {"F2", BIOS_KEY_F2, BIOS_SHIFTED(BIOS_KEY_F2), 0x5F00, 0x6900},
    {"F3", BIOS_KEY_F3, BIOS_SHIFTED(BIOS_KEY_F3), 0x6000, 0x6A00},
    {"F4", BIOS_KEY_F4, BIOS_SHIFTED(BIOS_KEY_F4), 0x6100, 0x6B00},
    {"F5", BIOS_KEY_F5, BIOS_SHIFTED(BIOS_KEY_F5), 0x6200, 0x6C00},
    {"F6", BIOS_KEY_F6, BIOS_SHIFTED(BIOS_KEY_F6), 0x6300, 0x6D00},
    {"F7", BIOS_KEY_F7, BIOS_SHIFTED(BIOS_KEY_F7), 0x6400, 0x6E00},
    {"F8", BIOS_KEY_F8, BIOS_SHIFTED(BIOS_KEY_F8), 0x6500, 0x6F00},
    {"F9", BIOS_KEY_F9, BIOS_SHIFTED(BIOS_KEY_F9), 0x6600, 0x7000},
    {"F10", BIOS_KEY_F10, BIOS_SHIFTED(BIOS_KEY_F10), 0x6700, 0x7100},
    {"F11", BIOS_KEY_F11, BIOS_SHIFTED(BIOS_KEY_F11), 0x8900, 0x8B00},
    {"F12", BIOS_KEY_F12, BIOS_SHIFTED(BIOS_KEY_F12), 0x8A00, 0x8C00},
    {"PadEnter", BIOS_KEY_ENTER, BIOS_KEY_ENTER, 10, 0xA600},
};

/* Scan codes of the letters a-z, which Alt combinations give x 256. */
static const uint8_t BIOS_LETTER_SCAN[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                             0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                             0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

#endif
