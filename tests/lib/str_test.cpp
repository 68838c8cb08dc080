/*
 * Checks the Str class through its operators, its free helpers newStr and formatDecimal, and the
 * form in which a Str is written to and read from a stdio stream. A Str may hold no text at all,
 * which is distinct from holding empty text, so both overloads of text() map to an optional and
 * the comparisons keep the two apart. Most tests walk a table of inputs and expected results; the
 * rest follow one object through a chain of calls or compare buffer addresses. The stream tests
 * write to a scratch file, rewind it and read back, so the file position is state that their
 * helpers and steps share.
 */
#include "lib/str.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using Text = std::optional<std::string>;

// The text of s, or nullopt for the null state.
Text text(const Str &s) {
  // The pointer is tested before a std::string is made of it, because constructing one from null
  // is undefined.
  const char *p = s;
  return p ? Text(p) : std::nullopt;
}

// Expected values pass through the same mapping: a nullptr in a table becomes nullopt and ""
// becomes an empty string, so a mix-up of the two states fails the comparison.
Text text(const char *p) { return p ? Text(p) : std::nullopt; }

// One row of the table: op runs on a Str built from in, and out is the text that must be left in
// that object.
struct InPlaceCase {
  const char *what;
  std::function<Str &(Str &)> op;
  const char *in;   // null: the null state
  const char *out;  // null: the null state
};

