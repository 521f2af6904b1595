// The name tables, each with a hash index beside its list.
#include "shell/names.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

NameTable object_names = nullptr;
NameTable area_names = nullptr;
NameTable surface_maps = nullptr;
NameTable surface_defs = nullptr;

// Every table has a hash index beside its list, so that a world of many
// names loads in time proportional to its size: the first (newest) entry
// of each name, ignoring letter case, and of each value. The index knows
// the first entry of the list it was built for; a table whose list was
// changed other than through add_name (emptied, its head unlinked) is
// indexed afresh on its next use.
struct NameIndex {
  NameEntry* head = nullptr;
  std::unordered_map<std::string, NameEntry*> by_name;
  std::unordered_map<const void*, NameEntry*> by_value;
};

static std::string folded(const char* name) {
  std::string s(name);
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The index of the table, brought up to date with its list.
static NameIndex& name_index(const NameTable* table) {
  // Never destroyed: the exit handler frees the world after static objects
  // are gone.
  static auto* indexes = new std::unordered_map<const NameTable*, NameIndex>;
  NameIndex& index = (*indexes)[table];
  if (index.head != *table) {
    index.by_name.clear();
    index.by_value.clear();
    for (NameEntry* e = *table; e != nullptr; e = e->next) {
      index.by_name.emplace(folded(e->name), e);
      index.by_value.emplace(e->value, e);
    }
    index.head = *table;
  }
  return index;
}

NameEntry* add_name(NameTable* table, const char* name, void* value) {
  NameIndex& index = name_index(table);
  NameEntry* entry = static_cast<NameEntry*>(std::malloc(sizeof(NameEntry)));
  if (entry == nullptr) return nullptr;
  entry->name = strdup(name);
  if (entry->name == nullptr) {
    std::free(entry);
    return nullptr;
  }
  entry->value = value;
  entry->next = *table;
  *table = entry;
  index.by_name[folded(name)] = entry;
  index.by_value[value] = entry;
  index.head = entry;
  return entry;
}

NameEntry* find_name_entry(const NameTable& table, const char* name) {
  NameIndex& index = name_index(&table);
  auto found = index.by_name.find(folded(name));
  return found != index.by_name.end() ? found->second : nullptr;
}

void* find_by_name(const NameTable& table, const char* name) {
  NameEntry* e = find_name_entry(table, name);
  return e != nullptr ? e->value : nullptr;
}

const char* find_by_value(const NameTable& table, const void* value) {
  NameIndex& index = name_index(&table);
  auto found = index.by_value.find(value);
  return found != index.by_value.end() ? found->second->name : nullptr;
}

void free_name_table(NameTable* table) {
  NameEntry* e = *table;
  while (e != nullptr) {
    NameEntry* next = e->next;
    if (table == &surface_maps) {
      SurfaceMapEntry* m = static_cast<SurfaceMapEntry*>(e->value);
      while (m != nullptr) {
        SurfaceMapEntry* after = m->next;
        std::free(m->surface_name);
        std::free(m);
        m = after;
      }
    }
    std::free(e->name);
    std::free(e);
    e = next;
  }
  *table = nullptr;
  name_index(table);
}
