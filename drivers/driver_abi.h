/* The driver-file interface: tables of operations that driver files export
 * and the host services the program hands to a driver when it loads it.
 * Plain C so that a driver never depends on the program's own symbols. */
#ifndef TALUMEN_DRIVER_ABI_H
#define TALUMEN_DRIVER_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Every table starts with this header. */
#define TVD_MAGIC 0x31445654u /* "TVD1" in memory order */
#define TVD_ABI_VERSION 1
#define TVD_KIND_VIDEO 1
#define TVD_KIND_SWITCHER 2
#define TVD_KIND_POINTER 3

typedef struct TvdHeader {
  uint32_t magic;       /* TVD_MAGIC */
  uint16_t kind;        /* TVD_KIND_* */
  uint16_t abi_version; /* TVD_ABI_VERSION */
  uint32_t size;        /* size of the whole table in bytes */
} TvdHeader;

/* The exported entry of each driver kind: one C function per kind that
 * receives the host services and returns the driver's table (or null),
 * of type TvdEntry below. */
#define TVD_VIDEO_ENTRY "talumen_video_driver"
#define TVD_SWITCHER_ENTRY "talumen_switcher_driver"
#define TVD_POINTER_ENTRY "talumen_pointer_driver"

/* The screen a video driver describes (signed 16-bit words). */
typedef struct ScreenInfo {
  int16_t left, top, right, bottom; /* inclusive bounds */
  int16_t centre_x, centre_y;
  int16_t colour_count; /* 16 or 256 */
  int16_t page_count;   /* 3 or more: three pages cycle */
  int16_t unused;
  int32_t aspect; /* copied into the View */
} ScreenInfo;

/* BIOS shift-state bits handed to the host with each key change. */
#define TVD_SHIFT_RIGHT 0x01
#define TVD_SHIFT_LEFT 0x02
#define TVD_SHIFT_CTRL 0x04
#define TVD_SHIFT_ALT 0x08

/* What the program offers a driver. All calls are made from the thread
 * that runs the driver operation. */
typedef struct TvdHost {
  TvdHeader header; /* kind 0 */
  /* One key code as the BIOS gives it: the ASCII code, or the scan code
   * x 256 (+1 with Shift) for keys without one. */
  void (*post_key)(uint16_t code);
  /* The BIOS shift flags (TVD_SHIFT_*) now held. */
  void (*post_shift_state)(uint16_t flags);
  /* The window's pointer over the picture: x 0..319, y 0..199 of the
   * 320 x 200 picture, buttons bit 0 left, bit 1 right. */
  void (*post_mouse)(int16_t x, int16_t y, uint16_t buttons);
  /* A joystick's state: x, y in percent of full deflection (-100..100),
   * buttons bits 0-3; present 0 when the stick went away. */
  void (*post_joystick)(int16_t stick, int16_t x, int16_t y, uint16_t buttons, int16_t present);
  /* The display has a pointer of its own (a window's mouse). */
  void (*pointer_present)(int16_t present);
  /* The user closed the window: the program ends through its normal exit
   * path as soon as it can. */
  void (*request_close)(void);
  /* Returns at the start of the next vertical retrace (70 Hz). With
   * virtual time this advances the program's clock instead of sleeping. */
  void (*wait_retrace)(void);
  /* Nonzero while the calling thread is the timer's tick routine. */
  int (*in_timer_tick)(void);
  /* The PC's I/O ports as the program's port layer answers them (printer
   * ports, serial modem registers; see the README for what stands behind
   * each). */
  uint8_t (*port_in)(uint16_t port);
  void (*port_out)(uint16_t port, uint8_t value);
  /* The text for the window's title bar (it names the world shown). A
   * driver reads it only when header.size shows the field. */
  const char* (*window_title)(void);
  /* Ctrl+Break: stops a running script, or else ends the program as the
   * break signal does. Present when the header's size covers it. */
  void (*request_break)(void);
} TvdHost;

/* Video driver flags. */
#define TVD_VIDEO_HEADLESS 0x0001 /* no display: time is virtual by default */

/* One polygon of a batch: count (x, y) pairs at xy, on the draw page, in
 * colour; mask1 and mask2 as for fill_pattern_polygon, both 0xFF for a
 * plain fill. */
