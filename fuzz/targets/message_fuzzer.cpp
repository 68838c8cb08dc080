// messageInfo on an arbitrary stored-message file, read from memory
// through the open hook. Byte 0 chooses which output buffers are given
// (bits 0 to 5) and the default zone (bit 6); the rest is the file. Every
// buffer is exactly as large as its contract says, so that a write past
// it is a finding, and every text it receives must end inside it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/fuzz_support.h"
#include "msglib/message.h"

namespace {

std::string messageFile;
int opens = 0;

std::FILE *openFromMemory(const char *, const char *mode) {
  opens++;
  return fuzz::memoryStream(messageFile, mode);
}

struct Buffer {
  std::unique_ptr<char[]> bytes;
  std::size_t size;
  Buffer(bool given, std::size_t n) : bytes(given ? new char[n] : nullptr), size(n) {
    if (given) std::memset(bytes.get(), 'x', n);
  }
  char *get() { return bytes.get(); }
  void checkText() const {
    if (bytes) FUZZ_CHECK(std::memchr(bytes.get(), 0, size) != nullptr);
  }
};

void checkAddressText(Addr &address) {
  const char *text = address;
  FUZZ_CHECK(text != nullptr && std::strlen(text) <= 23);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 1) return 0;
  unsigned flags = data[0];
  messageFile.assign(reinterpret_cast<const char *>(data + 1), size - 1);
  const std::string original = messageFile;
  Buffer header(flags & 1, kMsgHeaderSize), to(flags & 2, 36), from(flags & 2, 36), subject(flags & 4, 72),
      msgid(flags & 8, 50), pid(flags & 16, 100);
  Addr dest, orig, intl;
  std::uint16_t attr = 0xAAAA, xflags = 0xAAAA;
  std::int32_t status = -1;
  int defaultZone = flags & 64 ? 1 : 2;
  opens = 0;

  int result = messageInfo("1.msg", header.get(), to.get(), from.get(), subject.get(), msgid.get(), pid.get(), dest,
                           orig, intl, attr, xflags, status, openFromMemory, defaultZone);
  FUZZ_CHECK(opens == 1);
  FUZZ_CHECK(messageFile == original);
  FUZZ_CHECK(result == (original.size() >= static_cast<std::size_t>(kMsgHeaderSize) ? 0 : 1));
  FUZZ_CHECK((status & ~(kStatusOnlyKludges | kStatusEqualLines | kStatusEncrypted)) == 0);
  if (result == 0) {
    if (header.get()) FUZZ_CHECK(std::memcmp(header.get(), original.data(), kMsgHeaderSize) == 0);
    to.checkText();
    from.checkText();
    subject.checkText();
    msgid.checkText();
    pid.checkText();
  }
  checkAddressText(dest);
  checkAddressText(orig);
  checkAddressText(intl);
  return 0;
}
