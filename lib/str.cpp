/*
 * Builds the owned text type on three helpers: a copier, a number reader and a number writer, with
 * a tokeniser beside them. Allocation goes through one function that reports failure as null, and
 * the callers here test for it, so a shortage shows as a null or unchanged text. No length is
 * kept, so operations measure the text up to its NUL each time. Edits that shorten work inside the
 * buffer; those that lengthen build a new one before freeing the old. The tokeniser keeps its
 * state in file-level variables without a lock, so one thread at a time may use it.
 */
#include "lib/str.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "lib/bytes.h"

namespace {

char *allocate(std::size_t bytes) { return new (std::nothrow) char[bytes]; }

}  // namespace

char *newStr(const char *s) {
  if (!s) return nullptr;
  std::size_t n = std::strlen(s) + 1;
  char *p = allocate(n);
  if (p) std::memcpy(p, s, n);
  return p;
}

char *newStr(int n) {
  if (n <= 0) return nullptr;
  char *p = allocate(static_cast<std::size_t>(n) + 1);
  if (p) *p = '\0';
  return p;
}

// Works on a copy of the position, so that a sign without a digit leaves at and value untouched.
bool readDecimal(const char *&at, const char *end, std::int32_t &value) {
  const char *p = at;
  while (p < end && isSpace(*p)) p++;
  bool negative = false;
  if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  if (p == end || *p < '0' || *p > '9') return false;
  // Unsigned, so that overflow wraps: "4294967297" gives 1. For "-1" the magnitude becomes
  // 0xFFFFFFFF, its complement is 0, and the result is -0 - 1 = -1.
  std::uint32_t magnitude = 0;
  for (; p < end && *p >= '0' && *p <= '9'; p++) magnitude = magnitude * 10u + static_cast<std::uint32_t>(*p - '0');
  if (negative) magnitude = 0u - magnitude;
  // Two's complement reading of 32 bits, spelt out so that it is defined.
  value = magnitude < 0x80000000u ? static_cast<std::int32_t>(magnitude) : -static_cast<std::int32_t>(~magnitude) - 1;
  at = p;
  return true;
}

std::string formatText(const char *fmt, std::va_list args) {
  std::va_list sized;
  // The measuring pass uses up its argument list, so it gets a copy and args stays fresh for the
  // printing pass.
  va_copy(sized, args);
  int length = std::vsnprintf(nullptr, 0, fmt, sized);
  va_end(sized);
  if (length <= 0) return std::string();
  // One byte more than the text, for the NUL that vsnprintf writes; pop_back then drops it.
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::vsnprintf(&text[0], text.size(), fmt, args);
  text.pop_back();
  return text;
}

int formatDecimal(char *out, std::int32_t value) {
  char digits[10];
  int count = 0;
  // Negated as unsigned, since -2147483648 has no positive int32_t. Its magnitude 2147483648 fills
  // all ten digits, and the sign makes eleven.
  std::uint32_t magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0);
  int length = 0;
  if (value < 0) out[length++] = '-';
  while (count > 0) out[length++] = digits[--count];
  return length;
}

// s must not be null, as its length is taken first.
int readDecimal(const char *s, const char **end) {
  const char *at = s;
  std::int32_t value = 0;
  if (!readDecimal(at, s + std::strlen(s), value)) value = 0;
  if (end) *end = at;
  return value;
}

Str::Str(const char *s) : text(newStr(s)) {}

Str::Str(unsigned n) : text(nullptr) {
  if (n == 0) return;
  text = allocate(n);
  if (text) *text = '\0';
}

Str::Str(const Str &other) : text(newStr(other.text)) {}

Str::~Str() {
  delete[] text;
  text = nullptr;
}

Str &Str::operator=(const char *s) {
  if (s == text) return *this;
  // Copied before the old buffer is freed, because s may point inside it. If the copy fails, the
  // text becomes null.
  char *copy = newStr(s);
  delete[] text;
  text = copy;
  return *this;
}

Str &Str::operator=(const Str &other) { return *this = other.text; }

Str &Str::operator+=(const char *s) {
  if (!text) {
    text = newStr(s);
    return *this;
  }
  if (!s || !*s) return *this;
  std::size_t a = std::strlen(text), b = std::strlen(s);
  char *joined = allocate(a + b + 1);
  if (!joined) return *this;
  std::memcpy(joined, text, a);
  // b + 1 takes the NUL along: "ab" and "cde" fill 2 + 4 = 6 bytes. The old buffer is freed only
  // afterwards, so s may lie in it.
  std::memcpy(joined + a, s, b + 1);
  delete[] text;
  text = joined;
  return *this;
}

Str &Str::operator+=(int n) {
  if (!text || n <= 0) return *this;
  std::size_t len = std::strlen(text);
  // "abcdef" cut by 2 moves 6 - 2 + 1 = 5 bytes, NUL included, and leaves "cdef".
  std::size_t cut = static_cast<std::size_t>(n);
  if (cut >= len)
    *text = '\0';
  else
    std::memmove(text, text + cut, len - cut + 1);
  return *this;
}

Str &Str::operator-=(const char *s) {
  if (!text || !s || !*s) return *this;
  char *at = std::strstr(text, s);
  if (at) {
    std::size_t n = std::strlen(s);
    std::memmove(at, at + n, std::strlen(at + n) + 1);
  }
  return *this;
}

Str &Str::operator--() {
  if (!text) return *this;
  std::size_t skip = 0;
  while (isSpace(text[skip])) skip++;
  if (skip) std::memmove(text, text + skip, std::strlen(text + skip) + 1);
  return *this;
}

