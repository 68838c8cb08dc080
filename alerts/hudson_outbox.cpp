/*
 * Puts an alert into a Hudson base by way of a staged message file. deliver reads that file, looks
 * for its MSGID in the base through holds, and calls msg2base only when it is not found there. It
 * removes the file only after the message was found or added, so a failed delivery can be tried
 * again with the same path.
 */
#include "alerts/hudson_outbox.h"

#include <cstdio>

#include "lib/bytes.h"
#include "msglib/hudson.h"

namespace {

constexpr long kHeaderSize = 187;
constexpr long kBlockSize = 256;

// The MSGID line of a stored message, its CR included; empty when none.
std::string msgidLine(const std::string &message) {
  std::size_t at = message.find("\001MSGID: ");
  if (at == std::string::npos) return std::string();
  // The CR belongs to the line searched for; without it a MSGID would also match a longer one that
  // begins the same way.
  std::size_t end = message.find('\r', at);
  return end == std::string::npos ? std::string() : message.substr(at, end + 1 - at);
}

std::string resultText(int result) {
  switch (result) {
    case kBaseNoMessage:
      return "the staged message can not be read";
    case kBaseCannotOpen:
      return "a file of the base can not be opened";
    case kBaseFailed:
      return "the base is locked for good, damaged or full, or a read or write failed";
    case kBaseBadBoard:
      return "the board is not 1 to 200";
    default:
      return "msg2base result " + std::to_string(result);
  }
}

}  // namespace

bool HudsonOutbox::stage(const AlertMessage &message, std::string &pending, std::string &why) {
  return stageWithLibrary(files_, message, pending, why);
}

bool HudsonOutbox::holds(const std::string &msgid) {
  std::unique_ptr<platform::File> headers = files_.open(inDirectory(directory_, "msghdr.bbs"), "rb");
  std::unique_ptr<platform::File> text = files_.open(inDirectory(directory_, "msgtxt.bbs"), "rb");
  if (!headers || !text || !headers->seek(0, SEEK_END)) return false;
  long count = headers->tell() / kHeaderSize;
  // Goes from the newest header back: with 100 headers it looks at 99 down to 36.
  for (long i = count - 1; i >= 0 && i >= count - kMessagesLooked; i--) {
    unsigned char header[kHeaderSize];
    if (!headers->seek(i * kHeaderSize, SEEK_SET) || headers->read(header, sizeof header) != sizeof header) return false;
    // The header gives the first text block and the number of blocks; a start of 5 is byte 1280 of
    // the text file.
    long start = get16(header + 8), blocks = get16(header + 10);
    if (!text->seek(start * kBlockSize, SEEK_SET)) continue;
    // Each block is a length byte and up to 255 characters. They are joined before the search, so
    // that a MSGID running across two blocks is found.
    std::string body;
    unsigned char block[kBlockSize];
    for (long b = 0; b < blocks && text->read(block, sizeof block) == sizeof block; b++)
      body.append(reinterpret_cast<const char *>(block + 1), block[0] < kBlockSize ? block[0] : kBlockSize - 1);
    if (body.find(msgid) != std::string::npos) return true;
  }
  return false;
}

bool HudsonOutbox::deliver(const std::string &pending, std::string &why) {
  // No file is taken as already delivered: a run may stop after removing it but before the state
  // forgets its name.
  if (!files_.open(pending, "rb")) return true;
  if (!files_.mayFollow(pending)) {
    why = "not following link " + pending + ": another user's link in a directory others can write";
    return false;
  }
  std::string content;
  if (!readWhole(files_, pending, content)) {
    why = "can not read " + pending;
    return false;
  }
  std::string msgid = msgidLine(content);
  // A message without a MSGID line can not be looked up and goes straight to msg2base.
  if (!msgid.empty() && holds(msgid)) {
    files_.remove(pending);
    return true;
  }
  int result = msg2base(pending.c_str(), directory_.c_str(), board_);
  if (result != kBaseAdded) {
    why = resultText(result);
    return false;
  }
  files_.remove(pending);
  return true;
}

void HudsonOutbox::discard(const std::string &pending) { files_.remove(pending); }
