/*
 * Takes a tosser's output apart step by step: outbound file names give addresses, flow files give
 * the names of files to send, bundles are unpacked to packets, and packets become short text that
 * a test can compare. A packet that ends in the wrong place and a failed unzip throw, so neither
 * passes for empty mail. The functions keep no state between calls.
 */
#include "tests/e2e/mail_files.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "tests/support/packet_writer.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace etest {

namespace {

std::string inQuotes(const std::string &s) { return "'" + s + "'"; }

}  // namespace

// Walks the packet by byte position: messages start at 58, each with 14 bytes of fixed fields and
// then five strings, of which the fifth is the text. The first word that is not 2 ends the walk
// and must be the packet's last two bytes.
std::vector<PackedSummary> messagesOf(const std::string &packet) {
  std::vector<PackedSummary> messages;
  std::size_t pos = 58;
  while (etest::packetWord(packet, pos) == 2) {
    PackedSummary m;
    m.to =
        std::to_string(etest::packetWord(packet, pos + 8)) + "/" + std::to_string(etest::packetWord(packet, pos + 4));
    pos += 14;
    std::string text;
    for (int i = 0; i < 5; i++) text = etest::packetString(packet, pos);
    if (text.compare(0, 5, "AREA:") == 0) m.area = text.substr(5, text.find('\r') - 5);
    // The pattern is 7 characters long with its leading CR, so at + 7 is just past the colon.
    // Searching on from at + 1 lets the CR that ends one PATH line begin the next.
    for (std::size_t at = text.find("\r\x01PATH:"); at != std::string::npos; at = text.find("\r\x01PATH:", at + 1)) {
      std::size_t begin = text.find_first_not_of(' ', at + 7), end = text.find('\r', at + 1);
      // A PATH line of blanks alone has begin == end and adds nothing.
      if (begin < end) m.path += (m.path.empty() ? "" : " ") + text.substr(begin, end - begin);
    }
    messages.push_back(m);
  }
  if (pos + 2 != packet.size()) throw std::runtime_error("a packet goes on after its zero word");
  return messages;
}

std::string summary(const std::string &packet) {
  std::string line;
  for (const PackedSummary &m : messagesOf(packet))
    line += (line.empty() ? "" : ", ") + (m.area.empty() ? "netmail to " + m.to : m.area + ": " + m.path);
  return line;
}

// A last line without a newline still counts; empty lines and a mark standing alone give no name.
std::vector<std::string> flowNames(const std::string &lines) {
  std::vector<std::string> names;
  for (std::size_t at = 0; at < lines.size();) {
    std::size_t end = lines.find('\n', at);
    std::string name = lines.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? lines.size() : end + 1;
    if (!name.empty() && name.back() == '\r') name.pop_back();
    if (!name.empty() && (name[0] == '^' || name[0] == '#' || name[0] == '~')) name.erase(0, 1);
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

std::vector<fs::path> filesIn(const fs::path &dir, const std::string &extension) {
  std::vector<fs::path> found;
  for (const auto &e : fs::directory_iterator(dir))
    if (e.is_regular_file() && (extension.empty() || e.path().extension() == extension)) found.push_back(e.path());
  std::sort(found.begin(), found.end());
  return found;
}

// 0019001e.out gives 2:25/30, and 00000007.out in 00640001.pnt gives 2:100/1.7.
std::string addressOf(const fs::path &file) {
  std::string stem = file.stem().string(), parent = file.parent_path().filename().string();
  auto hex = [](const std::string &digits) { return std::to_string(std::stoi(digits, nullptr, 16)); };
  if (file.parent_path().extension() == ".pnt")
    return "2:" + hex(parent.substr(0, 4)) + "/" + hex(parent.substr(4, 4)) + "." + hex(stem.substr(4, 4));
  return "2:" + hex(stem.substr(0, 4)) + "/" + hex(stem.substr(4, 4));
}

std::vector<std::string> unzipped(const fs::path &bundle) {
  TempDir scratch;
  std::string line = "unzip -qq " + inQuotes(bundle.string()) + " -d " + inQuotes(scratch.path()) + " >/dev/null 2>&1";
  if (std::system(line.c_str()) != 0) throw std::runtime_error("unzip failed on " + bundle.string());
  std::vector<std::string> files;
  for (const fs::path &p : filesIn(scratch.path())) files.push_back(readFile(p.string()));
  return files;
}

ShortDir::ShortDir() {
  // mkdtemp fills in the X's in place, so this must be a writable array.
  char name[] = "/tmp/etcmXXXXXX";
  if (!mkdtemp(name)) throw std::runtime_error("mkdtemp failed");
  path_ = name;
}

ShortDir::~ShortDir() {
  // An exception leaving a destructor would end the test program, so removal errors are dropped.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

}  // namespace etest
