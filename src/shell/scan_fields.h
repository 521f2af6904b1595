// sscanf for the statement lines of world files, quicker on the lines they
// usually are: plain decimal numbers, names and commas.
#pragma once

// Takes the same input and format as sscanf and gives the same result and
// the same stored values. Only the directives %*s, %Ns (a width), %f, %ld,
// %d, %u, a blank and a literal character are taken on the quick path, and
// only when every number is plainly decimal ([-]digits[.digits], an
// unsigned one without its sign) and ends at a blank, a comma or the end;
// anything else is left to sscanf itself.
int scan_fields(const char* input, const char* format, ...);

// True when the quick path takes the line and it reads every value the
// format names up to the line's end, so that no value stands there
// unreadable; false when that is not known so (sscanf may still read it).
bool fields_read_whole(const char* input, const char* format);
