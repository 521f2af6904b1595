// The name tables of the world files: objects, areas, surface maps and
// surface definitions by name, searched ignoring letter case.
#pragma once

#include <cstdint>

// One entry of a name table: an owned copy of the name and its value (an
// Object, an Area, a first SurfaceMapEntry, or a number for surface_defs).
struct NameEntry {
  char* name;
  void* value;
  NameEntry* next;
};

// A name table is a link to its first entry; new entries go to the front.
// Lookups go through a hash index of the table kept beside it.
using NameTable = NameEntry*;

extern NameTable object_names;   // Object* by the name of an object statement
extern NameTable area_names;     // Area* (possibly null) by area name
extern NameTable surface_maps;   // first SurfaceMapEntry* of a map
extern NameTable surface_defs;   // colour word, stored as a number

// Adds name with value at the front of *table; returns the new entry, or
// null without memory.
NameEntry* add_name(NameTable* table, const char* name, void* value);
// The value of the first entry whose name equals `name` ignoring letter
// case, or null.
void* find_by_name(const NameTable& table, const char* name);
// The first entry whose name equals `name` ignoring letter case, or null
// (tells a stored value of 0 from a missing name).
NameEntry* find_name_entry(const NameTable& table, const char* name);
// The name of the first entry holding value, or null.
const char* find_by_value(const NameTable& table, const void* value);

// Frees every entry of the table with its name and empties it; with
// surface_maps the maps of the entries go too.
void free_name_table(NameTable* table);

// Numbers kept in a table's value slot.
inline void* name_value_from_number(uint32_t n) {
  return reinterpret_cast<void*>(static_cast<uintptr_t>(n));
}
inline uint32_t name_value_number(const void* value) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value));
}

// One entry of a surface map: a PLG colour word and the name of the surface
// definition that replaces it. Entries keep the order of the statements.
struct SurfaceMapEntry {
  uint16_t key;
  char* surface_name;
  SurfaceMapEntry* next;
};
