// Figure files: articulated figures as blocks of statements, read one
// character at a time into a tree of Segments, and the writer.
#pragma once

#include <cstdint>
#include <cstdio>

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

// Why the last read_figure returned null (FIGURE_READ_OK otherwise).
constexpr int FIGURE_READ_OK = 0;
constexpr int FIGURE_NO_MEMORY = 1;     // the Segment could not be created
constexpr int FIGURE_TOO_DEEP = 2;      // blocks nested deeper than FIGURE_DEPTH_MAX
extern int figure_error;
// A line of text for figure_error (null for FIGURE_READ_OK).
const char* figure_error_text(int code);

// Reader context, kept until changed.
extern float figure_scale_x, figure_scale_y, figure_scale_z;  // 1.0 each
extern ObjList* figure_objlist;                               // none
extern Segment** figure_segtable;                             // none
extern int figure_segtable_size;
// The surface map table of the last plgfile statement's map file.
extern uint16_t figure_map[FIGURE_MAP_MAX];
extern int figure_map_count;

void set_figure_scale(float x, float y, float z);
void set_figure_objlist(ObjList* list);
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
// Writes the segment and its subtree as a block, one tab of indentation per
// depth level. The outermost block gets the segment's world pose and the
// blocks inside their joints, so the file reads back to the same world poses
// from either start; an Object loaded by a plgfile statement is written with
// the file, scale, shift and map it came from and its current sort type.
void save_figure(FILE* file, Segment* segment, int depth);
