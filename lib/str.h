// Str: an owned, NUL-terminated byte string; newStr, the heap-copy
// function behind it; StrTok, a tokeniser that understands double quotes.
#ifndef ETRAIL_LIB_STR_H
#define ETRAIL_LIB_STR_H

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

// A new heap copy of s (delete[] it); null for a null s or when memory is
// exhausted.
char *newStr(const char *s);
// A new heap buffer of n + 1 bytes holding the empty text; null for n of
// 0 or less, or when memory is exhausted.
char *newStr(int n);

// Cuts a text into tokens at any of delims; a part in double quotes is one
// token without its quotes. Pass the text on the first call and null to
// continue it; returns null when the text is used up. One sequence at a
// time: tokens stay valid until the next call that passes a text.
char *StrTok(const char *s, const char *delims);

// White space as C's isspace sees it in any locale: blank, TAB, LF, VT,
// FF, CR.
inline bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Reads a decimal number as "%d" does: white space (blank, TAB, CR, LF,
// VT, FF) skipped, one optional sign, then digits. Too many digits wrap
// around modulo 2^32, as a 32-bit accumulator would, instead of being
// undefined. *end (when end is set) is left after the last digit, or at s
// when there is no digit; the result is then 0.
int readDecimal(const char *s, const char **end);

// The text that vprintf would print for fmt and args, whole however long.
std::string formatText(const char *fmt, std::va_list args);

// Writes value as "%d" prints it into out, which has room for 11
// characters (no NUL is written); returns how many it wrote. For writers
// that format many numbers.
int formatDecimal(char *out, std::int32_t value);

// The same over the text [at, end), which need not end in a NUL: on
// success stores the number, leaves at after the digits and returns true;
// without a digit returns false and changes nothing.
bool readDecimal(const char *&at, const char *end, std::int32_t &value);

// Whitespace for Str means blank, TAB, CR and LF.
//
// A Str holds one heap buffer or is null, which differs from the empty
// text. No length is stored; every operation that lengthens the text
// allocates exactly the size it needs. A failed allocation never throws:
// it leaves the old text (appending) or the null state (constructing).
class Str {
 public:
  Str(const char *s = nullptr);
  // A buffer of n bytes (not n + 1) holding the empty text; 0 is null.
  explicit Str(unsigned n);
  Str(const Str &other);
  ~Str();

  Str &operator=(const char *s);
  Str &operator=(const Str &other);
  // Appends s; a null s appends nothing.
  Str &operator+=(const char *s);
  // Removes the first n characters in place.
  Str &operator+=(int n);
  // Removes the first occurrence of s in place.
  Str &operator-=(const char *s);
  // Prefix: removes leading white space (isSpace). Postfix: removes
  // trailing white space and returns the string itself.
  Str &operator--();
  Str &operator--(int);
  // Trailing, then leading whitespace removed; inner TABs become blanks.
  Str &clean();
  // Removes one pair of enclosing double quotes.
  Str &quotes();

  int operator==(const char *s) const;
  char lastChar() const;
  int lastCharIn(const char *set) const;
  // Frees the text; n > 0 gives a buffer of n bytes holding the empty text.
  void setsize(int n);

  operator char *() const { return text; }
  char *operator!() const { return text; }

 protected:
  char *text;
};

Str operator+(const Str &a, const char *b);
Str operator+(const Str &a, const Str &b);
// Assigns from a length-prefixed text: first byte the length, then the
// characters.
Str &operator<<(Str &s, const unsigned char *p);
// Stored form: 2-byte little-endian length, then the characters. Null and
// empty are both stored as length 0 and read back as the empty text.
std::FILE *operator<<(std::FILE *f, const Str &s);
// A stream that ends before the length leaves the null state; one that
// ends inside the characters leaves the characters that were read.
std::FILE *operator>>(std::FILE *f, Str &s);

#endif
