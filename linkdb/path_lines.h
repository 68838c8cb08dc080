// PathLines: the PATH lines of a message text too long to be held, kept
// as its characters pass by.
#ifndef ETRAIL_LINKDB_PATH_LINES_H
#define ETRAIL_LINKDB_PATH_LINES_H

#include <cstddef>
#include <string>

#include "linkdb/packet_reader.h"

// Condenses the text it is handed to one PATH kludge line: CR, 0x01,
// "PATH:", then the rest of every PATH kludge line of the text (from just
// after its colon to the next CR or the end), in order, cut one character
// beyond the most that a PATH text may hold. So gatherPathText on the
// line gives what it gives on the whole text: the same PATH text, or too
// long. Its memory grows with the PATH lines, never beyond that bound,
// whatever the text's length.
class PathLines : public StringSink {
 public:
  PathLines();

  void start() override;
  void take(const char *piece, std::size_t n) override;

  // The line of the text since start, NUL-terminated; the caller may change
  // it until the next start.
  char *text() { return &line_[0]; }
  std::size_t length() const { return line_.size(); }

 private:
  void keep(const char *rest, std::size_t n);

  std::string line_;
  std::size_t matched_ = 0;  // characters of CR, 0x01, "PATH:" just seen
  bool inRest_ = false;      // within the rest of a PATH line
};

#endif