typedef struct TvdPolygon {
  const int16_t* xy;
  int16_t count;
  int16_t colour;
  uint16_t mask1, mask2;
} TvdPolygon;

/* The video driver table. Pages are 320 x 200 bytes in linear order
 * y * 320 + x; every operation clips to the page. A driver with the
 * page_scale entry also takes the sharp modes 0x14 + 0x100 (k - 1), k = 2
 * to 6, whose pages are k times as wide and high: see page_scale. The
 * ScreenInfo describes the 320 x 200 screen in every mode. */
typedef struct TvdVideoDriver {
  TvdHeader header; /* kind TVD_KIND_VIDEO */
  uint32_t flags;   /* TVD_VIDEO_* */
  const char* name;

  const ScreenInfo* (*screen_info)(void);
  void (*wait_vsync)(void);
  void (*setup_drawing)(int16_t mode);
  void (*end_drawing)(void);
  void (*clear_page)(int16_t page, int16_t colour);
  void (*fill_box)(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t page, int16_t colour);
  void (*copy_block)(int16_t src_page, int16_t src_x, int16_t src_y, int16_t dst_page, int16_t dst_x,
                     int16_t dst_y, int16_t width, int16_t height);
  /* Points are count (x, y) pairs; drawn on the draw page. */
  void (*fill_polygon)(int16_t count, const int16_t* xy, int16_t colour);
  /* Rows with even y use mask1, odd y mask2; bit (7 - x mod 8) of the mask
   * selects the pixels drawn. */
  void (*fill_pattern_polygon)(int16_t count, const int16_t* xy, int16_t colour, uint16_t mask1, uint16_t mask2);
  /* Returns 1 when the display is up, 0 when it cannot be opened (the
   * reason has been written to the error stream). */
  int16_t (*enter_graphics)(int16_t mode);
  void (*exit_graphics)(void);
  void (*set_draw_page)(int16_t page);
  void (*show_page)(int16_t page);
  void (*draw_line)(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);
  void (*draw_point)(int16_t x, int16_t y, int16_t colour);
  /* 8 x 8 cells from (x, y) as the top-left corner, foreground pixels
   * only; mirror 1 draws the mirror image: each glyph flipped and the text
   * running left from column x, which is then the right edge. */
  void (*draw_text)(int16_t x, int16_t y, int16_t colour, const char* text, int16_t mirror);
  void (*show_cursor)(int16_t x, int16_t y, int16_t zero, int16_t page);
  void (*hide_cursor)(int16_t page);
  /* rgb: count triples of 6-bit components, or null for the built-in
   * palette. option: the /B flag. */
  void (*load_palette)(const uint8_t* rgb, int16_t count, int16_t option);
  /* 1, 3: draw to (and show on) the first output; 2, 4: the second.
   * 3 and 4 also turn on showing both outputs. */
  void (*select_output)(int16_t code);

  /* Page access for pictures: the whole page (64,000 bytes at mode 0x14)
   * in linear order. */
  void (*read_page)(int16_t page, uint8_t* pixels);
  void (*write_page)(int16_t page, const uint8_t* pixels);
  /* The palette in force: 256 triples of 6-bit components (768 bytes). */
  void (*read_palette)(uint8_t* rgb);
  /* Handles the display's events and presents the shown page; called by
   * the program whenever it looks for keys. */
  void (*pump_events)(void);
  /* The program is about to wait for a key: the picture must be up to
   * date. With TALUMEN_SCREEN_DUMP=PREFIX set, the shown picture is also
   * written to PREFIX0001.ppm, PREFIX0002.ppm, ... one file per wait. */
  void (*key_wait)(void);

  /* Entries after this point were added to the table later; a driver has
   * one when header.size reaches past it (TVD_VIDEO_HAS). */

  /* Fills count polygons in order, as fill_polygon and
   * fill_pattern_polygon would one by one. */
  void (*fill_polygons)(int32_t count, const TvdPolygon* polygons);

  /* The page pixels across (and down) one pixel of the 320 x 200 screen in
   * the mode entered: 1 for mode 0x14, k for 0x14 + 0x100 (k - 1). Pages
   * are then 320 k x 200 k and every coordinate the operations take is a
   * page pixel; text cells are 8 k square, the cursor and the patterns of
   * fill_pattern_polygon k times as large, and read_page and write_page
   * move the whole page of 64,000 k^2 bytes. */
  int16_t (*page_scale)(void);
} TvdVideoDriver;

