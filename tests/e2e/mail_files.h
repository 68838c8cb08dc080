// What a tosser writes, read by the formats themselves rather than with
// the code under test: type-2 packets, the names and flow files of a
// BinkleyTerm outbound, and ZIP bundles (unpacked by unzip).
#ifndef ETRAIL_TESTS_E2E_MAIL_FILES_H
#define ETRAIL_TESTS_E2E_MAIL_FILES_H

#include <filesystem>
#include <string>
#include <vector>

namespace etest {

// A packed message of a type-2 packet: its area tag ("" for netmail), the
// net/node its header is addressed to, and the systems of all its PATH
// lines, joined by one blank ("" without a PATH).
struct PackedSummary {
  std::string area, to, path;
};

// The messages of a packet; throws std::runtime_error where the packet
// breaks its format.
std::vector<PackedSummary> messagesOf(const std::string &packet);

// A packet's messages in one line, such as
// "netmail to 100/7, ECHO.ONE: 25/3 100/1".
std::string summary(const std::string &packet);

// The files a flow file names, without their "^" (delete when sent), "#"
// (truncate when sent) or "~" (skip) marks.
std::vector<std::string> flowNames(const std::string &lines);

// The ordinary files of dir with the extension (any when ""), sorted.
std::vector<std::filesystem::path> filesIn(const std::filesystem::path &dir, const std::string &extension = "");

// The zone-2 system a file of a BinkleyTerm outbound is for: net and node
// in hex in its name, a point's in its boss's folder "NNNNnnnn.pnt".
std::string addressOf(const std::filesystem::path &file);

// The files of a ZIP bundle, unpacked by unzip, in the order of their names.
std::vector<std::string> unzipped(const std::filesystem::path &bundle);

// A scratch directory with a short name under /tmp, removed with what it
// holds: crashmail cuts a configured command after 78 characters, and its
// commands name directories.
class ShortDir {
 public:
  ShortDir();
  ~ShortDir();
  ShortDir(const ShortDir &) = delete;
  ShortDir &operator=(const ShortDir &) = delete;
  std::string operator/(const std::string &name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace etest

#endif
