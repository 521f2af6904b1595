// Files as DOS names them: name resolution for reading and writing, text
// lines with either line end, and the diagnostic log's stream.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// Finds the file to read for a DOS-style name: the name as given, then
// with '\' read as '/', then each path component matched ignoring letter
// case. Writes the found path into out (capacity bytes) and returns true,
// or returns false if no such file exists.
bool resolve_read_name(const char* name, char* out, size_t capacity);
// The same, telling in *regular whether what was found is a regular file
// (not a device, a FIFO, a socket or a directory).
bool resolve_read_name(const char* name, char* out, size_t capacity, bool* regular);
// Opens a DOS-style name for reading (mode "r" or "rb") after resolution;
// null if there is no such file.
FILE* open_for_reading(const char* name, const char* mode);
// What tells one regular file from another, and from itself after any
// change: its device and inode, its size, and the times of its last
// modification and of its last change (which nothing can set back: a file
// rewritten, or a new file in a reused inode, gets a later one).
struct FileIdentity {
  unsigned long long device = 0, inode = 0;
  long long size = 0;
  long long modified_seconds = 0, modified_nanoseconds = 0;
  long long changed_seconds = 0, changed_nanoseconds = 0;
  bool operator==(const FileIdentity&) const = default;
};
// The identity of the open file; false when it is no regular file.
bool host_file_identity(FILE* file, FileIdentity* out);
// The whole text of the regular file a stream reads, when the stream stands
// at the file's start, with the file's identity: read with as few system
// calls as it takes (one read for a file that does not grow meanwhile),
// from the file itself, so the stream does not move. False (text and
// stream untouched) when the stream is elsewhere, the file is no regular
// file or its text is longer than limit bytes.
bool read_whole_file(FILE* file, size_t limit, std::string* text, FileIdentity* identity);
// The two steps of read_whole_file: whether the stream stands at the start
// of a regular file of at most limit bytes, with the file's identity; then
// the text of that file, read from its start (false on a read error or
// when it has grown past the limit).
bool whole_file_identity(FILE* file, size_t limit, FileIdentity* identity);
bool read_file_from_start(FILE* file, const FileIdentity& identity, size_t limit, std::string* text);
// Opens a DOS-style name for reading as open_for_reading does, but only
// when it is a regular file: a device, a FIFO, a socket or a directory
// (whose reading can wait forever or never end) gives null with errno
// EINVAL, and a FIFO is never waited on.
FILE* open_regular_for_reading(const char* name, const char* mode);
// True when both names, resolved for reading, are one existing file (the
// same device and file number), as through a link or another path.
bool same_file(const char* a, const char* b);
// Creates or opens a file for writing (mode "w", "wb", "a"...) under the
// name as given with '\' read as '/'.
FILE* open_for_writing(const char* name, const char* mode);

// A file being written safely: the data goes to a temporary file beside
// the target, which replaces the target only when everything was written.
struct SafeFile {
  FILE* file;          // write here
  char target[4096];   // the name as given, '\' read as '/' (through a link: the file it names)
  char temp[4096];     // the temporary file beside it; "" when writing in place
};
// Creates the temporary file for the name (mode "w" or "wb"); returns its
// stream, or null when it cannot be created (the target is untouched). A
// target that exists and is a character device (such as /dev/null) is
// written in place, never replaced, and never waited for; any other target
// that is not a regular file (a directory, a FIFO, a socket) is refused.
// Through a symbolic link, also one naming no file yet, the file it names
// is written and the link stays. Temporary files that earlier saves of the
// same target left behind when they were killed are removed. A write past
// the file size limit fails like any other write error instead of ending
// the program (SIGXFSZ is ignored).
FILE* safe_create(const char* name, const char* mode, SafeFile* out);
// Flushes, syncs, checks and closes the temporary file and renames it over
// the target. Returns false, leaving the target as it was and removing the
// temporary file, if anything failed (for a target written in place: if
// any write, the flush or the close failed).
bool safe_commit(SafeFile* f);
// Closes and removes the temporary file; the target stays as it was.
void safe_abandon(SafeFile* f);

// The path of the file an open stream reads (for a library that opens the
// file itself, and the files beside it, by name). False when the system
// cannot tell or the path does not fit in capacity bytes.
bool open_file_path(FILE* file, char* out, size_t capacity);

// Reads one text line like fgets, with a CRLF line end given as "\n".
char* read_text_line(char* buffer, int size, FILE* file);

// The stream of the diagnostic log: TALUMEN_LOG names the file ("-" is
// the error stream); null when the variable is not set or the file cannot
// be created.
FILE* open_log_stream();

// Longest file name the system opens (PATH_MAX less the zero byte) and
// longest command the command interpreter is given as one argument
// (Linux's MAX_ARG_STRLEN, 32 pages, less the zero byte).
constexpr size_t HOST_NAME_MAX_BYTES = 4095;
constexpr size_t HOST_COMMAND_MAX_BYTES = 32 * 4096 - 1;

// Text capacities of names and paths.
constexpr int NAME_FIELD_SIZE = 40;   // device and file names: 39 characters
constexpr int PATH_FIELD_SIZE = 100;  // load path and the frame picture's name
// Longest whole path: names typed into prompts, names with the load path in
// front and names found beside the file that names them.
constexpr int PATH_TEXT_MAX = 4095;
constexpr int PATH_TEXT_SIZE = PATH_TEXT_MAX + 1;

// The name a file named inside another file has beside it: the directory
// part of naming_file (up to its last '/') followed by name, or "./name"
// when naming_file has no directory part. False when there is no naming
// file, the name is absolute (begins with '/' or '\\') or the result does
// not fit in capacity bytes.
bool name_beside(const char* naming_file, const char* name, char* out, size_t capacity);

// The absolute path of an existing file or directory, links resolved, into
// out; false when it does not exist or the path does not fit.
bool host_absolute_path(const char* name, char* out, size_t capacity);
// The absolute path the name will have once created: its directory
// resolved (it must exist) and the last component as given ('\\' read as
// '/'); false when the directory does not exist or the path does not fit.
bool host_path_for_writing(const char* name, char* out, size_t capacity);
// The path of `target` (absolute) as seen from the directory `dir`
// (absolute), with ".." where they part: "a/b.plg", "../x/c.plg". A
// target in `dir` itself gives its bare name.
bool host_relative_path(const char* dir, const char* target, char* out, size_t capacity);

// Directory prefixed to bare file names (the TALUMEN environment variable).
extern char load_path[PATH_FIELD_SIZE];

// The load path prefixed to a bare name; the result lives in one buffer of
// PATH_TEXT_SIZE bytes that the next call overwrites.
const char* apply_load_path(const char* name);

// Copies text into a fixed field, cutting it to the field's capacity.
void copy_field(char* field, int capacity, const char* text);
