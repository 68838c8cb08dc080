#include "linkdb/bundle.h"

#include <utility>

// A build without an archive library: every bundle fails, with one reason.
bool Bundle::supported() { return false; }

void Bundle::onFatal(FatalHandler) {}

struct Bundle::Reader {
  bool done = false;
};

Bundle::Bundle(platform::FileSystem &, std::string, const BundleLimits &) : reader_(new Reader) {}

Bundle::~Bundle() = default;

Bundle::Step Bundle::next(Member &member, std::size_t) {
  if (reader_->done) return Step::kEnd;
  reader_->done = true;
  member.reason = kNotSupported;
  return Step::kFailed;
}
