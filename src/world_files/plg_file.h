// PLG polygon-object files: the reader (one object per Object, or every
// object of a file as the Reps of one Object), the loader settings applied
// while reading, colour mapping, and the writer.
#pragma once

#include <cstdint>
#include <cstdio>

struct Object;

// Bytes of the line buffer: at most PLG_LINE_MAX - 1 characters are taken per
// read, and a longer line continues as the next line.
constexpr int PLG_LINE_MAX = 1000;

// Codes of plg_error, set by the last read.
constexpr int16_t PLG_OK = 0;                 // success, or end of file before a header
constexpr int16_t PLG_BAD_HEADER = -1;        // no name and two counts
constexpr int16_t PLG_NO_MEMORY = -2;         // no memory for the Object or the Rep
constexpr int16_t PLG_TOO_MANY = -3;          // a count above MAX_REP_COUNT
constexpr int16_t PLG_EOF_IN_VERTICES = -4;   // end of file inside the vertex lines
constexpr int16_t PLG_BAD_VERTEX = -5;        // a vertex line without three numbers
constexpr int16_t PLG_EOF_IN_POLYGONS = -6;   // end of file inside the polygon lines
constexpr int16_t PLG_NO_POINT_COUNT = -8;    // a polygon line without a valid point count
constexpr int16_t PLG_BAD_POLYGON = -9;       // no memory for a polygon, or a missing or
                                              // out-of-range vertex index

extern int16_t plg_error;
// The line of the file where the last error was found (from 1; 0 when the
// file cannot tell its position).
extern int32_t plg_error_line;
// What a plg_error code means, as a line of text ("" for PLG_OK).
const char* plg_error_text(int16_t code);

// Loader settings, kept until changed (set through the set_load_ calls).
struct PlgLoadOptions {
  float scale_x, scale_y, scale_z;        // multiply vertex coordinates; 1.0 each
  int32_t shift_x, shift_y, shift_z;      // added after scaling; 0 each
  uint16_t sort;                          // sort type of each loaded Object; 0
  const uint16_t* map;                    // surface map of map_colour; none
  int map_count;
};
extern PlgLoadOptions plg_load;
// Puts the loader settings back to their defaults and plg_error to 0.
void reset_plg_load();

void set_load_scale(float x, float y, float z);
void set_load_shift(int32_t x, int32_t y, int32_t z);
void set_load_sort(uint16_t sort);
// The table is not copied: it must live as long as it is in force. Null or a
// count of 0 removes the map.
void set_load_map(const uint16_t* map, int count);

// A colour word without bit 15 unchanged; otherwise map entry (low 15 bits)
// when a map is set and holds it, else the low 15 bits.
uint16_t map_colour(uint16_t colour);

// Cuts the line at its first newline, then at its first '#', then at its
// first '*'.
void strip_comment(char* line);

// Reads one object from the file. With *object null it creates an Object and
// returns it there; otherwise it adds a Rep to *object. Returns 0, or -1 at
// end of file (plg_error untouched) or on an error (plg_error set). After an
// error nothing partly built is left: a new Object is freed and *object stays
// null; a partly read Rep is removed from the Object again.
int read_plg_object(FILE* file, Object** object);
// The next Object of the file with the sort type in force, or null; sets
// plg_error to 0 first. Callers call it until it returns null, then look at
// plg_error.
Object* load_plg(FILE* file);
// One Object holding every object of the file as a Rep; null if not even the
// first could be read. An error in a later object ends the reading and the
// Reps read before stay; plg_error holds the code.
Object* load_multi_plg(FILE* file);

// Writes the Object's current Rep as a PLG object named "SAVED"; returns 0.
int save_plg(const Object* object, FILE* file);
// The same text to the diagnostic log.
int dump_plg(const Object* object);