// Each operation works on the object itself and returns it for chaining.
TEST(StrTest, InPlaceOperations) {
  // Several rows pass the object part of its own buffer. For s = !s + 1 on "abc" the source is the
  // second byte of the text being replaced, so the assignment has to read it before it is
  // overwritten or freed; the result is "bc". The counts given to += may be zero, negative or
  // beyond the end: -2 changes nothing and 10 on "abc" leaves empty text, not the null state.
  const InPlaceCase cases[] = {
      {"clean trims both ends", [](Str &s) -> Str & { return s.clean(); }, "  \tword\t \r\n", "word"},
      {"clean of whitespace only", [](Str &s) -> Str & { return s.clean(); }, " \t\r\n ", ""},
      {"clean turns inner TAB into blank", [](Str &s) -> Str & { return s.clean(); }, "a\tb  c\"d", "a b  c\"d"},
      {"clean of null", [](Str &s) -> Str & { return s.clean(); }, nullptr, nullptr},
      {"clean of empty", [](Str &s) -> Str & { return s.clean(); }, "", ""},
      {"prefix -- trims start only", [](Str &s) -> Str & { return --s; }, " \t\r\nx y \t", "x y \t"},
      {"prefix -- of whitespace only", [](Str &s) -> Str & { return --s; }, "   ", ""},
      {"prefix -- without whitespace", [](Str &s) -> Str & { return --s; }, "xy", "xy"},
      {"prefix -- of null", [](Str &s) -> Str & { return --s; }, nullptr, nullptr},
      {"postfix -- trims end only", [](Str &s) -> Str & { return s--; }, " \tx y\t \r\n", " \tx y"},
      {"postfix -- of whitespace only", [](Str &s) -> Str & { return s--; }, "\r\n", ""},
      {"postfix -- of empty", [](Str &s) -> Str & { return s--; }, "", ""},
      {"postfix -- of null", [](Str &s) -> Str & { return s--; }, nullptr, nullptr},
      {"+= 1", [](Str &s) -> Str & { return s += 1; }, "abc", "bc"},
      {"+= length", [](Str &s) -> Str & { return s += 3; }, "abc", ""},
      {"+= beyond length", [](Str &s) -> Str & { return s += 10; }, "abc", ""},
      {"+= 0", [](Str &s) -> Str & { return s += 0; }, "abc", "abc"},
      {"+= negative", [](Str &s) -> Str & { return s += -2; }, "abc", "abc"},
      {"+= count on null", [](Str &s) -> Str & { return s += 2; }, nullptr, nullptr},
      {"+= text", [](Str &s) -> Str & { return s += "cd"; }, "ab", "abcd"},
      {"+= text on empty", [](Str &s) -> Str & { return s += "x"; }, "", "x"},
      {"+= text on null", [](Str &s) -> Str & { return s += "ab"; }, nullptr, "ab"},
      {"+= empty text", [](Str &s) -> Str & { return s += ""; }, "ab", "ab"},
      {"+= null text", [](Str &s) -> Str & { return s += static_cast<const char *>(nullptr); }, "ab", "ab"},
      {"+= null text on null", [](Str &s) -> Str & { return s += static_cast<const char *>(nullptr); }, nullptr,
       nullptr},
      {"-= first occurrence only", [](Str &s) -> Str & { return s -= "bc"; }, "abcabc", "aabc"},
      {"-= whole text", [](Str &s) -> Str & { return s -= "abc"; }, "abc", ""},
      {"-= at the end", [](Str &s) -> Str & { return s -= "c"; }, "abc", "ab"},
      {"-= no occurrence", [](Str &s) -> Str & { return s -= "x"; }, "abc", "abc"},
      {"-= longer than text", [](Str &s) -> Str & { return s -= "abcd"; }, "abc", "abc"},
      {"-= is case-sensitive", [](Str &s) -> Str & { return s -= "B"; }, "abc", "abc"},
      {"-= empty", [](Str &s) -> Str & { return s -= ""; }, "abc", "abc"},
      {"-= null", [](Str &s) -> Str & { return s -= nullptr; }, "abc", "abc"},
      {"-= on null", [](Str &s) -> Str & { return s -= "a"; }, nullptr, nullptr},
      {"quotes removes enclosing pair", [](Str &s) -> Str & { return s.quotes(); }, "\"a b\"", "a b"},
      {"quotes removes one pair only", [](Str &s) -> Str & { return s.quotes(); }, "\"\"x\"\"", "\"x\""},
      {"quotes of two quotes", [](Str &s) -> Str & { return s.quotes(); }, "\"\"", ""},
      {"quotes of a single quote", [](Str &s) -> Str & { return s.quotes(); }, "\"", "\""},
      {"quotes at start only", [](Str &s) -> Str & { return s.quotes(); }, "\"abc", "\"abc"},
      {"quotes at end only", [](Str &s) -> Str & { return s.quotes(); }, "abc\"", "abc\""},
      {"quotes of null", [](Str &s) -> Str & { return s.quotes(); }, nullptr, nullptr},
      {"assign from own buffer", [](Str &s) -> Str & { return s = !s; }, "abc", "abc"},
      {"assign from inside own buffer", [](Str &s) -> Str & { return s = !s + 1; }, "abc", "bc"},
      {"assign null", [](Str &s) -> Str & { return s = static_cast<const char *>(nullptr); }, "abc", nullptr},
      {"assign null Str", [](Str &s) -> Str & { return s = Str(); }, "abc", nullptr},
      {"assign null Str to null", [](Str &s) -> Str & { return s = Str(); }, nullptr, nullptr},
      {"assign itself", [](Str &s) -> Str & { return s = s; }, "abc", "abc"},
      {"assign empty Str", [](Str &s) -> Str & { return s = Str(""); }, nullptr, ""},
  };
  for (const InPlaceCase &c : cases) {
    Str s(c.in);
    // Kept as a reference, so that the address check below sees the object the operator returned;
    // a copy would have an address of its own and the check would always fail.
    Str &result = c.op(s);
    EXPECT_EQ(&result, &s) << c.what;
    EXPECT_EQ(text(s), text(c.out)) << c.what;
  }
}

// += 6 drops "Shift" and one blank and leaves "  5"; the prefix -- then takes the two blanks that
// remain, so the number of blanks after the keyword does not matter.
TEST(StrTest, ShiftKeywordThenTrimLeavesTheNumber) {
  Str line("Shift   5");
  line += 6;
  --line;
  EXPECT_EQ(text(line), Text("5"));
}

// The text goes from "a bc" after clean to "a c" after the removal and " c" after += 1. The
// address must stay the same throughout, so these operations move the characters within the buffer
// and neither reallocate nor advance the pointer.
TEST(StrTest, RemovingAndTrimmingWorkInTheSameBuffer) {
  Str s("  a\tbc  ");
  // Taken before the first operation, since this is the address the last result is compared with.
  char *before = s;
  s.clean();
  s -= "b";
  s += 1;
  EXPECT_EQ(static_cast<char *>(s), before);
  EXPECT_EQ(text(s), Text(" c"));
}

