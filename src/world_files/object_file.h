// Object files: the one way in for every file that holds polygon objects.
// A caller names the file and the load settings and gets the Objects read
// and the error that ended the read. The reader is chosen by the file's
// extension in one table (OBJECT_READERS in object_file.cpp): a new format
// is one more entry there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct Object;
struct Segment;

// How many Objects a read takes from the file.
enum ObjectReadMode : uint8_t {
  READ_ALL_OBJECTS,   // every object of the file, each an Object
  READ_FIRST_OBJECT,  // the first object only; the rest of the file is not read
  READ_AS_REPS,       // every object of the file as a Rep of one Object
};

// Settings of one read. They hold for that read alone: nothing carries over
// to the next caller.
struct ObjectLoadOptions {
  float scale_x = 1.0f, scale_y = 1.0f, scale_z = 1.0f;  // multiply vertex coordinates
  int32_t shift_x = 0, shift_y = 0, shift_z = 0;         // added after scaling
  uint16_t sort = 0;                                     // sort type of each Object
  const uint16_t* map = nullptr;                         // surface map of colour words
  int map_count = 0;
  ObjectReadMode mode = READ_ALL_OBJECTS;
  // Mesh files: true builds the file's node hierarchy as a Segment tree
  // under parent (ObjectFileResult::root), each Object on its node's
  // Segment; false bakes the node transforms into the vertices.
  bool hierarchy = false;
  Segment* parent = nullptr;
  // Mesh files: the palette their colours are matched against (256 triples
  // of 6-bit components); null for the drivers' built-in palette.
  const uint8_t* palette = nullptr;
  // Opens the file of load_object_file; null: open_for_reading.
  FILE* (*open)(const char* name, const char* mode) = nullptr;
};

// The extension of PLG files, which the world file's object statement adds
// to the name it is given.
constexpr const char* PLG_FILE_EXTENSION = ".plg";

// The code of a file that could not be opened (the reader codes are the
// PLG codes, PLG_OK for success).
constexpr int OBJECT_FILE_NOT_OPENED = -100;
// The code of a mesh file the mesh library cannot read; the text is the
// library's reason.
constexpr int OBJECT_FILE_UNREADABLE = -101;

// What ended a read: a reader's code (0 when all went well), the line of
// the file where it was found (0 when unknown) and what it means.
struct ObjectFileError {
  int code = 0;
  int32_t line = 0;
  const char* text = "";
};

struct ObjectFileResult {
  std::vector<Object*> objects;  // in file order; the caller owns them
  // The name of each Object (a mesh file's node names; "" where there is
  // none, and for every PLG object).
  std::vector<std::string> names;
  // A mesh file read with hierarchy: the Segment of the file, under the
  // parent, carrying the Objects; not yet updated. Null otherwise.
  Segment* root = nullptr;
  ObjectFileError error;
};

// True when the name is one of an object file by the kind test of the
// command line: its file name (the part after the last '/' or '\')
// contains the text of a known format (".plg"), letter case significant,
// or ends in an extension the mesh library reads.
bool is_object_file_name(const char* name);
// The part of a name after its last '/' or '\' (the whole name without
// one).
const char* file_name_part(const char* name);

// Reads the objects of an open file; name chooses the reader and names the
// file in messages. The file stays open, where the read left it. A PLG
// text read from its start a third time or more with the same settings is
// not parsed again: the Objects are copies of what the second read gave.
ObjectFileResult read_object_file(FILE* file, const char* name, const ObjectLoadOptions& options);
// The same, and closes the file (which is then not put where the read
// left it).
ObjectFileResult read_and_close_object_file(FILE* file, const char* name, const ObjectLoadOptions& options);
// Lets go of every copy kept of the reads above.
void forget_object_file_reads();
// Opens the named file for reading (through options.open), reads it as
// read_object_file does and closes it. A file that cannot be opened gives
// no objects and the code OBJECT_FILE_NOT_OPENED.
ObjectFileResult load_object_file(const char* name, const ObjectLoadOptions& options);

// A reader of one kind of object file.
using ObjectReader = void (*)(FILE* file, const char* name, const ObjectLoadOptions& options,
                              ObjectFileResult* result);
// Mesh files are read by a library that only some programs link: such a
// program registers the reader and its test of names here at start
// (use_mesh_files, mesh_file.h). Without one, no name is a mesh file's.
void set_mesh_file_reader(bool (*is_mesh_name)(const char* name), ObjectReader read);
// True when a mesh reader is registered and the name's extension is one
// it reads.
bool is_mesh_object_name(const char* name);

// The report of a failed read, the same wherever it is shown:
// "Load error: CODE" and, on the next line, "NAME:LINE: TEXT" (without the
// line number when it is unknown). Returns what snprintf returns.
int format_object_error(char* out, size_t capacity, const char* name, const ObjectFileError& error);

// Gives a loaded Object a Segment of its own under parent (a root when
// null): the Object is attached to it and the Segment becomes its owner.
// The caller places the joint and runs update_tree. Null without memory,
// with the Object left as it was.
Segment* give_object_segment(Object* object, Segment* parent);