/* The table size of the first drivers, the least a host accepts. */
#define TVD_VIDEO_BASE_SIZE (offsetof(TvdVideoDriver, fill_polygons))
/* Nonzero when the table t is long enough to hold the entry named field. */
#define TVD_VIDEO_HAS(t, field) \
  ((t)->header.size >= offsetof(TvdVideoDriver, field) + sizeof((t)->field) && (t)->field != 0)

/* ------------------------------------------------------------------------
 * Stereo switcher drivers: shutter glasses in SWITCH stereo.
 *
 * A switcher driver file exports TVD_SWITCHER_ENTRY, which returns a
 * TvdSwitcherDriver table (kind TVD_KIND_SWITCHER). The program calls
 * `call` with a command and an argument; the result is a 16-bit value:
 *
 *   (0, 0)    once after loading                      result not used
 *   (1, 0)    at exit                                 result not used
 *   (2, 0)    one timer tick before the frame end, switching to the right
 *             eye; nonzero: the program shows the right page now
 *   (2, 1)    the same, switching to the left eye
 *   (3, 1|0)  at the frame's last tick; 1 when the left eye was just
 *             selected                                result not used
 *
 * Calls 2 and 3 come from the timer's tick routine (host in_timer_tick
 * gives nonzero there); they must not block. */
#define TVD_SWITCHER_OPEN 0
#define TVD_SWITCHER_CLOSE 1
#define TVD_SWITCHER_PAGE 2
#define TVD_SWITCHER_EYE 3

typedef struct TvdSwitcherDriver {
  TvdHeader header; /* kind TVD_KIND_SWITCHER */
  const char* name;
  int16_t (*call)(int16_t command, int16_t argument);
} TvdSwitcherDriver;

/* ------------------------------------------------------------------------
 * Pointer drivers: mice, gloves, 6D pointers and head trackers.
 *
 * A pointer driver file exports TVD_POINTER_ENTRY, which returns a
 * TvdPointerDriver table (kind TVD_KIND_POINTER, version TVD_ABI_VERSION,
 * size at least sizeof(TvdPointerDriver)). The
 * program calls the table's command function; the records it exchanges
 * have the fixed little-endian layouts below (packed, offsets noted). */

/* Commands of TvdPointerDriver.command. */
#define TVD_POINTER_INIT 0  /* word: init word; returns the caps or 0 */
#define TVD_POINTER_READ 2  /* data: reading, word: mode; nonzero = new reading */
#define TVD_POINTER_RESET 3 /* word: reset flags */
#define TVD_POINTER_CLOSE 5

/* Read modes. */
#define TVD_READ_SCREEN 2 /* screen position: x, y in pixels and the buttons */
#define TVD_READ_FULL 4   /* every field the device has */

/* Reset flags: with bit 0 set, bit 1 centres the screen position and bit
 * 2 zeroes the accumulated position. */
#define TVD_RESET_APPLY 0x01
#define TVD_RESET_CENTRE 0x02
#define TVD_RESET_ZERO 0x04

/* Change flags of a reading. */
#define TVD_CHANGED_POSITION 0x01
#define TVD_CHANGED_ROTATION 0x02
#define TVD_CHANGED_BUTTONS 0x04
#define TVD_CHANGED_GESTURE 0x08
#define TVD_CHANGED_KEYS 0x10
#define TVD_CHANGED_FLEX 0x20

/* Capability flags (TvdPointerCaps.flags). */
#define TVD_CAP_BUTTONS 0x0007 /* bits 0-2: the buttons present */
#define TVD_CAP_X 0x0008
#define TVD_CAP_Y 0x0010
#define TVD_CAP_Z 0x0020
#define TVD_CAP_RX 0x0040
#define TVD_CAP_RY 0x0080
#define TVD_CAP_RZ 0x0100
#define TVD_CAP_GESTURE 0x0200
#define TVD_CAP_FLEX 0x0400
#define TVD_CAP_KEYS 0x0800
#define TVD_CAP_SCREEN 0x1000

