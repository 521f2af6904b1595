// Scanner tests: token sequences, values and texts of KEX source fragments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/kex_scanner.h"

namespace {

// Source text served to the scanner one byte at a time.
struct TextSource {
  // May hold zero bytes: the reader goes by the string's size, not by a terminator.
  std::string text;
  size_t next = 0;
};

int read_text(void* handle) {
  TextSource* source = static_cast<TextSource*>(handle);
  // The end is reported as -1, a value no byte can produce, and it is reported again on every
  // further call because next stays at the size.
  if (source->next >= source->text.size()) return -1;
  // Without the cast, a byte of 0xFF would become -1 where char is signed, and the scanner would
  // take it for the end of the text.
  return (unsigned char)source->text[source->next++];
}

// Scans the whole text and returns the token codes, "<eof>" included.
std::vector<int> scan_all(TextSource& source) {
  // The scanner gets a pointer to source, so the caller's TextSource has to stay alive until the
  // last token is scanned.
  kex_scan_begin(read_text, &source);
  std::vector<int> tokens;
  // The limit keeps a scanner that never reports TK_EOF from hanging the test. After 1000 tokens
  // the list comes back without its closing TK_EOF, and the comparison with the expected list
  // fails.
  for (int guard = 0; guard < 1000; guard++) {
    int16_t token = kex_scan_token();
    tokens.push_back(token);
    if (token == TK_EOF) break;
  }
  return tokens;
}

// The expected list includes the closing TK_EOF. Tokens of a single character are written as that
// character, since their code is the character itself.
struct TokenCase {
  const char* source;
  std::vector<int> tokens;
};

TEST(ScannerTokens, SequencesOfTokens) {
  const std::vector<TokenCase> cases = {
      {"a<<=b", {TK_IDENT, TK_SHL_ASSIGN, TK_IDENT, TK_EOF}},
      {"a<<b", {TK_IDENT, TK_SHIFT_LEFT, TK_IDENT, TK_EOF}},
      {"a< <b", {TK_IDENT, '<', '<', TK_IDENT, TK_EOF}},
      {"x%=3", {TK_IDENT, TK_REM_ASSIGN, TK_NUMBER, TK_EOF}},
      {"a>>=b>>c>=d>e", {TK_IDENT, TK_SHR_ASSIGN, TK_IDENT, TK_SHIFT_RIGHT, TK_IDENT,
                         TK_GREATER_EQ, TK_IDENT, '>', TK_IDENT, TK_EOF}},
      {"<= == != ! = :: : ->", {TK_LESS_EQ, TK_EQUAL, TK_NOT_EQUAL, '!', '=', TK_SCOPE, ':',
                                TK_ARROW, TK_EOF}},
      {"&& &= & || |= | ++ += + -- -= -",
       {TK_LOGICAL_AND, TK_AND_ASSIGN, '&', TK_LOGICAL_OR, TK_OR_ASSIGN, '|', TK_INCREMENT,
        TK_ADD_ASSIGN, '+', TK_DECREMENT, TK_SUB_ASSIGN, '-', TK_EOF}},
      {"*= * /= / %= % ^= ^", {TK_MUL_ASSIGN, '*', TK_DIV_ASSIGN, '/', TK_REM_ASSIGN, '%',
                               TK_XOR_ASSIGN, '^', TK_EOF}},
      {"( ) { } [ ] ; , . ? ~ @", {'(', ')', '{', '}', '[', ']', ';', ',', '.', '?', '~', '@',
                                   TK_EOF}},
      {"class static if else while return for break continue do new nil",
       {TK_CLASS, TK_STATIC, TK_IF, TK_ELSE, TK_WHILE, TK_RETURN, TK_FOR, TK_BREAK,
        TK_CONTINUE, TK_DO, TK_NEW, TK_NIL, TK_EOF}},
      {"classy Class _x9 x_1", {TK_IDENT, TK_IDENT, TK_IDENT, TK_IDENT, TK_EOF}},
      {"12ab", {TK_NUMBER, TK_IDENT, TK_EOF}},
      {"a/*c*/b//d\ne", {TK_IDENT, TK_IDENT, TK_IDENT, TK_EOF}},
      {"a /* comment to the end", {TK_IDENT, TK_EOF}},
      {"/*/ still comment */x", {TK_IDENT, TK_EOF}},
      {"a // comment without newline", {TK_IDENT, TK_EOF}},
      {"\"s\" 'c'", {TK_STRING, TK_NUMBER, TK_EOF}},
      {"\"open string\nto the end", {TK_STRING, TK_EOF}},
      {" \t\v\f\r\n", {TK_EOF}},
      {"", {TK_EOF}},
  };
  for (const TokenCase& c : cases) {
    // Each case gets a new source, whose next starts at 0.
    TextSource source{c.source};
    EXPECT_EQ(scan_all(source), c.tokens) << "source: " << c.source;
  }
}

TEST(ScannerTokens, ZeroByteEndsTheLine) {
  // The rest of the line after a zero byte, its newline included, is never
  // delivered: the identifier runs on into the next line.
  TextSource source{std::string("a\0b\nc d", 7)};
  // The source is built with an explicit length of 7, as a plain literal would stop at the zero
  // byte. The first line is cut to "a" with no newline to end the identifier, so the scanner reads
  // on and joins the "c" of "c d" to it.
  kex_scan_begin(read_text, &source);
  EXPECT_EQ(kex_scan_token(), TK_IDENT);
  EXPECT_STREQ(kex_scanner.token_text, "ac");
  // Already 2 after the first token, because the second line had to be read to finish "ac".
  EXPECT_EQ(kex_scanner.line_number, 2);
  EXPECT_EQ(kex_scan_token(), TK_IDENT);
  EXPECT_STREQ(kex_scanner.token_text, "d");
  EXPECT_EQ(kex_scan_token(), TK_EOF);
}

// One literal that makes up the whole source, with the token, value and text it must give.
struct ValueCase {
  const char* source;
  int16_t token;
  // Sixteen bits wide, so larger numbers wrap modulo 65536 while the text keeps all digits: 40000
  // - 65536 = -25536 and 70000 - 65536 = 4464.
  int16_t value;
  const char* text;
};

TEST(ScannerTokens, NumbersAndCharacterLiterals) {
  const std::vector<ValueCase> cases = {
      {"0", TK_NUMBER, 0, "0"},
      {"32767", TK_NUMBER, 32767, "32767"},
      {"40000", TK_NUMBER, -25536, "40000"},
      {"65535", TK_NUMBER, -1, "65535"},
      {"65536", TK_NUMBER, 0, "65536"},
      {"70000", TK_NUMBER, 4464, "70000"},
      {"'A'", TK_NUMBER, 65, "A"},
      {"'\\n'", TK_NUMBER, 10, "\n"},
      {"'\\t'", TK_NUMBER, 9, "\t"},
      {"'\\''", TK_NUMBER, 39, "'"},
      {"'\\\\'", TK_NUMBER, 92, "\\"},
      {"'\\q'", TK_NUMBER, 'q', "q"},
      {"' '", TK_NUMBER, 32, " "},
  };
  for (const ValueCase& c : cases) {
    TextSource source{c.source};
    kex_scan_begin(read_text, &source);
    EXPECT_EQ(kex_scan_token(), c.token) << c.source;
    // Value and text belong to the latest token in the shared kex_scanner, so they are checked
    // before the next scan.
    EXPECT_EQ(kex_scanner.token_value, c.value) << c.source;
    EXPECT_STREQ(kex_scanner.token_text, c.text) << c.source;
    // Proves that the literal used up all of its source, closing quote included.
    EXPECT_EQ(kex_scan_token(), TK_EOF) << c.source;
  }
}

struct TextCase {
  const char* source;
  const char* text;
};

TEST(ScannerTokens, StringsFollowTheEscapeRule) {
  // A backslash before a character with no special meaning yields that character, so \x gives x.
  // An unclosed string also takes in the newline that the scanner puts after a last line without
  // one.
  const std::vector<TextCase> cases = {
      {"\"hello\"", "hello"},
      {"\"\"", ""},
      {"\"a\\nb\\tc\"", "a\nb\tc"},
      {"\"q\\\"q\"", "q\"q"},
      {"\"back\\\\slash\"", "back\\slash"},
      {"\"\\x\\'\"", "x'"},
      {"\"two\nlines\"", "two\nlines"},
      {"\"unclosed\nrest of file", "unclosed\nrest of file\n"},
      // The line's newline follows the backslash, so it stands for itself.
      {"\"ends in backslash\\", "ends in backslash\n"},
  };
  for (const TextCase& c : cases) {
    TextSource source{c.source};
    kex_scan_begin(read_text, &source);
    EXPECT_EQ(kex_scan_token(), TK_STRING) << c.source;
    EXPECT_STREQ(kex_scanner.token_text, c.text) << c.source;
    EXPECT_EQ(kex_scan_token(), TK_EOF) << c.source;
  }
}

TEST(ScannerTokens, IdentifierTextIsKeptAndKeywordsAreExact) {
  // Keywords match by case and over the whole word: "While" differs in case, and "whilex" is read
  // to its end before it is compared.
  TextSource source{"while While whilex"};
  kex_scan_begin(read_text, &source);
  EXPECT_EQ(kex_scan_token(), TK_WHILE);
  EXPECT_EQ(kex_scan_token(), TK_IDENT);
  EXPECT_STREQ(kex_scanner.token_text, "While");
  EXPECT_EQ(kex_scan_token(), TK_IDENT);
  EXPECT_STREQ(kex_scanner.token_text, "whilex");
}

TEST(ScannerTokens, OneTokenOfPushBack) {
  TextSource source{"a + b"};
  kex_scan_begin(read_text, &source);
  EXPECT_EQ(kex_scan_token(), TK_IDENT);
  int16_t plus = kex_scan_token();
  EXPECT_EQ(plus, '+');
  // The token pushed back comes out of the next scan, and the one after that goes on in the text
  // with b.
  kex_scan_push_back(plus);
  EXPECT_EQ(kex_scan_token(), '+');
  EXPECT_EQ(kex_scan_token(), TK_IDENT);
  // TK_EOF was not the token just read, which shows that the scanner returns the code it is
  // handed. The second TK_EOF below comes from the text itself.
  kex_scan_push_back(TK_EOF);
  EXPECT_EQ(kex_scan_token(), TK_EOF);
  EXPECT_EQ(kex_scan_token(), TK_EOF);
}

TEST(ScannerTokens, LineNumbersCountLastLineWithoutNewline) {
  TextSource source{"a\n\nb\nc"};
  kex_scan_begin(read_text, &source);
  // Starting a scan reads no line yet; the first token does.
  EXPECT_EQ(kex_scanner.line_number, 0);
  kex_scan_token();
  EXPECT_EQ(kex_scanner.line_number, 1);
  kex_scan_token();
  // The empty second line gives no token but is counted.
  EXPECT_EQ(kex_scanner.line_number, 3);
  kex_scan_token();
  EXPECT_EQ(kex_scanner.line_number, 4);
  // The source ends without a newline, and the scanner has added one to its line buffer.
  EXPECT_STREQ(kex_scanner.line_buffer, "c\n");
  EXPECT_EQ(kex_scan_token(), TK_EOF);
  // Reaching the end adds no further line to the count.
  EXPECT_EQ(kex_scanner.line_number, 4);
}

TEST(ScannerTokens, CarriageReturnLineEndsReadLikeNewlines) {
  TextSource source{"\"a\r\nb\" x\ry\r\n\r\nz\r"};
  kex_scan_begin(read_text, &source);
  EXPECT_EQ(kex_scan_token(), TK_STRING);
  // The pair \r\n inside the string has become a single newline.
  EXPECT_STREQ(kex_scanner.token_text, "a\nb");
  EXPECT_STREQ(kex_scanner.line_buffer, "b\" x\ry\n");  // a lone CR stays
  EXPECT_EQ(kex_scan_token(), TK_IDENT);
  // This is the y of "x\ry": a carriage return in mid-line separates tokens as a blank does.
  EXPECT_EQ(kex_scan_token(), TK_IDENT);
  EXPECT_EQ(kex_scan_token(), TK_IDENT);
  EXPECT_STREQ(kex_scanner.token_text, "z");
  EXPECT_EQ(kex_scanner.line_number, 4);
  // The last carriage return has no newline after it in the source, so it is kept and the added
  // newline follows it.
  EXPECT_STREQ(kex_scanner.line_buffer, "z\r\n");
  EXPECT_EQ(kex_scan_token(), TK_EOF);
}

TEST(ScannerTokens, HighBytesAreCharactersNotTheEnd) {
  // A 0xFF byte inside a line must not end the input: the text after it
  // still scans.
  TextSource source{std::string("a \xff b")};
  kex_scan_begin(read_text, &source);
  EXPECT_EQ(kex_scan_token(), TK_IDENT);
  // A byte that starts no other token is returned as its own code, here 255 and not -1.
  EXPECT_EQ(kex_scan_token(), 0xFF);
  EXPECT_EQ(kex_scan_token(), TK_IDENT);
  EXPECT_STREQ(kex_scanner.token_text, "b");
  EXPECT_EQ(kex_scan_token(), TK_EOF);
}

TEST(ScannerTokens, TokenNames) {
  const std::vector<std::pair<int, const char*>> cases = {
      {TK_EOF, "<eof>"},          {TK_STRING, "<string>"},  {TK_IDENT, "<identifier>"},
      {TK_NUMBER, "<number>"},    {TK_CLASS, "class"},      {TK_NIL, "nil"},
      {TK_LESS_EQ, "<="},         {TK_LOGICAL_OR, "||"},    {TK_OR_ASSIGN, "|="},
      {TK_SHR_ASSIGN, ">>="},     {TK_SCOPE, "::"},         {TK_ARROW, "->"},
      {'(', "("},                 {';', ";"},               {'|', "|"},
  };
  // The table keeps its codes as int, while the function takes the scanner's 16-bit token type.
  for (const auto& c : cases) EXPECT_STREQ(kex_scan_token_name((int16_t)c.first), c.second);
}

}  // namespace
