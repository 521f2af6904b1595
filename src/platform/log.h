// The diagnostic log: progress and error texts not meant for the screen.
#pragma once

#include <cstdio>

// Destination of log messages; none (null) until the log is opened.
extern FILE* log_stream;
// Flush the stream after every message (default on).
extern int log_flush_each;

// Opens the log where TALUMEN_LOG names it ("-": the error stream); without
// the variable the log stays closed. Later calls do nothing. log_printf
// opens it on first use when nobody did.
void log_open();
// Flushes and closes the log (the error stream is only flushed); a later
// log_open opens it again.
void log_close();
// Formats like printf and writes to the log when one is open, then flushes
// it if log_flush_each is on. With no log it does nothing.
void log_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