Str &Str::operator--(int) {
  if (!text) return *this;
  std::size_t len = std::strlen(text);
  while (len > 0 && isSpace(text[len - 1])) text[--len] = '\0';
  return *this;
}

Str &Str::clean() {
  (*this)--;
  --*this;
  if (text)
    for (char *p = text; *p; p++)
      if (*p == '\t') *p = ' ';
  return *this;
}

Str &Str::quotes() {
  if (!text) return *this;
  std::size_t len = std::strlen(text);
  // The length test keeps a lone quote from counting as both the opening and the closing one.
  if (len >= 2 && text[0] == '"' && text[len - 1] == '"') {
    text[len - 1] = '\0';
    *this += 1;
  }
  return *this;
}

int Str::operator==(const char *s) const {
  // Null equals only null, never the empty text.
  if (!text || !s) return !text && !s;
  return std::strcmp(text, s) == 0;
}

char Str::lastChar() const {
  if (!text || !*text) return '\0';
  return text[std::strlen(text) - 1];
}

int Str::lastCharIn(const char *set) const {
  if (!set || !*set) return 0;
  char c = lastChar();
  // strchr also finds a set's terminating NUL, so an empty text must be ruled out first.
  return c != '\0' && std::strchr(set, c) != nullptr;
}

void Str::setsize(int n) {
  delete[] text;
  text = nullptr;
  if (n <= 0) return;
  text = allocate(static_cast<std::size_t>(n));
  if (text) *text = '\0';
}

Str operator+(const Str &a, const char *b) {
  Str out(a);
  out += b;
  return out;
}

Str operator+(const Str &a, const Str &b) { return a + static_cast<const char *>(b); }

Str &operator<<(Str &s, const unsigned char *p) {
  if (!p) return s = static_cast<const char *>(nullptr);
  // p may point into the old buffer, so the characters are saved first.
  unsigned char chars[256];
  // At most 255, so it fits chars.
  std::size_t len = p[0];
  std::memcpy(chars, p + 1, len);
  s.setsize(static_cast<int>(len) + 1);
  char *t = s;
  if (t) {
    std::memcpy(t, chars, len);
    t[len] = '\0';
  }
  return s;
}

std::FILE *operator<<(std::FILE *f, const Str &s) {
  const char *t = s;
  std::size_t len = t ? std::strlen(t) : 0;
  // The length field has two bytes, so a longer text is stored cut to 65535 characters.
  if (len > 0xFFFF) len = 0xFFFF;
  unsigned char head[2];
  put16(head, static_cast<std::uint16_t>(len));
  std::fwrite(head, 1, 2, f);
  if (len) std::fwrite(t, 1, len, f);
  return f;
}

std::FILE *operator>>(std::FILE *f, Str &s) {
  s = static_cast<const char *>(nullptr);
  unsigned char head[2];
  if (std::fread(head, 1, 2, f) != 2) return f;
  std::size_t len = get16(head);
  s.setsize(static_cast<int>(len) + 1);
  char *t = s;
  if (!t) {
    // Without a buffer the characters are still skipped, so that the next read starts after this
    // text.
    std::fseek(f, static_cast<long>(len), SEEK_CUR);
    return f;
  }
  std::size_t got = std::fread(t, 1, len, f);
  t[got] = '\0';
  return f;
}

// StrTok keeps one token sequence for the whole program.
namespace {

enum class TokState { normal, inQuotes, finished };

// Owns the copy being cut; tokScan and the tokens handed out point into it.
char *tokCopy = nullptr;
char *tokScan = nullptr;
TokState tokState = TokState::finished;

// Frees the copy, so the tokens of the sequence end with the call that returns null.
char *finishTokens() {
  delete[] tokCopy;
  tokCopy = nullptr;
  tokScan = nullptr;
  tokState = TokState::finished;
  return nullptr;
}

// Advances p to the next double quote or the end of the text.
char *toQuote(char *p) {
  while (*p && *p != '"') p++;
  return p;
}

}  // namespace

// Writes NULs into its own copy and returns pointers there. With a blank as delimiter, a"b c"d
// gives a, then b c, then d.
char *StrTok(const char *s, const char *delims) {
  char *start;
  if (s) {
    // s may be a token of the sequence in progress: copy before freeing.
    char *copy = newStr(s);
    delete[] tokCopy;
    tokCopy = copy;
    if (!tokCopy) return finishTokens();
    start = tokCopy;
    tokState = TokState::normal;
  } else {
    start = tokScan;
  }
  if (tokState == TokState::finished || !start) return finishTokens();
  if (!delims) delims = "";

  if (tokState == TokState::inQuotes) {
    char *end = toQuote(start);
    if (*end) {
      tokState = TokState::normal;
      *end++ = '\0';
    } else {
      // A quote that is never closed takes the rest of the text as its token.
      tokState = TokState::finished;
    }
    tokScan = end;
    return start;
  }

  while (*start && std::strchr(delims, *start)) start++;
  if (!*start) return finishTokens();

  char *scan = start;
  if (*scan == '"') {
    start = ++scan;
    scan = toQuote(scan);
    if (*scan)
      *scan++ = '\0';
    else
      tokState = TokState::finished;
    tokScan = scan;
    return start;
  }
  while (*scan && *scan != '"' && !std::strchr(delims, *scan)) scan++;
  if (!*scan) {
    tokState = TokState::finished;
  } else {
    // The quote ends this token and opens the next. It is overwritten below, so the state has to
    // remember it.
    if (*scan == '"') tokState = TokState::inQuotes;
    *scan++ = '\0';
  }
  tokScan = scan;
  return start;
}