// The null state equals null but not empty text, in either order. Bytes above 0x7F are compared
// exactly: 0xE9 and 0xC9 differ in a single bit and must not count as the same letter. The result
// is compared as a number, so equality has to give 1 and not just some nonzero value.
TEST(StrTest, Equality) {
  struct Case {
    const char *a, *b;
    int equal;
  };
  const Case cases[] = {
      {nullptr, nullptr, 1}, {nullptr, "", 0},   {"", nullptr, 0},   {"", "", 1},           {"abc", "abc", 1},
      {"abc", "ABC", 0},     {"abc", "abcd", 0}, {"abcd", "abc", 0}, {"a\xE9", "a\xE9", 1}, {"a\xE9", "a\xC9", 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Str(c.a) == c.b, c.equal) << text(c.a).value_or("(null)") << " == " << text(c.b).value_or("(null)");
}

// Null and empty text both give '\0' as their last character. The row {"", "x"} then expects 0
// from lastCharIn: a plain strchr for '\0' would find the terminator of the set and report a
// match. A null set matches nothing.
TEST(StrTest, LastCharAndLastCharIn) {
  struct Case {
    const char *s, *set;
    char last;
    int in;
  };
  const Case cases[] = {
      {"C:\\FIDO\\", "\\/", '\\', 1}, {"D:/MAIL/", "\\/", '/', 1}, {"C:\\FIDO", "\\/", 'O', 0}, {"x", "", 'x', 0},
      {"x", nullptr, 'x', 0},         {"", "x", '\0', 0},          {nullptr, "x", '\0', 0},     {"", "", '\0', 0},
  };
  for (const Case &c : cases) {
    Str s(c.s);
    EXPECT_EQ(s.lastChar(), c.last) << text(c.s).value_or("(null)");
    EXPECT_EQ(s.lastCharIn(c.set), c.in) << text(c.s).value_or("(null)");
  }
}

// On a Str the ! operator is an accessor and not a test: it gives the same pointer as the
// conversion to char *, so a write through either one changes the text.
TEST(StrTest, RawAccessorsGiveTheBufferItself) {
  Str s("abc");
  char *raw = s;
  EXPECT_EQ(!s, raw);
  raw[1] = 'X';
  EXPECT_EQ(text(s), Text("aXc"));
  Str none;
  EXPECT_EQ(!none, nullptr);
  EXPECT_EQ(static_cast<char *>(none), nullptr);
}

TEST(StrTest, CopiesNeverShareABuffer) {
  Str a("abc");
  Str b(a);
  // Different addresses alone would not show that the text is separate, so the test also writes
  // through b and looks at a.
  EXPECT_NE(!a, !b);
  (!b)[0] = 'X';
  EXPECT_EQ(text(a), Text("abc"));
  // Assignment is checked apart from the copy constructor, here onto an object in the null state.
  Str c;
  c = a;
  EXPECT_NE(!c, !a);
  EXPECT_EQ(text(c), Text("abc"));
  Str none;
  Str noneCopy(none);
  EXPECT_EQ(!noneCopy, nullptr);
}

// The size counts the terminator: 8 bytes hold seven characters. This differs from newStr, where a
// count of 3 leaves room for three characters and the terminator as well.
TEST(StrTest, SizedConstructorAndSetsizeGiveEmptyTextOfThatManyBytes) {
  EXPECT_EQ(!Str(0u), nullptr);
  Str sized(8u);
  ASSERT_NE(!sized, nullptr);
  EXPECT_EQ(text(sized), Text(""));
  std::memcpy(!sized, "1234567", 8);  // all 8 bytes are usable
  EXPECT_EQ(text(sized), Text("1234567"));

  Str s("old text");
  // Setting a size discards the old text even where part of it would fit; the buffer starts out as
  // empty text.
  s.setsize(4);
  ASSERT_NE(!s, nullptr);
  EXPECT_EQ(text(s), Text(""));
  std::memcpy(!s, "abc", 4);
  EXPECT_EQ(text(s), Text("abc"));
  // Zero and negative sizes lead to the null state, so a caller must expect a null buffer after
  // them.
  s.setsize(0);
  EXPECT_EQ(!s, nullptr);
  Str t("x");
  t.setsize(-5);
  EXPECT_EQ(!t, nullptr);
}

TEST(StrTest, NewStr) {
  // The cast makes the argument a text pointer; a bare nullptr would not say which overload is
  // meant.
  EXPECT_EQ(newStr(static_cast<const char *>(nullptr)), nullptr);
  EXPECT_EQ(newStr(0), nullptr);
  const char source[] = "abc";
  char *copy = newStr(source);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, source);
  EXPECT_STREQ(copy, "abc");
  // The caller owns what newStr returns and releases it with delete[], whether it was made from a
  // text or from a count.
  delete[] copy;
  char *room = newStr(3);
  ASSERT_NE(room, nullptr);
  EXPECT_STREQ(room, "");
  std::memcpy(room, "xyz", 4);  // n characters and the terminator
  EXPECT_STREQ(room, "xyz");
  delete[] room;
}

