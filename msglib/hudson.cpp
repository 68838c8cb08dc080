#include "msglib/hudson.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

#include "lib/str.h"
#include "lib/bytes.h"
#include "msglib/internal.h"
#include "platform/ascii.h"
#include "platform/platform.h"

namespace {


constexpr int kBoards = 200;
constexpr std::size_t kInfoSize = 406;
constexpr std::size_t kIdxSize = 3;
constexpr std::size_t kToIdxSize = 36;
constexpr std::size_t kHdrSize = 187;
constexpr std::size_t kBlockSize = 256;
constexpr std::size_t kBlockText = 255;
constexpr long kMaxWord = 0xFFFF;

namespace info {
constexpr int kHighest = 2;
constexpr int kCount = 4;
constexpr int kBoardCounts = 6;
}  // namespace info

namespace rec {
constexpr int kNumber = 0;
constexpr int kStartBlock = 8;
constexpr int kBlocks = 10;
constexpr int kDestNet = 12;
constexpr int kDestNode = 14;
constexpr int kOrigNet = 16;
constexpr int kOrigNode = 18;
constexpr int kDestZone = 20;
constexpr int kOrigZone = 21;
constexpr int kCost = 22;
constexpr int kMsgAttr = 24;
constexpr int kNetAttr = 25;
constexpr int kBoard = 26;
constexpr int kTime = 27;
constexpr int kDate = 33;
constexpr int kTo = 42;
constexpr int kFrom = 78;
constexpr int kSubject = 114;
constexpr std::size_t kNameMax = 35;
constexpr std::size_t kSubjectMax = 72;
}  // namespace rec

// The base files in the order in which they are opened.
enum BaseFile { kTxt, kInfo, kIdx, kHdr, kToIdx, kFileCount };
const char *const kFileNames[kFileCount] = {"msgtxt.bbs", "msginfo.bbs", "msgidx.bbs", "msghdr.bbs", "msgtoidx.bbs"};

class BaseNames {
 public:
  BaseNames() = default;
  ~BaseNames() {
    for (char *name : names_) delete[] name;
  }
  BaseNames(const BaseNames &) = delete;
  BaseNames &operator=(const BaseNames &) = delete;

  bool build(const char *dir) {
    const char separator[2] = {platform::kDirSeparator, '\0'};
    const char *join = msglib::endsWithSeparator(dir) ? "" : separator;
    for (int i = 0; i < kFileCount; i++) {
      std::size_t length = std::strlen(dir) + std::strlen(join) + std::strlen(kFileNames[i]);
      if (length >= static_cast<std::size_t>(std::numeric_limits<int>::max())) return false;
      names_[i] = newStr(static_cast<int>(length));
      if (!names_[i]) return false;
      std::snprintf(names_[i], length + 1, "%s%s%s", dir, join, kFileNames[i]);
    }
    return true;
  }
  const char *operator[](int i) const { return names_[i]; }

 private:
  char *names_[kFileCount] = {};
};

// The open base files; closes what is still open when it goes.
struct BaseStreams {
  std::FILE *f[kFileCount] = {};

  ~BaseStreams() { closeAll(); }
  bool openAll(const BaseNames &names, openfunc open) {
    for (int i = 0; i < kFileCount; i++) f[i] = open(names[i], "r+b");
    for (std::FILE *s : f)
      if (!s) return false;
    return true;
  }
  // False when a stream could not be flushed and closed.
  bool closeAll() {
    bool ok = true;
    for (std::FILE *&s : f) {
      if (s && std::fclose(s) != 0) ok = false;
      s = nullptr;
    }
    return ok;
  }
};

class MessageStream {
 public:
  explicit MessageStream(std::FILE *f) : f_(f) {}
  ~MessageStream() { close(); }
  MessageStream(const MessageStream &) = delete;
  MessageStream &operator=(const MessageStream &) = delete;
  std::FILE *get() const { return f_; }
  void close() {
    if (f_) std::fclose(f_);
    f_ = nullptr;
  }

