// KEX scanner: source text to tokens, one line at a time, and the compile error display.
#include "script/kex_scanner.h"

#include <cstdio>
#include <cstring>

#include "script/kex_driver.h"

KexScanner kex_scanner;

// Keywords in the order of their codes, ended by an empty entry.
struct KexKeyword {
  const char* text;
  int16_t code;
};
static const KexKeyword keyword_table[] = {
    {"class", TK_CLASS},   {"static", TK_STATIC}, {"if", TK_IF},
    {"else", TK_ELSE},     {"while", TK_WHILE},   {"return", TK_RETURN},
    {"for", TK_FOR},       {"break", TK_BREAK},   {"continue", TK_CONTINUE},
    {"do", TK_DO},         {"new", TK_NEW},       {"nil", TK_NIL},
    {nullptr, 0},
};

// Display texts of the codes TK_STRING to TK_ARROW, in code order.
static const char* const token_names[] = {
    "<string>", "<identifier>", "<number>", "class", "static", "if", "else",
    "while", "return", "for", "break", "continue", "do", "new", "nil",
    "<=", "==", "!=", ">=", "<<", ">>", "&&", "||", "++", "--", "+=", "-=",
    "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>=", "::", "->",
};

// The text of a single-character token, made on demand.
static char single_char_name[2];

