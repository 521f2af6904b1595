// The world writer: the whole world as a world file that reads back to the
// same picture, with the object, figure and palette files it needs beside it.
#pragma once

#include <cstddef>

// Writes the world to the file `name`. Objects that a file still holds as
// they are now refer to that file by a path relative to the world file's
// directory; the others, and figures, are written beside it under the
// world file's name ("room.wld": room_1.plg, room_2.fig, ...). The start
// view is the current view. Every file goes through the safe writer, so a
// failed save leaves every existing file as it was. Returns true, or false
// with a line saying why in `why`. The viewer's body and the glove and
// pointer cursors are not part of the world and are never written.
bool save_world(const char* name, char* why, size_t capacity);

// Ctrl+S: asks "World file to save? " and saves the world there; a message
// says how it went.
void save_world_command();
