// StrTok on arbitrary text: the delimiters are the input up to its first
// NUL, the text what follows up to the next NUL. A token never holds a
// double quote, the tokens never hold more characters than the text, and
// the sequence ends, then stays ended. Str's trimming runs on the same
// text, as the configuration reader uses it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "lib/str.h"

namespace {

bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void tokenise(const std::string &delims, const std::string &text) {
  std::size_t characters = 0;
  std::size_t tokens = 0;
  for (char *token = StrTok(text.c_str(), delims.c_str()); token; token = StrTok(nullptr, delims.c_str())) {
    std::size_t length = std::strlen(token);
    FUZZ_CHECK(std::memchr(token, '"', length) == nullptr);
    characters += length;
    tokens++;
    FUZZ_CHECK(characters <= text.size() && tokens <= text.size() + 1);
  }
  FUZZ_CHECK(StrTok(nullptr, delims.c_str()) == nullptr);
}

void trim(const std::string &text) {
  Str line(text.c_str());
  line.clean();
  const char *cleaned = line;
  std::size_t length = std::strlen(cleaned);
  FUZZ_CHECK(length <= text.size());
  FUZZ_CHECK(std::strchr(cleaned, '\t') == nullptr);
  if (length > 0) FUZZ_CHECK(!isWhite(cleaned[0]) && !isWhite(cleaned[length - 1]));
  line.quotes();
  line += 3;
  line -= "\"";
  FUZZ_CHECK(std::strlen(line) <= length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::string delims = fuzz::textOf(data, size);
  std::size_t rest = delims.size() < size ? delims.size() + 1 : size;
  std::string text = fuzz::textOf(data + rest, size - rest);
  tokenise(delims, text);
  trim(text);
  return 0;
}
