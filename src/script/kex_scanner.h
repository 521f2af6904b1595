// KEX scanner: source text to tokens, one line at a time, and the compile error display.
#pragma once

#include <cstdint>

// Token codes. Codes below 256 other than TK_EOF are single characters that
// begin no longer token: ( ) { } [ ] ; , . ? ~ ! % & * + - / : < = > ^ |
enum : int16_t {
  TK_EOF = 0,
  TK_STRING = 256,
  TK_IDENT = 257,
  TK_NUMBER = 258,
  TK_CLASS = 259,
  TK_STATIC = 260,
  TK_IF = 261,
  TK_ELSE = 262,
  TK_WHILE = 263,
  TK_RETURN = 264,
  TK_FOR = 265,
  TK_BREAK = 266,
  TK_CONTINUE = 267,
  TK_DO = 268,
  TK_NEW = 269,
  TK_NIL = 270,
  TK_LESS_EQ = 271,
  TK_EQUAL = 272,
  TK_NOT_EQUAL = 273,
  TK_GREATER_EQ = 274,
  TK_SHIFT_LEFT = 275,
  TK_SHIFT_RIGHT = 276,
  TK_LOGICAL_AND = 277,
  TK_LOGICAL_OR = 278,
  TK_INCREMENT = 279,
  TK_DECREMENT = 280,
  TK_ADD_ASSIGN = 281,
  TK_SUB_ASSIGN = 282,
  TK_MUL_ASSIGN = 283,
  TK_DIV_ASSIGN = 284,
  TK_REM_ASSIGN = 285,
  TK_AND_ASSIGN = 286,
  TK_OR_ASSIGN = 287,
  TK_XOR_ASSIGN = 288,
  TK_SHL_ASSIGN = 289,
  TK_SHR_ASSIGN = 290,
  TK_SCOPE = 291,
  TK_ARROW = 292,
};

// Characters of source text one line holds (as many as the language's
// longest string), and the buffer that holds the line with its newline and
// terminating zero.
constexpr int SCAN_LINE_CHARS = 32767;
constexpr int SCAN_LINE_SIZE = SCAN_LINE_CHARS + 2;
// Characters of a name or number token, without the zero.
constexpr int SCAN_TOKEN_CHARS = 50;
// Characters of a string literal: the language's longest string.
constexpr int SCAN_STRING_CHARS = 32767;

// The byte reader: takes the caller's handle, returns the next byte 0-255,
// or -1 at the end of input.
typedef int (*KexByteReader)(void* handle);

// Scanner state; one file is compiled at a time.
struct KexScanner {
  KexByteReader reader;
  void* handle;
  char line_buffer[SCAN_LINE_SIZE];
  int32_t line_position;  // index of the next character of line_buffer
  int16_t line_number;    // lines read so far; 0 before the first
  int16_t token_line;     // line of the last token scanned (not a pushed-back one)
  int16_t last_byte;      // last result of reader, -1 once the input is done
  int16_t held_byte;      // byte read ahead after a carriage return
  bool has_held_byte;
  int16_t pushed_char;    // one character of push-back, 0 when empty
  int16_t pushed_token;   // one token of push-back, -1 when empty
  char token_text[SCAN_TOKEN_CHARS + 1];     // a name, number or character; a string's first characters
  char string_text[SCAN_STRING_CHARS + 1];  // the whole text of the last string literal
  int16_t token_value;    // value of the last number or character literal
};

extern KexScanner kex_scanner;

// Name of the file being compiled, named by compile errors; null for a
// source without a file.
extern const char* kex_source_name;

// Resets the scanner to read a new input through reader and handle.
void kex_scan_begin(KexByteReader reader, void* handle);

// Returns the pushed-back token if there is one, else the next token.
int16_t kex_scan_token();

// Stores one token to be returned by the next kex_scan_token.
void kex_scan_push_back(int16_t token);

// The display text of a token code: "<eof>", a table text, or the character.
const char* kex_scan_token_name(int16_t token);

// Shows the message with the line number, the line and a caret under the
// place reached, on the console's error stream, then abandons the compile
// through the error trap.
[[noreturn]] void kex_scan_error(const char* message);
