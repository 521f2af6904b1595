// scan_fields gives what sscanf gives: the same count and the same stored
// values, on the lines its quick path takes and on every other line.
#include "shell/scan_fields.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace {

// The fields of an object statement, set to markers before each scan so
// that a field left alone is seen.
struct ObjectFields {
  char file[256], map[256], last[256];
  float s[3], r[3];
  long p[3];
  int sort;
  int result;
  ObjectFields() {
    std::strcpy(file, "-");
    std::strcpy(map, "-");
    std::strcpy(last, "-");
    for (int i = 0; i < 3; i++) s[i] = r[i] = -7.5f, p[i] = -77;
    sort = -777;
    result = -99;
  }
  bool operator==(const ObjectFields& o) const {
    return result == o.result && std::strcmp(file, o.file) == 0 && std::strcmp(map, o.map) == 0 &&
           std::strcmp(last, o.last) == 0 && std::memcmp(s, o.s, sizeof s) == 0 && std::memcmp(r, o.r, sizeof r) == 0 &&
           std::memcmp(p, o.p, sizeof p) == 0 && sort == o.sort;
  }
};

const char* const OBJECT_FORMAT = "%*s %255s %f,%f,%f %f,%f,%f %ld,%ld,%ld %d %255s %255s";

template <typename Scan>
ObjectFields scan_object(const std::string& line, Scan scan) {
  ObjectFields f;
  f.result = scan(line.c_str(), OBJECT_FORMAT, f.file, &f.s[0], &f.s[1], &f.s[2], &f.r[0], &f.r[1], &f.r[2], &f.p[0],
                  &f.p[1], &f.p[2], &f.sort, f.map, f.last);
  return f;
}

void expect_as_sscanf(const std::string& line) {
  ObjectFields quick = scan_object(line, [](const char* in, const char* fmt, auto... a) { return scan_fields(in, fmt, a...); });
  ObjectFields plain = scan_object(line, [](const char* in, const char* fmt, auto... a) { return std::sscanf(in, fmt, a...); });
  EXPECT_TRUE(quick == plain) << "line: \"" << line << "\" gives " << quick.result << ", sscanf " << plain.result;
}

TEST(ScanFields, ObjectStatementsAsSscanf) {
  const char* lines[] = {
      "object part0 1,1,1 0,45,0 -3700,0,2100 0 m fixed",
      "object o5=part5 2,1,2 0,30,0 100,0,-200 0 nomap",
      "OBJECT\tbox  1.5,-2.25,.5 0,0,0 0,0,0",
      "object box",
      "object",
      "",
      "   ",
      "object box 1,1",
      "object box 1,,1 0,0,0",
      "object box 1, 1,1",
      "object box 1 ,1,1",
      "object box 1,1,1 0,0,0 1,2,3 4",
      "object box 1,1,1 0,0,0 1,2,3 4 map",
      "object box 1e3,1,1 0,0,0 1,2,3",
      "object box 0x10,1,1",
      "object box inf,nan,1",
      "object box +1,1,1",
      "object box 1.,2.,3.",
      "object box -,1,1",
      "object box 1.5.5,1,1",
      "object box 1,1,1 0,0,0 99999999999999999999,0,0",
      "object box 1,1,1 0,0,0 1.5,2,3",
      "object box 1,1,1 0,0,0 1,2,3 12345678901 m",
      "object box 1,1,1 0,0,0 1,2,3 0 m fixed trailing words",
      "object box 3m,1,1",
      "object a,b 1,1,1",
      "object box\n",
      "object box 1,1,1 0,0,0 1,2,3 0 m fixed\r\n",
  };
  for (const char* line : lines) expect_as_sscanf(line);
  // A name longer than the field's width goes to sscanf.
  expect_as_sscanf("object " + std::string(300, 'n') + " 1,1,1");
}

// A line is known read whole when its plain values run to the end of the
// format or of the line; a value that does not match, or one the quick
// path leaves to sscanf, leaves it unknown.
TEST(ScanFields, LinesReadWhole) {
  struct Case {
    const char* line;
    bool whole;
  } cases[] = {
      {"object part0 1,1,1 0,45,0 -3700,0,2100 0 m fixed", true},
      {"object part0 1,1,1 0,45,0 -3700,0,2100 0 m fixed and more words", true},
      {"object part0 1,1,1", true},
      {"object", true},
      {"object part0 1 ,1,1", false},
      {"object part0 1,1,1 0,45", true},
      {"object part0 1,1,1 0;45,0", false},
      {"object part0 3m,1,1", false},
      {"object part0 1e3,1,1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(fields_read_whole(c.line, OBJECT_FORMAT), c.whole) << c.line;
  EXPECT_FALSE(fields_read_whole("segaport 3f8 4", "%*s %x %x"));
  EXPECT_TRUE(fields_read_whole("split -3000,0,0 1,0,0 1", "%*s %f,%f,%f %f,%f,%f %u"));
  EXPECT_FALSE(fields_read_whole("surface -1 red", "%*s %u %s"));
}

// An unsigned field: a plain one on the quick path, a signed or long one
// as sscanf reads it (a negative number wraps).
TEST(ScanFields, UnsignedFieldsAsSscanf) {
  const char* const format = "%*s %u,%u %255s";
  const char* lines[] = {
      "surface 7,0 red",        "surface 123456789,4294967295 x", "surface -1,2 red", "surface +3,4 red",
      "surface 12345678901,1 y", "surface 1.5,2 red",              "surface 7",        "surface ,7 red",
      "surface 0009,-0 z",
  };
  for (const char* line : lines) {
    unsigned q[2] = {77, 77}, p[2] = {77, 77};
    char qn[256] = "-", pn[256] = "-";
    const int quick = scan_fields(line, format, &q[0], &q[1], qn);
    const int plain = std::sscanf(line, format, &p[0], &p[1], pn);
    EXPECT_EQ(quick, plain) << line;
    EXPECT_EQ(q[0], p[0]) << line;
    EXPECT_EQ(q[1], p[1]) << line;
    EXPECT_STREQ(qn, pn) << line;
  }
}

// Random lines made of the characters statements hold, and mutations of
// a plain statement line.
TEST(ScanFields, RandomLinesAsSscanf) {
  std::mt19937 random(2027);
  const std::string alphabet = "0123456789-.,  \tobjectmfixed+eExX";
  for (int i = 0; i < 20000; i++) {
    std::string line = "object ";
    int n = static_cast<int>(random() % 60);
    for (int k = 0; k < n; k++) line += alphabet[random() % alphabet.size()];
    expect_as_sscanf(line);
  }
  const std::string plain = "object o12=part3 2.5,1,-2 0,30.25,0 -100,50,7 3 m o9";
  for (int i = 0; i < 20000; i++) {
    std::string line = plain;
    int edits = 1 + static_cast<int>(random() % 3);
    for (int k = 0; k < edits; k++) line[random() % line.size()] = alphabet[random() % alphabet.size()];
    expect_as_sscanf(line);
  }
}

}  // namespace
