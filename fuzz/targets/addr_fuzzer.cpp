// Addr parsing of arbitrary text: the text form of whatever was parsed
// reads back as the same address, and it is exactly zone:net/node with
// .point when the point is not 0.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "msglib/addr.h"

namespace {

std::string expectedText(const Addr &a) {
  char text[32];
  if (a.point)
    std::snprintf(text, sizeof text, "%u:%u/%u.%u", unsigned{a.zone}, unsigned{a.net}, unsigned{a.node},
                  unsigned{a.point});
  else
    std::snprintf(text, sizeof text, "%u:%u/%u", unsigned{a.zone}, unsigned{a.net}, unsigned{a.node});
  return text;
}

bool sameNumbers(const Addr &a, const Addr &b) {
  return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::string input = fuzz::textOf(data, size);
  Addr parsed;
  parsed.set(input.c_str());
  const char *text = parsed;
  FUZZ_CHECK(text != nullptr);
  FUZZ_CHECK(text == expectedText(parsed));

  Addr again;
  again.set(text);
  FUZZ_CHECK(sameNumbers(again, parsed));

  Addr copy(parsed);
  FUZZ_CHECK(copy.text == nullptr && sameNumbers(copy, parsed));
  copy = again;
  FUZZ_CHECK(copy.text == nullptr && sameNumbers(copy, again));
  // Parsing again into an Addr that holds a text releases the old one.
  parsed.set(input.c_str());
  FUZZ_CHECK(parsed.text == nullptr && sameNumbers(parsed, again));
  return 0;
}
