#include "linkdb/path_lines.h"

#include <cstring>

#include "linkdb/harvest.h"

namespace {

const char kPathKludge[] = "\r\x01PATH:";
constexpr std::size_t kPathKludgeLength = sizeof kPathKludge - 1;
// One beyond the most a PATH text may hold: enough to tell too long.
constexpr std::size_t kKeptRest = kPathTextSize;

}  // namespace

PathLines::PathLines() { start(); }

void PathLines::start() {
  line_.assign(kPathKludge, kPathKludgeLength);
  matched_ = 0;
  inRest_ = false;
}

void PathLines::keep(const char *rest, std::size_t n) {
  std::size_t room = kPathKludgeLength + kKeptRest - line_.size();
  line_.append(rest, n < room ? n : room);
}

// A kludge counts only behind a CR, and the CR that ends a PATH line may
// begin the next kludge: a character that breaks a match is looked at
// again as a possible CR.
void PathLines::take(const char *piece, std::size_t n) {
  const char *at = piece;
  const char *end = piece + n;
  while (at < end) {
    std::size_t left = static_cast<std::size_t>(end - at);
    if (inRest_) {
      const char *cr = static_cast<const char *>(std::memchr(at, '\r', left));
      const char *restEnd = cr ? cr : end;
      keep(at, static_cast<std::size_t>(restEnd - at));
      at = restEnd;
      inRest_ = cr == nullptr;
    } else if (matched_ == 0) {
      const char *cr = static_cast<const char *>(std::memchr(at, '\r', left));
      if (!cr) return;
      at = cr + 1;
      matched_ = 1;
    } else if (*at == kPathKludge[matched_]) {
      at++;
      if (++matched_ == kPathKludgeLength) {
        matched_ = 0;
        inRest_ = true;
      }
    } else {
      matched_ = 0;
    }
  }
}