// A null operand counts as empty on either side, but null plus null stays null. The operands are
// looked at again at the end because + must not append to its left side as += does.
TEST(StrTest, ConcatenationMakesNewStrings) {
  Str a("ab");
  Str b("cd");
  EXPECT_EQ(text(a + "x"), Text("abx"));
  EXPECT_EQ(text(a + b), Text("abcd"));
  EXPECT_EQ(text(a + Str()), Text("ab"));
  EXPECT_EQ(text(Str() + "x"), Text("x"));
  EXPECT_EQ(text(Str() + Str()), std::nullopt);
  EXPECT_EQ(text(a), Text("ab"));
  EXPECT_EQ(text(b), Text("cd"));
}

// The length-prefixed << takes unsigned bytes, so that a first byte of 0xFF means 255 and not a
// negative number.
const unsigned char *bytes(const char *s) { return reinterpret_cast<const unsigned char *>(s); }

// The first byte says how many characters follow: 5 takes "hello" and leaves " world" alone. A
// length of 0 gives empty text, while a null pointer gives the null state.
TEST(StrTest, AssignFromLengthPrefixedText) {
  Str s("old");
  s << bytes("\x05hello world");
  EXPECT_EQ(text(s), Text("hello"));
  s << bytes("\x00ignored");
  EXPECT_EQ(text(s), Text(""));
  s << nullptr;
  EXPECT_EQ(text(s), std::nullopt);

  // 255 is the greatest length one byte can hold; "tail" stands behind it to show that copying
  // stops at the length and not at the terminator.
  std::string longest(1, '\xFF');
  longest += std::string(255, 'z') + "tail";
  s << bytes(longest.c_str());
  EXPECT_EQ(text(s), Text(std::string(255, 'z')));
}

TEST(StrTest, AssignFromLengthPrefixedTextInOwnBuffer) {
  // The literal is split because a to f are hex digits: written as one piece, "\x03abcdef" would
  // be read as a single overlong escape.
  Str s(
      "\x03"
      "abcdef");
  // The source is the buffer that is being replaced, with the text starting one byte into it, so
  // the length and the characters must be taken before the old content is lost.
  s << bytes(!s);
  EXPECT_EQ(text(s), Text("abc"));
}

// A temporary binary stream holding exactly the given bytes.
std::FILE *streamOf(const std::string &bytes) {
  // The caller closes the stream. It is rewound after writing so that the first read starts at the
  // first byte.
  std::FILE *f = etest::scratchFile();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  return f;
}

// Works from any position, but leaves the stream at its end: a caller that wants to read on must
// rewind first.
std::string contentOf(std::FILE *f) {
  std::rewind(f);
  std::string out;
  // An int and not a char, so that a stored byte 0xFF is not taken for EOF.
  int c;
  while ((c = std::fgetc(f)) != EOF) out += static_cast<char>(c);
  return out;
}

TEST(StrTest, StoredFormBytes) {
  // The stored form is a length of two bytes, low byte first, and then the characters without a
  // terminator. 300 is 0x012C and is stored as 2C 01. The expected strings are built with explicit
  // counts because they contain zero bytes, at which a plain literal would end.
  struct Case {
    const char *what;
    Str s;
    std::string stored;
  };
  std::string longText(300, 'q');
  const Case cases[] = {
      {"text", Str("abc"),
       std::string("\x03\x00"
                   "abc",
                   5)},
      {"empty", Str(""), std::string("\x00\x00", 2)},
      {"null", Str(), std::string("\x00\x00", 2)},
      {"length above 255", Str(longText.c_str()), std::string("\x2C\x01", 2) + longText},
  };
  for (const Case &c : cases) {
    std::FILE *f = etest::scratchFile();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f << c.s, f) << c.what;
    EXPECT_EQ(contentOf(f), c.stored) << c.what;
    std::fclose(f);
  }
}

