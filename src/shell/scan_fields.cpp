// sscanf with a quick path for plain statement lines.
#include "shell/scan_fields.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool ends_number(char c) { return c == '\0' || c == ',' || is_blank(c); }

// The length of a plain decimal number at p ([-]digits[.digits], a digit
// at least, at most `digits` of them, a fraction only if `fraction`, a
// sign only if `sign`) that ends where a number surely ends; 0 if there is
// none such.
size_t plain_number(const char* p, bool fraction, bool sign, int digits) {
  size_t n = 0;
  int count = 0;
  if (sign && p[n] == '-') n++;
  while (p[n] >= '0' && p[n] <= '9') n++, count++;
  if (fraction && p[n] == '.') {
    n++;
    while (p[n] >= '0' && p[n] <= '9') n++, count++;
  }
  if (count == 0 || count > digits || !ends_number(p[n])) return 0;
  return n;
}

// One conversion read on the quick path, stored only once the whole line
// is known to take it.
struct Field {
  char kind;  // 's', 'f', 'l' (long), 'd', 'u'
  const char* start;
  size_t length;
};

constexpr int MAX_FIELDS = 32;

// The quick path: the fields and the count sscanf would return, or false
// when the line is not one it takes. *whole is set when the scan ended at
// the end of the format or of the line, not at text that did not match.
bool quick_scan(const char* in, const char* f, Field* fields, int* field_count, int* result, bool* whole) {
  int count = 0;
  *whole = true;
  while (*f != '\0') {
    if (is_blank(*f)) {
      while (is_blank(*f)) f++;
      while (is_blank(*in)) in++;
      continue;
    }
    if (*f != '%') {
      if (*in == '\0') {
        *result = count == 0 ? EOF : count;
        *field_count = count;
        return true;
      }
      if (*in != *f) {  // a matching failure: the count so far
        *whole = false;
        break;
      }
      in++, f++;
      continue;
    }
    f++;
    bool skip = false;
    if (*f == '*') skip = true, f++;
    size_t width = 0;
    while (*f >= '0' && *f <= '9') width = width * 10 + static_cast<size_t>(*f++ - '0');
    char kind = *f;
    if (kind == 'l' && f[1] == 'd') kind = 'l', f++;
    else if (kind != 's' && kind != 'f' && kind != 'd' && kind != 'u') return false;
    f++;
    if (skip && kind != 's') return false;
    while (is_blank(*in)) in++;
    if (*in == '\0') {
      *result = count == 0 ? EOF : count;
      *field_count = count;
      return true;
    }
    size_t n;
    if (kind == 's') {
      n = 0;
      while (in[n] != '\0' && !is_blank(in[n])) n++;
      if (width > 0 && n > width) return false;
    } else {
      // A number of at most nine digits fits an int and an unsigned; a
      // negative one read as unsigned is left to sscanf, which wraps it.
      n = plain_number(in, kind == 'f', kind != 'u', kind == 'd' || kind == 'u' ? 9 : 18);
      if (n == 0) return false;
    }
    if (!skip) {
      if (count == MAX_FIELDS) return false;
      fields[count++] = {kind, in, n};
    }
    in += n;
  }
  *result = count;
  *field_count = count;
  return true;
}

}  // namespace

bool fields_read_whole(const char* input, const char* format) {
  Field fields[MAX_FIELDS];
  int field_count = 0, result = 0;
  bool whole = false;
  return quick_scan(input, format, fields, &field_count, &result, &whole) && whole;
}

int scan_fields(const char* input, const char* format, ...) {
  Field fields[MAX_FIELDS];
  int field_count = 0, result = 0;
  bool whole = false;
  va_list args;
  va_start(args, format);
  if (!quick_scan(input, format, fields, &field_count, &result, &whole)) {
    result = std::vsscanf(input, format, args);
    va_end(args);
    return result;
  }
  char number[64];
  for (int i = 0; i < field_count; i++) {
    const Field& field = fields[i];
    if (field.kind == 's') {
      char* out = va_arg(args, char*);
      std::memcpy(out, field.start, field.length);
      out[field.length] = '\0';
      continue;
    }
    std::memcpy(number, field.start, field.length);
    number[field.length] = '\0';
    if (field.kind == 'f') *va_arg(args, float*) = std::strtof(number, nullptr);
    else if (field.kind == 'l') *va_arg(args, long*) = std::strtol(number, nullptr, 10);
    else if (field.kind == 'u') *va_arg(args, unsigned*) = static_cast<unsigned>(std::strtoul(number, nullptr, 10));
    else *va_arg(args, int*) = static_cast<int>(std::strtol(number, nullptr, 10));
  }
  va_end(args);
  return result;
}