 private:
  std::FILE *f_;
};

// What the base looked like before the call, to put it back.
struct FormerState {
  unsigned char info[kInfoSize];
  long length[kFileCount];
};

bool writeAt(std::FILE *f, long offset, int whence, const unsigned char *p, std::size_t n) {
  return std::fseek(f, offset, whence) == 0 && std::fwrite(p, 1, n, f) == n;
}

bool fileLength(std::FILE *f, long &length) {
  if (std::fseek(f, 0, SEEK_END) != 0) return false;
  length = std::ftell(f);
  return length >= 0;
}

bool readFormerState(BaseStreams &base, FormerState &former) {
  if (std::fseek(base.f[kInfo], 0, SEEK_SET) != 0) return false;
  if (std::fread(former.info, 1, kInfoSize, base.f[kInfo]) != kInfoSize) return false;
  for (int i = 0; i < kFileCount; i++)
    if (!fileLength(base.f[i], former.length[i])) return false;
  return true;
}

// Adds one to a counter of msginfo.bbs; false when it would pass 65535.
bool increment(unsigned char *field) {
  std::uint16_t v = get16(field);
  if (v == kMaxWord) return false;
  put16(field, static_cast<std::uint16_t>(v + 1));
  return true;
}

void putString(unsigned char *field, const unsigned char *text, std::size_t n) {
  field[0] = static_cast<unsigned char>(n);
  std::memcpy(field + 1, text, n);
}

bool sameLetters(const unsigned char *a, const char *b) {
  return ascii::equal(reinterpret_cast<const char *>(a), b, 3);
}

int monthNumber(const unsigned char *abbreviation) {
  static const char *const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int m = 0; m < 12; m++)
    if (sameLetters(abbreviation, kMonths[m])) return m + 1;
  return 13;
}

// "hh:mm" and "mm-dd-yy" from "dd Mon yy  hh:mm:ss".
void putPostStamp(unsigned char *record, const unsigned char *date) {
  putString(record + rec::kTime, date + 11, 5);
  char month[3];
  std::snprintf(month, sizeof month, "%02d", monthNumber(date + 3));
  const unsigned char stamp[8] = {static_cast<unsigned char>(month[0]),
                                  static_cast<unsigned char>(month[1]),
                                  '-',
                                  date[0],
                                  date[1],
                                  '-',
                                  date[7],
                                  date[8]};
  putString(record + rec::kDate, stamp, sizeof stamp);
}

// The header record without number and blocks.
void fillRecord(unsigned char *record, const unsigned char *head, const Addr &dest, const Addr &orig, int board,
                unsigned char msgAttr, unsigned char netAttr) {
  namespace hdr = msglib::hdr;
  std::memset(record, 0, kHdrSize);
  put16(record + rec::kDestNet, get16(head + hdr::kDestNet));
  put16(record + rec::kDestNode, get16(head + hdr::kDestNode));
  put16(record + rec::kOrigNet, get16(head + hdr::kOrigNet));
  put16(record + rec::kOrigNode, get16(head + hdr::kOrigNode));
  record[rec::kDestZone] = static_cast<unsigned char>(dest.zone & 0xFF);
  record[rec::kOrigZone] = static_cast<unsigned char>(orig.zone & 0xFF);
  put16(record + rec::kCost, get16(head + hdr::kCost));
  record[rec::kMsgAttr] = msgAttr;
  record[rec::kNetAttr] = netAttr;
  record[rec::kBoard] = static_cast<unsigned char>(board & 0xFF);
  putPostStamp(record, head + hdr::kDate);
  putString(record + rec::kTo, head + hdr::kTo, msglib::fieldLength(head + hdr::kTo, hdr::kNameWidth, rec::kNameMax));
  putString(record + rec::kFrom, head + hdr::kFrom,
            msglib::fieldLength(head + hdr::kFrom, hdr::kNameWidth, rec::kNameMax));
  putString(record + rec::kSubject, head + hdr::kSubject,
            msglib::fieldLength(head + hdr::kSubject, hdr::kSubjectWidth, rec::kSubjectMax));
}

// Appends the text behind the header in 256-byte blocks; false on a failed
// read or write or when the block count would pass 65535.
bool copyText(std::FILE *msg, std::FILE *txt, long &blocks) {
  if (std::fseek(msg, kMsgHeaderSize, SEEK_SET) != 0 || std::fseek(txt, 0, SEEK_END) != 0) return false;
  blocks = 0;
  for (;;) {
    unsigned char block[kBlockSize] = {};
    std::size_t n = std::fread(block + 1, 1, kBlockText, msg);
    if (n < kBlockText && std::ferror(msg)) return false;
    if (blocks == kMaxWord) return false;
    block[0] = static_cast<unsigned char>(n);
    if (std::fwrite(block, 1, sizeof block, txt) != sizeof block) return false;
    blocks++;
    if (n < kBlockText) return true;
  }
}