TEST(StrTest, StoredFormRoundTripKeepsSequence) {
  std::FILE *f = etest::scratchFile();
  ASSERT_NE(f, nullptr);
  // The null state and empty text are stored alike, so a null written here comes back as empty
  // text.
  f << Str("first") << Str() << Str("") << Str("a b\tc\xFE");
  std::rewind(f);
  // a and b start with a text of their own, so that a read which fails to replace it is noticed.
  Str a("x"), b("x"), c, d;
  EXPECT_EQ(f >> a >> b >> c >> d, f);
  EXPECT_EQ(text(a), Text("first"));
  EXPECT_EQ(text(b), Text(""));
  EXPECT_EQ(text(c), Text(""));
  EXPECT_EQ(text(d), Text("a b\tc\xFE"));
  // The end of the stream comes right here, which shows that the four reads consumed exactly what
  // the four writes stored.
  EXPECT_EQ(std::fgetc(f), EOF);
  std::fclose(f);
}

// The length field cannot say more, so a longer text is stored cut and the
// stream stays readable.
TEST(StrTest, StoredFormCutsTextsBeyondSixtyFiveThousandCharacters) {
  std::string huge(70000, 'h');
  std::FILE *f = etest::scratchFile();
  ASSERT_NE(f, nullptr);
  f << Str(huge.c_str()) << Str("next");
  std::string stored = contentOf(f);
  // The two lengths take 2 bytes each, the cut text 65535 and "next" 4. If the stored length and
  // the number of characters written disagreed, the second text would be read from the wrong
  // place.
  ASSERT_EQ(stored.size(), 2u + 65535u + 2u + 4u);
  EXPECT_EQ(stored.substr(0, 2), "\xFF\xFF");
  std::rewind(f);
  Str a, b;
  f >> a >> b;
  EXPECT_EQ(text(a), Text(std::string(65535, 'h')));
  EXPECT_EQ(text(b), Text("next"));
  std::fclose(f);
}

// Without both length bytes the result is the null state. Once the length is known, whatever text
// follows is kept, so a length of 5 with two characters gives "ab" and one with none gives empty
// text.
TEST(StrTest, ReadingAShortStream) {
  struct Case {
    const char *what;
    std::string bytes;
    Text result;
  };
  const Case cases[] = {
      {"no length", "", std::nullopt},
      {"half a length", "\x05", std::nullopt},
      {"text cut short",
       std::string("\x05\x00"
                   "ab",
                   4),
       Text("ab")},
      {"no text after length", std::string("\x05\x00", 2), Text("")},
  };
  for (const Case &c : cases) {
    std::FILE *f = streamOf(c.bytes);
    ASSERT_NE(f, nullptr);
    // Starts with a text, so that an early return which leaves the object untouched would show.
    Str s("previous");
    f >> s;
    EXPECT_EQ(text(s), c.result) << c.what;
    std::fclose(f);
  }
}

}  // namespace

namespace {

// Every width of number, both signs and both ends of the range, as "%d"
// prints them.
TEST(FormatDecimalTest, WritesWhatPrintfWrites) {
  // The least value is written as a subtraction because 2147483648 does not fit an int, so its
  // negation would not be an int constant.
  const std::int32_t values[] = {0, 7, -7, 10, -10, 99999, 100000, -32768, 32767, 2147483647, -2147483647 - 1};
  for (std::int32_t v : values) {
    // The longest result, "-2147483648", has 11 characters and fits with room to spare.
    char printed[16], formatted[16] = {};
    std::snprintf(printed, sizeof printed, "%d", static_cast<int>(v));
    int length = formatDecimal(formatted, v);
    // The string is built from the returned length, so a wrong count fails even where the digits
    // are right.
    EXPECT_EQ(std::string(formatted, static_cast<std::size_t>(length)), printed);
  }
}

}  // namespace
