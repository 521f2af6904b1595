// Status and information displays: the status box, the world counts box and
// the text overlay drawn on every frame.
#pragma once

#include <cstdint>

struct Object;
struct View;

// The overlay is drawn while this is on (options menu; default on).
extern int position_display;

// Name of a glove gesture code 0-11; "??????" for 11 and any other code.
const char* gesture_name(int code);

// Builds the status box's lines (at most 7, each at most 79 characters,
// centred) into lines; returns their number.
int status_lines(const View* v, char lines[7][80]);
// The status box of the View, then waits for a key.
void show_status(const View* v);
// Running totals of Objects and of their current Reps' vertices and
// polygons, in 32 bits: a world of more than 32767 vertices is counted
// right.
struct ObjectCounts {
  int32_t objects, vertices, polygons;
};
// Adds one Object to the totals.
void add_object_counts(ObjectCounts* c, const Object* o);

// Formats the objects, vertices and polygons of the split tree into text
// of WORLD_COUNTS_TEXT_SIZE bytes.
constexpr int WORLD_COUNTS_TEXT_SIZE = 80;
void world_counts_text(char* text);
// The box with the world counts, then waits for a key.
void show_world_counts();
// The overlay's area line for the View's position: "Area: name", or
// "Not in any area" (text holds at least 80 bytes).
void overlay_area_text(const View* v, char* text);
// Position, area and gesture texts over the page being drawn.
void draw_info_overlay();
