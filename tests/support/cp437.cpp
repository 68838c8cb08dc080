/*
 * Translates UTF-8 text to code page 437 in one pass, copying ASCII and looking up other
 * characters in a small table.
 */
#include "tests/support/cp437.h"

#include <cstdio>
#include <cstdlib>

namespace etest {

std::string cp437(const std::string &utf8) {
  static const struct {
    const char *utf8;
    char byte;
  } kDrawing[] = {{"\xE2\x94\x82", '\xB3'}, {"\xE2\x94\x94", '\xC0'}, {"\xE2\x94\x9C", '\xC3'},
                  {"\xE2\x94\x80", '\xC4'}, {"\xE2\x96\xA0", '\xFE'}};
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    if (static_cast<unsigned char>(utf8[i]) < 0x80) {
      out += utf8[i++];
      continue;
    }
    bool known = false;
    for (const auto &d : kDrawing) {
      // Every key in the table is three bytes long. For example E2 94 94 E2 94 80 gives C0 C4; a
      // sequence cut short by the end of the text matches no key.
      if (utf8.compare(i, 3, d.utf8) == 0) {
        out += d.byte;
        i += 3;
        known = true;
        break;
      }
    }
    if (!known) {
      std::fprintf(stderr, "cp437: no code page 437 byte for the text at %zu of \"%s\"\n", i, utf8.c_str());
      std::abort();
    }
  }
  return out;
}

}  // namespace etest
