/*
 * Builds the usage text's paragraph on exit statuses: the table's entries are joined into one
 * string of words, which is then broken into lines.
 */
#include "driver/status.h"

#include <cstddef>

namespace {

struct Meaning {
  Status status;
  const char *text;
};

// In the order of their numbers.
const Meaning kMeanings[] = {
    {Status::kDone, "done"},
    {Status::kUsage,
     "configuration file missing, its name too long, its directory or WorkDir not enterable, a refused command "
     "line, or --check found something"},
    {Status::kNoAreas, "no areas defined"},
    {Status::kDuplicateArea, "duplicate area number"},
    {Status::kDatabase,
     "a database that cannot be opened, created, read or written, a PktPath that cannot be read, or (run as "
     "root) a configuration directory or WorkDir reached through another user's link where others can write"},
    {Status::kBusy, "another run busy in the same directory"},
    {Status::kNoLock, "the lock of the directory not to be taken"},
    {Status::kNoAddress, "Inbound Yes (or --export) without a valid Address"},
    {Status::kOutOfMemory, "not enough memory"},
    {Status::kInternalError, "an internal error"},
    {Status::kAlertsUntold, "the alerts not told"},
    {Status::kOtherUsersDirectory, "run as root in a directory that another user owns"},
};

constexpr std::size_t kWidth = 76;

}  // namespace

// Words wrapped at kWidth columns.
std::string statusUsage() {
  std::string words = "Exit status:";
  // The table sets what is printed: a status added to the enum shows up only once it has a row
  // there.
  for (std::size_t i = 0; i < sizeof kMeanings / sizeof kMeanings[0]; i++)
    words += " " + std::to_string(exitCode(kMeanings[i].status)) + " " + kMeanings[i].text +
             (i + 1 < sizeof kMeanings / sizeof kMeanings[0] ? ";" : ".");
  std::string out, line;
  for (std::size_t at = 0; at < words.size();) {
    std::size_t end = words.find(' ', at);
    if (end == std::string::npos) end = words.size();
    std::string word = words.substr(at, end - at);
    // The 1 is the space before the word: after 70 columns a word of 5 still fits, one of 6 starts
    // a new line. A word longer than kWidth is not broken but gets a line of its own.
    if (!line.empty() && line.size() + 1 + word.size() > kWidth) {
      out += line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    // Steps over the space; after the last word this passes the end and stops the loop.
    at = end + 1;
  }
  return out + line + "\n";
}