void describeZones(const char *msgFile, openfunc open, Addr &dest, Addr &orig) {
  Addr intl;
  std::uint16_t attr = 0, xflags = 0;
  std::int32_t status = 0;
  messageInfo(msgFile, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, dest, orig, intl, attr, xflags, status,
              open, 2);
}

// Changes the base files, in the order msginfo, msgidx, msgtoidx, msgtxt,
// msghdr; false as soon as one step fails.
bool appendMessage(BaseStreams &base, const FormerState &former, std::FILE *msg, const unsigned char *record,
                   int board) {
  unsigned char info[kInfoSize];
  std::memcpy(info, former.info, sizeof info);
  if (!increment(info + info::kHighest) || !increment(info + info::kCount) ||
      !increment(info + info::kBoardCounts + 2 * (board - 1)))
    return false;
  long startBlock = former.length[kTxt] / static_cast<long>(kBlockSize);
  if (startBlock > kMaxWord) return false;
  std::uint16_t number = get16(info + info::kHighest);

  unsigned char header[kHdrSize];
  std::memcpy(header, record, sizeof header);
  put16(header + rec::kNumber, number);
  put16(header + rec::kStartBlock, static_cast<std::uint16_t>(startBlock));
  unsigned char idx[kIdxSize];
  put16(idx, number);
  idx[2] = static_cast<unsigned char>(board);

  if (!writeAt(base.f[kInfo], 0, SEEK_SET, info, sizeof info)) return false;
  if (!writeAt(base.f[kIdx], 0, SEEK_END, idx, sizeof idx)) return false;
  if (!writeAt(base.f[kToIdx], 0, SEEK_END, header + rec::kTo, kToIdxSize)) return false;
  long blocks = 0;
  if (!copyText(msg, base.f[kTxt], blocks)) return false;
  put16(header + rec::kBlocks, static_cast<std::uint16_t>(blocks));
  if (!writeAt(base.f[kHdr], 0, SEEK_END, header, sizeof header)) return false;
  return base.closeAll();
}

// Puts the former msginfo.bbs record and lengths back after a failure.
void restore(BaseStreams &base, const FormerState &former, const BaseNames &names, openfunc open) {
  base.closeAll();
  if (std::FILE *f = open(names[kInfo], "r+b")) {
    writeAt(f, 0, SEEK_SET, former.info, kInfoSize);
    std::fclose(f);
  }
  for (int i = 0; i < kFileCount; i++) {
    if (i == kInfo) continue;
    std::error_code ignored;
    std::filesystem::resize_file(names[i], static_cast<std::uintmax_t>(former.length[i]), ignored);
  }
}

}  // namespace

std::FILE *stdopen(const char *name, const char *mode) { return std::fopen(name, mode); }

int msg2base(const char *msgFile, const char *baseDir, int board, openfunc open, unsigned char msgAttr,
             unsigned char netAttr) {
  if (!open) open = stdopen;
  if (!baseDir || !msgFile) return kBaseNullArgument;
  if (board < 1 || board > kBoards) return kBaseBadBoard;
  MessageStream msg(open(msgFile, "r+b"));
  if (!msg.get()) return kBaseNoMessage;
  BaseNames names;
  if (!names.build(baseDir)) return kBaseNoMemory;
  BaseStreams base;
  if (!base.openAll(names, open)) return kBaseCannotOpen;

  unsigned char head[kMsgHeaderSize];
  if (std::fread(head, 1, sizeof head, msg.get()) != sizeof head) return kBaseNoMessage;
  FormerState former;
  if (!readFormerState(base, former)) return kBaseFailed;
  Addr dest, orig;
  describeZones(msgFile, open, dest, orig);
  unsigned char record[kHdrSize];
  fillRecord(record, head, dest, orig, board, msgAttr, netAttr);

  if (!appendMessage(base, former, msg.get(), record, board)) {
    restore(base, former, names, open);
    return kBaseFailed;
  }
  return kBaseAdded;
}
