// Driver files: finding, loading and checking the shared objects that hold
// video, switcher and pointer drivers.
#pragma once

#include <cstdint>

#include "driver_abi.h"

// A loaded driver file: its operations table and the open file.
struct DriverFile {
  const TvdHeader* table;  // starts every driver table; cast by kind
  void* handle;
};

// Loads the named driver file of the given kind (TVD_KIND_*). A name
// without a directory part is looked for in the directory of the running
// executable, then in the installed data directory (never in the current
// directory); a name with one is loaded as given. The file is shown to be
// a driver of that kind by its marker (TVD_MARKER_SECTION), read from the
// file, before it is loaded. Returns false when the file cannot be found,
// has no such marker, cannot be loaded, or its table is not of that kind.
bool load_driver_file(const char* name, uint16_t kind, DriverFile* out);
// Closes a driver file loaded by load_driver_file.
void unload_driver_file(DriverFile* file);

// The host services every driver receives when it is loaded.
const TvdHost* platform_host();

// Sets the title that window drivers show: "Talumen - NAME" with the world
// file's name (its directory left out), or "Talumen" for none.
void set_window_title(const char* world_file);