// True for space, tab, newline, vertical tab, form feed and carriage return.
static bool is_white(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

static bool is_digit(int c) { return c >= '0' && c <= '9'; }

static bool is_letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

static bool is_ident_char(int c) { return is_letter(c) || is_digit(c) || c == '_'; }

const char* kex_source_name = nullptr;

void kex_scan_begin(KexByteReader reader, void* handle) {
  KexScanner& s = kex_scanner;
  s.reader = reader;
  s.handle = handle;
  s.line_buffer[0] = 0;
  s.line_position = 0;
  s.line_number = 0;
  s.token_line = 0;
  s.last_byte = 0;
  s.has_held_byte = false;
  s.pushed_char = 0;
  s.pushed_token = -1;
  s.token_text[0] = 0;
  s.token_value = 0;
}

// The next input byte, -1 at the end. A carriage return before a newline is
// dropped, so CRLF text reads like LF text.
static int read_byte() {
  KexScanner& s = kex_scanner;
  if (s.has_held_byte) {
    s.has_held_byte = false;
    return s.held_byte;
  }
  int c = s.reader(s.handle);
  if (c != '\r') return c < 0 ? -1 : c;
  int next = s.reader(s.handle);
  if (next == '\n') return next;
  s.held_byte = (int16_t)(next < 0 ? -1 : next);
  s.has_held_byte = true;
  return c;
}

// Reads the next source line into line_buffer, ending it with a newline and
// a zero. A line longer than the buffer is a compile error, reported with
// the part that fits.
static void refill_line() {
  KexScanner& s = kex_scanner;
  int length = 0;
  s.line_number++;
  for (;;) {
    int c = read_byte();
    s.last_byte = (int16_t)c;
    if (c < 0 || c == '\n') break;
    if (length == SCAN_LINE_CHARS) {
      s.line_buffer[length] = '\n';
      s.line_buffer[length + 1] = 0;
      s.line_position = length + 1;
      kex_scan_error("Line too long");
    }
    s.line_buffer[length++] = (char)c;
  }
  s.line_buffer[length] = '\n';
  s.line_buffer[length + 1] = 0;
  s.line_position = 0;
}

// The next source character: the pushed-back one, else the next of the line,
// reading a new line at its end. Bytes come out as 1-255; -1 at the end of
// input, for good. A zero byte in the input ends its line early.
static int16_t scan_char() {
  KexScanner& s = kex_scanner;
  if (s.pushed_char != 0) {
    int16_t c = s.pushed_char;
    s.pushed_char = 0;
    return c;
  }
  for (;;) {
    uint8_t b = (uint8_t)s.line_buffer[s.line_position];
    if (b != 0) {
      s.line_position++;
      return b;
    }
    if (s.last_byte == -1) return -1;
    refill_line();
  }
}

static void push_back_char(int16_t c) { kex_scanner.pushed_char = c; }

// Appends one character to the text of a name or number; "Token too long"
// past its capacity.
static void append_token_char(int& length, int c) {
  if (length == SCAN_TOKEN_CHARS) kex_scan_error("Token too long");
  kex_scanner.token_text[length++] = (char)c;
  kex_scanner.token_text[length] = 0;
}

// Appends one character to the text of a string literal; "String too long"
// past the language's longest string. token_text keeps its first
// characters.
static void append_string_char(int& length, int c) {
  KexScanner& s = kex_scanner;
  if (length == SCAN_STRING_CHARS) kex_scan_error("String too long");
  if (length < SCAN_TOKEN_CHARS) {
    s.token_text[length] = (char)c;
    s.token_text[length + 1] = 0;
  }
  s.string_text[length++] = (char)c;
  s.string_text[length] = 0;
}

// One character of a string or character literal under the escape rule:
// backslash n and t give newline and tab, a backslash before anything else
// gives that character, a backslash at the end of input gives itself.
static int16_t escaped_char(int16_t c) {
  if (c != '\\') return c;
  int16_t next = scan_char();
  if (next == 'n') return '\n';
  if (next == 't') return '\t';
  if (next == -1) {
    push_back_char(-1);
    return '\\';
  }
  return next;
}

// Returns with_code if the next character is follow, else pushes it back
// and returns without.
static int16_t choose(int follow, int16_t with_code, int16_t without) {
  int16_t c = scan_char();
  if (c == follow) return with_code;
  push_back_char(c);
  return without;
}

// Scans one token from the input, after any push-back has been served.
static int16_t next_token() {
  KexScanner& s = kex_scanner;
  for (;;) {
    int16_t c;
    do {
      c = scan_char();
    } while (c != 0 && is_white(c));

    int length = 0;
    switch (c) {
      case -1:
        return TK_EOF;
      case '"': {
        s.token_text[0] = 0;
        s.string_text[0] = 0;
        for (;;) {
          int16_t ch = scan_char();
          if (ch == '"') break;
          if (ch == -1) {
            push_back_char(-1);
            break;
          }
          append_string_char(length, escaped_char(ch));
        }
        return TK_STRING;
      }
      case '\'': {
        int16_t ch = escaped_char(scan_char());
        s.token_value = ch;
        s.token_text[0] = (char)ch;
        s.token_text[1] = 0;
        if (scan_char() != '\'') kex_scan_error("Expecting a closing single quote");
        return TK_NUMBER;
      }
      case '/': {
        int16_t next = scan_char();
        if (next == '*') {
          int16_t previous = 0;
          for (;;) {
            int16_t ch = scan_char();
            if (ch == -1) break;
            if (previous == '*' && ch == '/') break;
            previous = ch;
          }
          continue;
        }
        if (next == '/') {
          int16_t ch;
          do {
            ch = scan_char();
          } while (ch != '\n' && ch != -1);
          continue;
        }
        if (next == '=') return TK_DIV_ASSIGN;
        push_back_char(next);
        return '/';
      }
      case '!': return choose('=', TK_NOT_EQUAL, '!');
      case '=': return choose('=', TK_EQUAL, '=');
      case ':': return choose(':', TK_SCOPE, ':');
      case '*': return choose('=', TK_MUL_ASSIGN, '*');
      case '%': return choose('=', TK_REM_ASSIGN, '%');
      case '^': return choose('=', TK_XOR_ASSIGN, '^');
      case '&': {
        int16_t next = scan_char();
        if (next == '&') return TK_LOGICAL_AND;
        if (next == '=') return TK_AND_ASSIGN;
        push_back_char(next);
        return '&';
      }
      case '|': {
        int16_t next = scan_char();
        if (next == '=') return TK_OR_ASSIGN;
        if (next == '|') return TK_LOGICAL_OR;
        push_back_char(next);
        return '|';
      }
      case '+': {
        int16_t next = scan_char();
        if (next == '+') return TK_INCREMENT;
        if (next == '=') return TK_ADD_ASSIGN;
        push_back_char(next);
        return '+';
      }
      case '-': {
        int16_t next = scan_char();
        if (next == '-') return TK_DECREMENT;
        if (next == '=') return TK_SUB_ASSIGN;
        if (next == '>') return TK_ARROW;
        push_back_char(next);
        return '-';
      }
      case '<': {
        int16_t next = scan_char();
        if (next == '<') return choose('=', TK_SHL_ASSIGN, TK_SHIFT_LEFT);
        if (next == '=') return TK_LESS_EQ;
        push_back_char(next);
        return '<';
      }
      case '>': {
        int16_t next = scan_char();
        if (next == '=') return TK_GREATER_EQ;
        if (next == '>') return choose('=', TK_SHR_ASSIGN, TK_SHIFT_RIGHT);
        push_back_char(next);
        return '>';
      }
      default:
        break;
    }

    if (is_digit(c)) {
      // The value wraps to 16 bits, as stored scripts expect; a literal
      // that does not fit is warned about, since it reads as another number.
      uint16_t value = (uint16_t)(c - '0');
      bool fits = true;
      int32_t exact = c - '0';
      append_token_char(length, c);
      int16_t ch;
      while (is_digit(ch = scan_char())) {
        value = (uint16_t)(value * 10 + (ch - '0'));
        if (fits) exact = exact * 10 + (ch - '0');
        if (exact > 32767) fits = false;
        append_token_char(length, ch);
      }
      push_back_char(ch);
      s.token_value = (int16_t)value;
      if (!fits) {
        char warning[SCAN_TOKEN_CHARS + 120];
        snprintf(warning, sizeof warning,
                 ">>> Warning: the number %s in line %d does not fit in 16 bits; it reads as %d <<<\n",
                 s.token_text, s.line_number, (int)s.token_value);
        kex_console(warning);
      }
      return TK_NUMBER;
    }
    if (is_ident_char(c)) {
      append_token_char(length, c);
      int16_t ch;
      while (is_ident_char(ch = scan_char())) append_token_char(length, ch);
      push_back_char(ch);
      for (const KexKeyword* k = keyword_table; k->text != nullptr; k++)
        if (strcmp(s.token_text, k->text) == 0) return k->code;
      return TK_IDENT;
    }
    s.token_text[0] = (char)c;
    s.token_text[1] = 0;
    return c;
  }
}

int16_t kex_scan_token() {
  KexScanner& s = kex_scanner;
  if (s.pushed_token != -1) {
    int16_t token = s.pushed_token;
    s.pushed_token = -1;
    return token;
  }
  int16_t token = next_token();
  s.token_line = s.line_number;
  return token;
}

void kex_scan_push_back(int16_t token) { kex_scanner.pushed_token = token; }

const char* kex_scan_token_name(int16_t token) {
  if (token == TK_EOF) return "<eof>";
  if (token >= TK_STRING && token <= TK_ARROW) return token_names[token - TK_STRING];
  single_char_name[0] = (char)(token & 0xFF);
  single_char_name[1] = 0;
  return single_char_name;
}

void kex_scan_error(const char* message) {
  const KexScanner& s = kex_scanner;
  // The message and the file name; the source line follows separately.
  char text[1200];
  if (kex_source_name != nullptr) {
    snprintf(text, sizeof text, ">>> %s <<<\n>>> in line %d of %s <<<\n", message, s.line_number,
             kex_source_name);
  } else {
    snprintf(text, sizeof text, ">>> %s <<<\n>>> in line %d <<<\n", message, s.line_number);
  }
  kex_console(text);
  kex_console(s.line_buffer);

  char caret[SCAN_LINE_SIZE + 2];
  int length = 0;
  for (int i = 0; i < s.line_position - 1 && i < SCAN_LINE_SIZE - 1; i++)
    caret[length++] = s.line_buffer[i] == '\t' ? '\t' : ' ';
  caret[length++] = '^';
  caret[length++] = '\n';
  caret[length] = 0;
  kex_console(caret);
  kex_unwind();
}
