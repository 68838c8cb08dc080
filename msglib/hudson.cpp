#include "msglib/hudson.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

#include "lib/bytes.h"
#include "lib/str.h"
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
    const char *join = platform::endsWithSeparator(dir) ? "" : separator;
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
  // Flushes every stream and closes all but msginfo.bbs, whose lock
  // covers the whole update; false when one could not be flushed or
  // closed.
  bool finish() {
    bool ok = true;
    for (std::FILE *s : f)
      if (s && std::fflush(s) != 0) ok = false;
    for (int i = 0; i < kFileCount; i++) {
      if (i == kInfo || !f[i]) continue;
      if (std::fclose(f[i]) != 0) ok = false;
      f[i] = nullptr;
    }
    return ok;
  }
  void closeAll() {
    for (std::FILE *&s : f) {
      if (s) std::fclose(s);
      s = nullptr;
    }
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

// What the base looked like before the call, to check it and to put it
// back.
struct FormerState {
  unsigned char info[kInfoSize];
  long length[kFileCount];
};

bool writeAt(std::FILE *f, long offset, int whence, const unsigned char *p, std::size_t n) {
  return std::fseek(f, offset, whence) == 0 && std::fwrite(p, 1, n, f) == n;
}

bool readAt(std::FILE *f, long offset, unsigned char *p, std::size_t n) {
  return std::fseek(f, offset, SEEK_SET) == 0 && std::fread(p, 1, n, f) == n;
}

bool fileLength(std::FILE *f, long &length) {
  if (std::fseek(f, 0, SEEK_END) != 0) return false;
  length = std::ftell(f);
  return length >= 0;
}

bool readFormerState(BaseStreams &base, FormerState &former) {
  for (int i = 0; i < kFileCount; i++)
    if (!fileLength(base.f[i], former.length[i])) return false;
  // Exactly one record: a longer file is no msginfo.bbs either.
  if (former.length[kInfo] != static_cast<long>(kInfoSize)) return false;
  return readAt(base.f[kInfo], 0, former.info, kInfoSize);
}

// The index as msginfo.bbs should count it: the messages that are not
// deleted (number 0xFFFF) per board, and the highest number among them.
struct IndexCounts {
  long live = 0;
  long board[kBoards + 1] = {};
  unsigned highest = 0;
  unsigned lastNumber = 0;  // number of the last record, deleted or not
  bool boardsValid = true;
};

constexpr unsigned kDeleted = 0xFFFF;

bool countIndex(std::FILE *idx, long records, IndexCounts &counts) {
  if (std::fseek(idx, 0, SEEK_SET) != 0) return false;
  constexpr long kChunk = 1024;
  unsigned char chunk[kChunk * kIdxSize];
  for (long done = 0; done < records;) {
    long n = records - done < kChunk ? records - done : kChunk;
    if (std::fread(chunk, kIdxSize, static_cast<std::size_t>(n), idx) != static_cast<std::size_t>(n)) return false;
    for (long i = 0; i < n; i++) {
      const unsigned char *record = chunk + i * kIdxSize;
      unsigned number = get16(record);
      counts.lastNumber = number;
      if (number == kDeleted) continue;
      counts.live++;
      if (number > counts.highest) counts.highest = number;
      unsigned board = record[2];
      if (board < 1 || board > kBoards)
        counts.boardsValid = false;
      else
        counts.board[board]++;
    }
    done += n;
  }
  return true;
}

// True when every header has text, one block at least, inside msgtxt.bbs,
// and the headers together reach its last block: a block behind all of
// them is one that no header accounts for, such as the text of a message
// whose header another writer has yet to add.
bool textAccounted(std::FILE *hdr, long records, long textBlocks) {
  if (std::fseek(hdr, 0, SEEK_SET) != 0) return false;
  constexpr long kChunk = 64;
  unsigned char chunk[kChunk * kHdrSize];
  long reached = 0;
  for (long done = 0; done < records;) {
    const long n = std::min(kChunk, records - done);
    if (std::fread(chunk, kHdrSize, static_cast<std::size_t>(n), hdr) != static_cast<std::size_t>(n)) return false;
    for (long i = 0; i < n; i++) {
      const unsigned char *record = chunk + i * static_cast<long>(kHdrSize);
      const long blocks = get16(record + rec::kBlocks), end = static_cast<long>(get16(record + rec::kStartBlock)) + blocks;
      if (blocks == 0 || end > textBlocks) return false;
      reached = std::max(reached, end);
    }
    done += n;
  }
  return reached == textBlocks;
}

// True when the base is whole and agrees with msginfo.bbs: every file
// holds whole records (text: whole blocks); msgidx.bbs, msgtoidx.bbs and
// msghdr.bbs hold one record per message; the messages of the index that
// are not deleted are as many as msginfo.bbs counts, in total and per
// board, and none has a number above its highest; the last header
// describes the last index record; every header's text is one block or
// more inside msgtxt.bbs, and every block of it is some header's. A base
// that fails is left alone: a message added to it could get a number that
// is taken, or a header whose text another header points at.
bool consistent(BaseStreams &base, const FormerState &former) {
  const long *length = former.length;
  if (length[kIdx] % static_cast<long>(kIdxSize) != 0 || length[kToIdx] % static_cast<long>(kToIdxSize) != 0 ||
      length[kHdr] % static_cast<long>(kHdrSize) != 0 || length[kTxt] % static_cast<long>(kBlockSize) != 0)
    return false;
  long records = length[kIdx] / static_cast<long>(kIdxSize);
  if (length[kToIdx] / static_cast<long>(kToIdxSize) != records ||
      length[kHdr] / static_cast<long>(kHdrSize) != records)
    return false;

  IndexCounts counts;
  if (!countIndex(base.f[kIdx], records, counts) || !counts.boardsValid) return false;
  const unsigned char *info = former.info;
  if (counts.live != get16(info + info::kCount) || counts.highest > get16(info + info::kHighest)) return false;
  for (int board = 1; board <= kBoards; board++)
    if (counts.board[board] != get16(info + info::kBoardCounts + 2 * (board - 1))) return false;
  const long textBlocks = length[kTxt] / static_cast<long>(kBlockSize);
  if (records == 0) return textBlocks == 0;

  unsigned char last[kHdrSize];
  if (!readAt(base.f[kHdr], length[kHdr] - static_cast<long>(kHdrSize), last, sizeof last)) return false;
  unsigned number = get16(last + rec::kNumber);
  if (counts.lastNumber != kDeleted && counts.lastNumber != number) return false;
  return textAccounted(base.f[kHdr], records, textBlocks);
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

// The header record without number, blocks and zones.
void fillRecord(unsigned char *record, const unsigned char *head, int board, unsigned char msgAttr,
                unsigned char netAttr) {
  namespace hdr = msglib::hdr;
  std::memset(record, 0, kHdrSize);
  put16(record + rec::kDestNet, get16(head + hdr::kDestNet));
  put16(record + rec::kDestNode, get16(head + hdr::kDestNode));
  put16(record + rec::kOrigNet, get16(head + hdr::kOrigNet));
  put16(record + rec::kOrigNode, get16(head + hdr::kOrigNode));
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

// The zones as messageInfo completes them, 0 when it cannot describe the
// message.
void putZones(unsigned char *record, const char *msgFile, openfunc open) {
  Addr dest, orig, intl;
  std::uint16_t attr = 0, xflags = 0;
  std::int32_t status = 0;
  messageInfo(msgFile, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, dest, orig, intl, attr, xflags, status,
              open, 2);
  record[rec::kDestZone] = static_cast<unsigned char>(dest.zone & 0xFF);
  record[rec::kOrigZone] = static_cast<unsigned char>(orig.zone & 0xFF);
}

// Changes the base files, in the order msginfo, msgidx, msgtoidx, msgtxt,
// msghdr; false as soon as one step fails. The message's zones are read
// once its own stream is closed, so that a hook that refuses a second open
// of a file still open gives them.
bool appendMessage(BaseStreams &base, const FormerState &former, MessageStream &msg, const char *msgFile, openfunc open,
                   const unsigned char *record, int board) {
  unsigned char info[kInfoSize];
  std::memcpy(info, former.info, sizeof info);
  if (!increment(info + info::kHighest) || !increment(info + info::kCount) ||
      !increment(info + info::kBoardCounts + 2 * (board - 1)))
    return false;
  long startBlock = former.length[kTxt] / static_cast<long>(kBlockSize);
  if (startBlock > kMaxWord) return false;
  std::uint16_t number = get16(info + info::kHighest);
  // 65535 in the index marks a deleted message.
  if (number == kDeleted) return false;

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
  if (!copyText(msg.get(), base.f[kTxt], blocks)) return false;
  msg.close();
  put16(header + rec::kBlocks, static_cast<std::uint16_t>(blocks));
  putZones(header, msgFile, open);
  if (!writeAt(base.f[kHdr], 0, SEEK_END, header, sizeof header)) return false;
  return base.finish();
}

// Puts the former msginfo.bbs record and lengths back after a failure,
// still under the lock: the record through the locked stream (on Windows
// no other may write it), the other files cut back by name once their
// streams are closed.
void restore(BaseStreams &base, const FormerState &former, const BaseNames &names) {
  if (writeAt(base.f[kInfo], 0, SEEK_SET, former.info, kInfoSize)) std::fflush(base.f[kInfo]);
  for (int i = 0; i < kFileCount; i++) {
    if (i == kInfo) continue;
    if (base.f[i]) std::fclose(base.f[i]);
    base.f[i] = nullptr;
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
  // Declared after the streams, so that it is released before they close.
  platform::FileLock lock;
  if (!lock.lock(base.f[kInfo])) return kBaseFailed;
  FormerState former;
  if (!readFormerState(base, former) || !consistent(base, former)) return kBaseFailed;
  unsigned char record[kHdrSize];
  fillRecord(record, head, board, msgAttr, netAttr);

  if (!appendMessage(base, former, msg, msgFile, open, record, board)) {
    restore(base, former, names);
    return kBaseFailed;
  }
  lock.unlock();
  return kBaseAdded;
}