/* Second flags (TvdPointerCaps.flags2). */
#define TVD_CAP2_ALL_ROTATIONS 0x20 /* the device reports all three rotations */
#define TVD_CAP2_Z_USES_Y 2         /* exactly 2: z is scaled with the y range */

#pragma pack(push, 1)

/* A pose: 3 x 3 rotation in 2.29 fractions (0x20000000 = 1.0), row by row,
 * then the translation in world units (48 bytes). */
typedef struct TvdPose {
  int32_t m[3][3];
  int32_t t[3];
} TvdPose;

/* One reading (138 bytes). Positions and rotations are raw when the
 * driver writes them; the program scales them. */
typedef struct TvdPointerReading {
  int32_t x, y, z;             /* 0: position (screen reads: pixels) */
  int32_t dx, dy, dz;          /* 12: change since the last stored reading */
  int32_t rx, ry, rz;          /* 24: rotation about x, y, z */
  int32_t drx, dry, drz;       /* 36: change of the rotations */
  uint16_t buttons;            /* 48: button bits */
  int16_t gesture;             /* 50: gesture number */
  uint16_t keys;               /* 52: key code of the device's own keys */
  int16_t flex[16];            /* 54: finger flex values */
  uint16_t changed;            /* 86: TVD_CHANGED_* */
  int16_t pose_valid;          /* 88: the pose holds the world position */
  TvdPose pose;                /* 90: pose in world coordinates */
} TvdPointerReading;

/* What a device reports about itself (the driver owns it; the program
 * writes only the screen limits). */
typedef struct TvdPointerCaps {
  int32_t position_factor[3]; /* 0: default position factors, 16.16 */
  int32_t max_raw[3];         /* 12: largest raw x, y, z */
  int32_t min_raw[3];         /* 24: smallest raw x, y, z */
  int32_t rotation_factor[3]; /* 36: default rotation factors, 16.16 */
  int32_t rotation_range_a[3]; /* 48: for the driver's own use */
  int32_t rotation_range_b[3]; /* 60: for the driver's own use */
  int16_t screen_limit_x;     /* 72: written by the program */
  int16_t screen_limit_y;     /* 74 */
  uint16_t flags;             /* 76: TVD_CAP_* */
  uint16_t reserved1[2];      /* 78 */
  int16_t flex_count;         /* 82: flex values compared for changes */
  uint16_t reserved2[3];      /* 84 */
  uint16_t flags2;            /* 90: TVD_CAP2_* */
  char name[40];              /* 92: device name, zero-terminated */
} TvdPointerCaps;

#pragma pack(pop)

/* The pointer driver table. */
typedef struct TvdPointerDriver {
  TvdHeader header; /* kind TVD_KIND_POINTER */
  const char* name;
  /* One command (TVD_POINTER_*) with its data and word; see above for
   * what each returns. INIT returns the address of the device's caps as
   * an integer, or 0 when the device is absent. */
  intptr_t (*command)(int16_t command, void* data, int16_t word);
} TvdPointerDriver;

/* Every entry has this one type; the table it returns starts with a
 * TvdHeader that tells its kind. */
typedef const void* (*TvdEntry)(const TvdHost* host);

/* The marker that shows a file to be a driver of ours, and of which kind,
 * before any of its code runs: a section named TVD_MARKER_SECTION holding
 * one TvdMarker, which the loader reads from the file's section table
 * without loading it. Every driver file states it once with
 * TVD_DRIVER_MARKER (its kind). */
#define TVD_MARKER_SECTION ".talumen_driver"
#define TVD_MARKER_TEXT "Talumen driver"
typedef struct TvdMarker {
  char text[16];        /* TVD_MARKER_TEXT, zero-filled */
  uint32_t magic;       /* TVD_MAGIC */
  uint16_t kind;        /* TVD_KIND_* */
  uint16_t abi_version; /* TVD_ABI_VERSION */
} TvdMarker;
#define TVD_DRIVER_MARKER(kind_)                                                                    \
  __attribute__((section(TVD_MARKER_SECTION), used)) static const TvdMarker tvd_driver_marker = { \
      TVD_MARKER_TEXT, TVD_MAGIC, (kind_), TVD_ABI_VERSION}

#ifdef __cplusplus
}
#endif

#endif
