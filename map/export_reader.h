// Reading an export of etrail --export: strictly, since exports come by
// mail from other systems.
#ifndef ETRAIL_MAP_EXPORT_READER_H
#define ETRAIL_MAP_EXPORT_READER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "map/system.h"
#include "platform/file_system.h"

// The bounds an export must keep; one beyond them makes it unusable.
constexpr std::size_t kMaxLineBytes = 1000;         // without the line end
constexpr std::size_t kMaxAreas = 65536;            // area lines
constexpr std::size_t kMaxLinks = 4000000;          // link lines
constexpr std::size_t kMaxRefusedLines = 1000;      // then the export is unusable
constexpr std::size_t kMaxTagBytes = 99;
constexpr std::size_t kMaxSkippedBytes = 16 << 20;  // of one line too long: then the export is unusable

// One link as exported: systems as packed net/node (system.h).
struct ExportLink {
  std::uint32_t from;
  std::uint32_t to;
  std::uint32_t day;  // kDate day number
};

// A loop that the exporting node's mail ran: systems in PATH order, the
// first again at the end.
struct ExportLoop {
  std::vector<std::uint32_t> systems;  // packed net/node
  std::uint32_t day;                   // last seen
};

struct ExportArea {
  std::string tag;
  std::vector<ExportLink> links;
  std::vector<ExportLoop> loops;
  bool hasRoot = false;  // the node's own root for the area, of its root line
  NodeAddress root;
};

struct Export {
  std::string name;      // the file it came from, for messages
  NodeAddress node;      // the node line
  std::uint32_t made = 0;  // the made line's day: the node's own, which its links are dated in
  // The made line as given: "YYYY-MM-DD HH:MM:SS +HHMM" (the node's local
  // time and its offset from UTC), a version 1 export's day alone.
  std::string madeAt;
  // For telling which export is later: seconds at UTC from day 0 (a day
  // alone: its start at UTC).
  std::int64_t madeMoment = 0;
  int version = 0;       // of the first line
  std::vector<ExportArea> areas;
};

// The outcome of reading one export.
enum class ReadOutcome {
  kWhole,    // every line taken
  kRefused,  // lines refused (each in the messages); the rest taken
  kUnusable  // not to be used at all (why in the messages)
};

// The texts of an input quoted in a message: control characters and bytes
// beyond ASCII as "?".
std::string quoted(const std::string &text);

// Reads an export fed in pieces of any size. Messages are "NAME:LINE: text"
// for a refused line and "NAME: text" for the export as a whole.
class ExportParser {
 public:
  ExportParser(Export &out, std::vector<std::string> &messages);
  void feed(const char *data, std::size_t size);
  // Once true, nothing more fed is looked at.
  bool unusable() const { return unusable_; }
  ReadOutcome finish();

 private:
  void line(const char *text, std::size_t size);
  void statement(const char *text, std::size_t size);
  void refuse(const std::string &why);
  void unusable(const std::string &why);
  bool header(const std::string &text);
  void linkLine(const char *text, std::size_t size);
  // Reads "SENDER RECEIVER YYYY-MM-DD": why it is no link, or null.
  const char *readLink(const char *text, std::size_t size, ExportLink &link);
  void takeLink(const ExportLink &link);  // as seen by the node, within the bounds
  void rootLine(const char *text, std::size_t size);
  void loopLine(const char *text, std::size_t size);

  Export &out_;
  std::vector<std::string> &messages_;
  std::string carried_;      // a line not ended yet
  bool overlong_ = false;    // the carried line is already too long
  std::size_t skipped_ = 0;  // bytes of it passed over
  std::size_t lineNumber_ = 0;
  std::size_t links_ = 0;
  std::size_t refused_ = 0;
  bool haveNode_ = false, haveMade_ = false, ended_ = false, unusable_ = false;
  bool inRefusedArea_ = false;  // the links up to the next area line are not taken
  char lastDate_[10] = {};   // the last date read and its day: most are alike
  std::uint32_t lastDay_ = 0;     // 0: no date read yet
};

// Reads the file name ("-": standard input) through files, until its end
// or until it is found unusable. Only an ordinary file is opened.
ReadOutcome readExportFile(platform::FileSystem &files, const std::string &name, Export &out,
                           std::vector<std::string> &messages);

// Reads an export held in memory.
ReadOutcome readExportText(const std::string &name, const std::string &text, Export &out,
                           std::vector<std::string> &messages);

#endif
