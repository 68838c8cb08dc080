// msg2base on arbitrary base files. The input holds up to seven parts
// between separators: the arguments (board, message attribute, network
// attribute: one byte each), the message file, then msginfo.bbs,
// msgidx.bbs, msgtoidx.bbs, msghdr.bbs and msgtxt.bbs; a base file whose
// part is missing does not exist. A call that fails leaves every file as
// it was; one that succeeds only appends, and moves the counters by one.
// It succeeds only on a base that is whole and agrees with msginfo.bbs,
// and leaves one that is whole and agrees again: every file whole records
// or blocks, one index, addressee and header record per message, the
// messages that are not deleted counted in total and per board, the
// last header describing the last index record, and every header's text
// one block or more inside msgtxt.bbs, every block of which is some
// header's.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "msglib/hudson.h"

namespace {

const char *const kBaseFiles[] = {"base/msginfo.bbs", "base/msgidx.bbs", "base/msgtoidx.bbs", "base/msghdr.bbs",
                                  "base/msgtxt.bbs"};
enum { kInfo, kIdx, kToIdx, kHdr, kTxt, kBaseFileCount };
constexpr std::size_t kInfoSize = 406;

unsigned word(const std::string &s, std::size_t at) {
  return static_cast<unsigned char>(s[at]) | static_cast<unsigned>(static_cast<unsigned char>(s[at + 1])) << 8;
}

struct Files {
  std::string message;
  std::vector<std::string> base;
  std::vector<bool> present;
};

Files readAll() {
  Files files;
  files.message = fuzz::readBytes("1.msg");
  for (const char *name : kBaseFiles) {
    files.present.push_back(fuzz::exists(name));
    files.base.push_back(fuzz::readBytes(name));
  }
  return files;
}

bool startsWith(const std::string &s, const std::string &prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// The base is whole and agrees with its msginfo.bbs.
bool sound(const Files &files) {
  for (bool present : files.present)
    if (!present) return false;
  const std::string &info = files.base[kInfo], &idx = files.base[kIdx], &hdr = files.base[kHdr];
  const std::string &toidx = files.base[kToIdx], &txt = files.base[kTxt];
  if (info.size() != kInfoSize || idx.size() % 3 || toidx.size() % 36 || hdr.size() % 187 || txt.size() % 256)
    return false;
  std::size_t records = idx.size() / 3;
  if (toidx.size() / 36 != records || hdr.size() / 187 != records) return false;
  std::vector<unsigned> boards(201, 0);
  unsigned live = 0, highest = 0;
  for (std::size_t i = 0; i < records; i++) {
    unsigned number = word(idx, 3 * i), board = static_cast<unsigned char>(idx[3 * i + 2]);
    if (number == 0xFFFF) continue;
    if (board < 1 || board > 200) return false;
    boards[board]++;
    live++;
    if (number > highest) highest = number;
  }
  if (live != word(info, 4) || highest > word(info, 2)) return false;
  for (unsigned b = 1; b <= 200; b++)
    if (boards[b] != word(info, 6 + 2 * (b - 1))) return false;
  const std::size_t blocks = txt.size() / 256;
  if (records == 0) return blocks == 0;
  std::size_t last = hdr.size() - 187;
  unsigned lastIndexed = word(idx, idx.size() - 3);
  if (lastIndexed != 0xFFFF && lastIndexed != word(hdr, last)) return false;
  std::size_t reached = 0;
  for (std::size_t at = 0; at < hdr.size(); at += 187) {
    const std::size_t end = word(hdr, at + 8) + std::size_t{word(hdr, at + 10)};
    if (word(hdr, at + 10) == 0 || end > blocks) return false;
    if (end > reached) reached = end;
  }
  return reached == blocks;
}

void checkAppended(const Files &before, const Files &after, int board) {
  const std::string &oldInfo = before.base[kInfo];
  const std::string &info = after.base[kInfo];
  FUZZ_CHECK(oldInfo.size() >= kInfoSize && info.size() == oldInfo.size());
  unsigned number = word(info, 2);
  FUZZ_CHECK(number == word(oldInfo, 2) + 1 && word(info, 4) == word(oldInfo, 4) + 1);
  std::size_t entry = 6 + 2 * static_cast<std::size_t>(board - 1);
  FUZZ_CHECK(word(info, entry) == word(oldInfo, entry) + 1);
  for (std::size_t i = 0; i < info.size(); i++)
    if (i < 2 || i > 5) FUZZ_CHECK(info[i] == oldInfo[i] || i == entry || i == entry + 1);

  const std::size_t grown[] = {0, 3, 36, 187};
  for (int f = kIdx; f <= kHdr; f++) {
    FUZZ_CHECK(after.base[f].size() == before.base[f].size() + grown[f]);
    FUZZ_CHECK(startsWith(after.base[f], before.base[f]));
  }
  const std::string &idx = after.base[kIdx];
  FUZZ_CHECK(word(idx, idx.size() - 3) == number && static_cast<unsigned char>(idx.back()) == board);

  std::size_t text = before.message.size() - 190;
  std::size_t blocks = text / 255 + 1;
  FUZZ_CHECK(after.base[kTxt].size() == before.base[kTxt].size() + 256 * blocks);
  FUZZ_CHECK(startsWith(after.base[kTxt], before.base[kTxt]));
  const std::string &hdr = after.base[kHdr];
  std::size_t record = hdr.size() - 187;
  FUZZ_CHECK(word(hdr, record) == number && word(hdr, record + 10) == blocks);
  FUZZ_CHECK(word(hdr, record + 8) == ((before.base[kTxt].size() / 256) & 0xFFFF));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  fuzz::InScratch inScratch;
  fuzz::clearScratch();
  std::vector<std::string> parts = fuzz::splitParts(data, size, 2 + kBaseFileCount);
  const std::string &arguments = parts[0];
  int board = arguments.size() > 0 ? static_cast<unsigned char>(arguments[0]) : 1;
  unsigned char msgAttr = arguments.size() > 1 ? static_cast<unsigned char>(arguments[1]) : 0;
  unsigned char netAttr = arguments.size() > 2 ? static_cast<unsigned char>(arguments[2]) : 0;
  if (parts.size() > 1) fuzz::writeBytes("1.msg", parts[1]);
  fuzz::makeDirectory("base");
  for (std::size_t f = 0; f + 2 < parts.size(); f++) fuzz::writeBytes(kBaseFiles[f], parts[f + 2]);

  Files before = readAll();
  int result = msg2base("1.msg", "base", board, nullptr, msgAttr, netAttr);
  Files after = readAll();
  FUZZ_CHECK(result >= kBaseAdded && result <= kBaseBadBoard);
  FUZZ_CHECK(after.message == before.message);
  if (result == kBaseAdded) {
    FUZZ_CHECK(sound(before));
    checkAppended(before, after, board);
    FUZZ_CHECK(sound(after));
  } else {
    FUZZ_CHECK(after.present == before.present && after.base == before.base);
  }
  if (board < 1 || board > 200) FUZZ_CHECK(result == kBaseBadBoard);
  // A sound base that has room for the message takes it.
  if (board >= 1 && board <= 200 && before.message.size() >= 190 && sound(before)) {
    const std::string &info = before.base[kInfo];
    std::size_t entry = 6 + 2 * static_cast<std::size_t>(board - 1);
    // 65535 would be the number of a deleted message.
    bool room = word(info, 2) < 0xFFFE && word(info, 4) < 0xFFFF && word(info, entry) < 0xFFFF &&
                before.base[kTxt].size() / 256 <= 0xFFFF && (before.message.size() - 190) / 255 + 1 <= 0xFFFF;
    if (room) FUZZ_CHECK(result == kBaseAdded);
  }
  return 0;
}
