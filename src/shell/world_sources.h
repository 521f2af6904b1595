// Where the world came from: the object files its Objects were read from,
// with the settings they were read with, and the scripts it ran. The world
// writer refers to these files instead of copying what they hold.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Object;

// How one Object was read: from which file, with which loader settings,
// and (for an Object placed once, without a Segment) where it was placed.
struct ObjectSource {
  std::string path;         // the file, as an absolute path
  int objects_in_file = 1;  // how many Objects the file gave in that load
  int load = 0;             // number of that load, the same for all its Objects
  int index = 0;            // place of the Object in its file, from 0
  float scale[3] = {1.0f, 1.0f, 1.0f};
  uint16_t sort = 0;
  std::string map;          // surface map name of the object statement, or ""
  // Placement of an Object placed once (the object statement's "fixed"):
  // the statement's angles in degrees and its position.
  bool fixed = false;
  float angles[3] = {0.0f, 0.0f, 0.0f};
  int32_t position[3] = {0, 0, 0};
  uint64_t fingerprint = 0;  // object_fingerprint right after the load
  uint64_t shape = 0;        // object_shape right after the load
};

// A digest of everything of the Object that its file determines: every
// Rep's size, vertex model coordinates, polygon colours (without the
// highlight bit) and corner lists. Equal digests mean the file would give
// the same Object again.
uint64_t object_fingerprint(const Object* object);

// A digest of the Object's shape alone (the fingerprint without colours):
// a record whose shape no longer matches belongs to an Object that was
// freed, and whose memory another Object now has.
uint64_t object_shape(const Object* object);

// Remembers how the Object was read (`path` as it was opened; it is made
// absolute when the record is first asked for). The fingerprint is taken now.
void note_object_source(Object* object, const char* path, ObjectSource source);
// Remembers the Objects one read of a file gave (in the file's order), as
// note_object_source does, each with the number of them and its place.
void note_objects_read(const char* path, const std::vector<Object*>& objects, ObjectSource settings);

// How the Object was read, or null when it was not read from a file (or
// its shape is no longer the one read).
const ObjectSource* object_source(const Object* object);
// True when the Object still is exactly what its file gave.
bool object_unchanged(const Object* object);
// The Object is about to be freed: its record goes.
void forget_object_source(const Object* object);

// Scripts of kexscript statements, in the order they ran, as absolute
// paths (with the ".kex" they were found under).
void note_script_run(const char* path);
int scripts_run_count();
const char* script_run(int index);

// Forgets every record (the world is being freed).
void forget_world_sources();
