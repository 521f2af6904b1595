// Figure files: articulated figures as blocks of statements, read one
// character at a time into a tree of Segments, and the writer.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/host_files.h"

struct Segment;
struct ObjList;

// Characters kept per statement; further characters are dropped until the
// statement ends.
constexpr int FIGURE_STATEMENT_MAX = 255;
// Entries of the surface map table read from a map file.
constexpr int FIGURE_MAP_MAX = 1000;
// Characters taken per map-file line.
constexpr int FIGURE_MAP_LINE_MAX = 99;
// Deepest block nesting read; a deeper figure is refused.
constexpr int FIGURE_DEPTH_MAX = 64;

// Results of figure_statement.
constexpr int FIG_OK = 0;
constexpr int FIG_NO_FILE = -1;     // a PLG or map file could not be opened
constexpr int FIG_NO_OBJECT = -2;   // the PLG object could not be loaded
constexpr int FIG_NO_EQUALS = -3;   // a name statement without "="

// Why the last read_figure returned null (figure_loading.error).
constexpr int FIGURE_READ_OK = 0;
constexpr int FIGURE_NO_MEMORY = 1;     // the Segment could not be created
constexpr int FIGURE_TOO_DEEP = 2;      // blocks nested deeper than FIGURE_DEPTH_MAX
// A line of text for a figure_loading.error code (null for FIGURE_READ_OK).
const char* figure_error_text(int code);

// Reader context, kept until changed, and the result of the last read.
struct FigureLoading {
  float scale_x, scale_y, scale_z;  // figure scale factors; 1.0 each
  ObjList* objlist;                 // list for loaded Objects; none
  Segment** segtable;               // segment table of segnum; none
  int segtable_size;
  uint16_t map[FIGURE_MAP_MAX];     // surface map of the last plgfile statement's map file
  int map_count;
  int error;                        // why the last read_figure returned null
};
extern FigureLoading figure_loading;
// Puts the context back to its defaults (no list, no table, no map, scale 1).
void reset_figure_loading();

void set_figure_scale(float x, float y, float z);
void set_figure_objlist(ObjList* list);
// The name of the figure file about to be read: the PLG and map files its
// statements name are looked for through the load path, then in that
// file's directory. Null: through the load path only.
void set_figure_source(const char* name);
// The first statement of the last figure read that failed, as a line of
// text: a file that cannot be opened, or the PLG
// error with its file and line; "" when all went well.
constexpr int FIGURE_PROBLEM_SIZE = PATH_TEXT_SIZE + 160;
extern char figure_problem[FIGURE_PROBLEM_SIZE];
// A null table or a size below 1 removes it.
void set_figure_segtable(Segment** table, int size);

// Creates a Segment under parent (a root when null) and reads the file
// until that block ends: text before the first "{" belongs to the created
// Segment and the file's outermost block becomes its child; after the
// caller skipped the first "{" the outermost block is the created Segment.
// Returns it, or null (figure_error says why; a figure nested too deeply is
// removed again with the Objects it loaded). The caller runs update_tree.
Segment* read_figure(FILE* file, Segment* parent);
// Skips characters up to and including the first "{": 0, or -1 at end of
// file first.
int skip_figure_start(FILE* file);
// Executes one statement (without its ";") on the Segment: FIG_OK or one of
// the FIG_ codes.
int figure_statement(const char* text, Segment* segment);
// The name of the figure file the next saves write: the PLG and map files
// they name are written relative to its directory (else as found when
// read). Null: as found.
void set_figure_destination(const char* name);
// Writes the segment and its subtree as a block, one tab of indentation per
// depth level. The outermost block gets the segment's world pose and the
// blocks inside their joints, so the file reads back to the same world poses
// from either start; an Object loaded by a plgfile statement is written with
// the file, scale, shift and map it came from and its current sort type.
void save_figure(FILE* file, Segment* segment, int depth);
