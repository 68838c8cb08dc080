// An export read from arbitrary bytes (byte 0 picks the size of the pieces
// the rest is fed in). Fed in pieces it reads as fed whole; what it takes
// keeps the reader's bounds; an export read whole, written again as the
// second version, reads back the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "lib/date.h"
#include "map/export_reader.h"

namespace {

// Writes the accepted content in the second version's form, whichever version it was read from. In
// each area the root comes first, then the loops, then the links, and the closing end line is
// written even when the input was not read whole.
std::string textOf(const Export &e) {
  // A version 1 madeAt gets midnight at offset +0000 appended; a later version's is written as it
  // stands.
  std::string t = "etrail-export 2\nnode " + e.node.text() + "\nmade " + e.madeAt + (e.version == 1 ? " 00:00:00 +0000\n" : "\n");
  for (const ExportArea &a : e.areas) {
    t += "area " + a.tag + "\n";
    if (a.hasRoot) t += "root " + a.root.text() + "\n";
    for (const ExportLoop &l : a.loops) {
      t += "loop " + isoDate(l.day);
      for (std::uint32_t s : l.systems) t += " " + vertexText(vertexOf(s));
      t += "\n";
    }
    for (const ExportLink &l : a.links)
      t += "link " + vertexText(vertexOf(l.from)) + " " + vertexText(vertexOf(l.to)) + " " + isoDate(l.day) + "\n";
  }
  return t + "end\n";
}

// Compares in stored order, so the same links in another order count as different. The version and
// the madeAt text are left out, because an export read as version 1 comes back from textOf as
// version 2.
bool sameExport(const Export &a, const Export &b) {
  if (a.node.text() != b.node.text() || a.made != b.made || a.madeMoment != b.madeMoment || a.areas.size() != b.areas.size()) return false;
  // The area counts are equal by now, and the link and loop counts are compared before the inner
  // loops, so every index into b is in range.
  for (std::size_t i = 0; i < a.areas.size(); i++) {
    if (a.areas[i].tag != b.areas[i].tag || a.areas[i].links.size() != b.areas[i].links.size()) return false;
    if (a.areas[i].hasRoot != b.areas[i].hasRoot || a.areas[i].root.text() != b.areas[i].root.text()) return false;
    if (a.areas[i].loops.size() != b.areas[i].loops.size()) return false;
    for (std::size_t j = 0; j < a.areas[i].loops.size(); j++)
      if (a.areas[i].loops[j].systems != b.areas[i].loops[j].systems || a.areas[i].loops[j].day != b.areas[i].loops[j].day)
        return false;
    for (std::size_t j = 0; j < a.areas[i].links.size(); j++) {
      const ExportLink &x = a.areas[i].links[j], &y = b.areas[i].links[j];
      if (x.from != y.from || x.to != y.to || x.day != y.day) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 1) return 0;
  // 1 to 256, never 0, so the feeding loop always advances.
  const std::size_t piece = 1 + data[0];
  const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
  Export whole, pieces;
  std::vector<std::string> wholeMessages, pieceMessages;
  ReadOutcome outcome = readExportText("f", text, whole, wholeMessages);
  pieces.name = "f";
  ExportParser parser(pieces, pieceMessages);
  // The last piece may be shorter: 10 bytes in pieces of 4 go in as 4, 4 and 2. Empty text feeds
  // nothing and goes straight to finish.
  for (std::size_t at = 0; at < text.size(); at += piece) parser.feed(text.data() + at, std::min(piece, text.size() - at));
  FUZZ_CHECK(parser.finish() == outcome);
  FUZZ_CHECK(pieceMessages == wholeMessages);
  FUZZ_CHECK(wholeMessages.size() <= kMaxRefusedLines + 2);
  if (outcome == ReadOutcome::kUnusable) {
    FUZZ_CHECK(whole.areas.empty());
    return 0;
  }
  FUZZ_CHECK(sameExport(whole, pieces));
  FUZZ_CHECK(whole.areas.size() <= kMaxAreas);
  for (const ExportArea &a : whole.areas) {
    FUZZ_CHECK(!a.tag.empty() && a.tag.size() <= kMaxTagBytes);
    // Bytes from 0x80 up fail either way: as negative values where char is signed, as too large
    // where it is not.
    for (char c : a.tag) FUZZ_CHECK(c > 0x20 && c < 0x7F);
  }
  Export again;
  std::vector<std::string> againMessages;
  // Must be whole even if the first reading was not, since textOf writes only what was kept.
  FUZZ_CHECK(readExportText("f", textOf(whole), again, againMessages) == ReadOutcome::kWhole);
  FUZZ_CHECK(sameExport(whole, again));
  return 0;
}
