/*
 * Makes one run of dot and turns the way it ended into either the picture or a sentence the caller
 * can show as the reason for having none.
 */
#include "map/layout.h"

#include <vector>

bool layOut(platform::ProgramRunner &runner, const std::string &dotText, bool quick, double seconds, std::string &svg,
            std::string &why, bool &missing) {
  using Ending = platform::ProgramRunner::Ending;
  // Cleared first, since only the not-found ending sets it and the caller's variable may hold an
  // old value.
  missing = false;
  std::vector<std::string> args{"dot", "-Tsvg"};
  if (quick) args.insert(args.end(), {"-Gnslimit=2", "-Gnslimit1=2", "-Gmclimit=0.2"});
  platform::ProgramRunner::Result r = runner.run(args, dotText, kMaxPictureBytes, seconds);
  switch (r.ending) {
    case Ending::kDone:
      svg = std::move(r.output);
      return true;
    case Ending::kNotFound:
      missing = true;
      why = "Graphviz's dot program was not found";
      break;
    case Ending::kNotStarted:
      why = "dot could not be started: " + r.why;
      break;
    case Ending::kTimedOut:
      // Rounded to the nearest second, as the limit may be a fraction: 12.6 is shown as 13.
      why = "dot took longer than " + std::to_string(static_cast<int>(seconds + 0.5)) + " seconds";
      break;
    case Ending::kTooMuch:
      why = "dot's picture was larger than " + std::to_string(kMaxPictureBytes >> 20) + " MB";
      break;
    case Ending::kFailed:
      why = "dot failed on the area's DOT text (" + r.why + ")";
      break;
  }
  return false;
}
