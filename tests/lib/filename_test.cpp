/*
 * Tests the file name operations of dosStr: replacing or adding an extension, reducing a name to
 * its directory or file part, and making it absolute. Tables pair a name with an operation and the
 * expected text; the operation changes the object in place, and textOf() reads the result, telling
 * a null name from an empty one. Later cases build names around kPathBufferSize to show that a
 * result is not cut and that fitsPathBuffer() reports whether it fits.
 */
#include "lib/filename.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/platform.h"
#include "tests/support/test_support.h"

namespace {

std::string textOf(const dosStr &s) {
  // A dosStr may hold a null pointer, which must not be used to build a std::string.
  const char *p = s;
  return p ? p : "(null)";
}

struct NameCase {
  const char *name;
  const char *what;
  std::function<dosStr &(dosStr &)> op;
  const char *result;
};

dosStr &forceCfg(dosStr &s) { return s.forceExt("CFG"); }
dosStr &defCfg(dosStr &s) { return s.defExt("CFG"); }
dosStr &justPath(dosStr &s) { return s.justPath(); }
dosStr &justFile(dosStr &s) { return s.justFile(); }

TEST(DosStrTest, NameOperations) {
  // Only the last dot after the last separator starts an extension: X.PKT.BAK becomes X.PKT.CFG,
  // while the dot in FIDO.NEW is left alone. A trailing dot counts as an extension, so defExt adds
  // nothing there. An empty extension or a lone dot leaves just the dot, and a null one changes
  // nothing. The lambdas spell out their reference return type, since deduction would give a copy.
  const NameCase cases[] = {
      {"C:\\FIDO\\ETRAIL.EXE", "forceExt CFG", forceCfg, "C:\\FIDO\\ETRAIL.CFG"},
      {"C:\\FIDO\\ETRAIL.EXE", "forceExt .CFG", [](dosStr &s) -> dosStr & { return s.forceExt(".CFG"); },
       "C:\\FIDO\\ETRAIL.CFG"},
      {"C:\\FIDO\\ETRAIL.EXE", "justPath", justPath, "C:\\FIDO\\"},
      {"C:\\FIDO\\ETRAIL.EXE", "justFile", justFile, "ETRAIL.EXE"},
      {"ETRAIL", "defExt", defCfg, "ETRAIL.CFG"},
      {"ETRAIL.TXT", "defExt", defCfg, "ETRAIL.TXT"},
      {"ETRAIL.", "defExt", defCfg, "ETRAIL."},
      {"ETRAIL.EXE", "justPath", justPath, ""},
      {"C:ETRAIL.EXE", "justPath", justPath, "C:"},
      {"C:ETRAIL.EXE", "justFile", justFile, "ETRAIL.EXE"},
      {"C:ETRAIL.EXE", "forceExt", forceCfg, "C:ETRAIL.CFG"},
      {"D:/MAIL/IN/X.PKT.BAK", "justFile", justFile, "X.PKT.BAK"},
      {"D:/MAIL/IN/X.PKT.BAK", "forceExt", forceCfg, "D:/MAIL/IN/X.PKT.CFG"},
      {"D:/MAIL/IN/X.PKT.BAK", "justPath", justPath, "D:/MAIL/IN/"},
      {"C:\\FIDO.NEW\\ETRAIL", "forceExt", forceCfg, "C:\\FIDO.NEW\\ETRAIL.CFG"},
      {"C:\\FIDO.NEW\\ETRAIL", "defExt", defCfg, "C:\\FIDO.NEW\\ETRAIL.CFG"},
      {"C:\\FIDO.NEW\\ETRAIL", "justFile", justFile, "ETRAIL"},
      {"/opt/fido/etrail", "forceExt", forceCfg, "/opt/fido/etrail.CFG"},
      {"/opt/fido/etrail", "justPath", justPath, "/opt/fido/"},
      {"/opt/fido/etrail", "justFile", justFile, "etrail"},
      {"/opt/fido.d/etrail.bin", "defExt", defCfg, "/opt/fido.d/etrail.bin"},
      {"C:\\", "justPath", justPath, "C:\\"},
      {"C:\\", "justFile", justFile, ""},
      {"ETRAIL.EXE", "forceExt empty", [](dosStr &s) -> dosStr & { return s.forceExt(""); }, "ETRAIL."},
      {"ETRAIL.EXE", "forceExt dot", [](dosStr &s) -> dosStr & { return s.forceExt("."); }, "ETRAIL."},
      {"ETRAIL.EXE", "forceExt null", [](dosStr &s) -> dosStr & { return s.forceExt(nullptr); }, "ETRAIL.EXE"},
      {"ETRAIL", "defExt null", [](dosStr &s) -> dosStr & { return s.defExt(nullptr); }, "ETRAIL"},
      {"", "forceExt on empty", forceCfg, ".CFG"},
      {"", "justPath on empty", justPath, ""},
  };
  for (const NameCase &c : cases) {
    dosStr s(c.name);
    dosStr &result = c.op(s);
    // The operation must return the very object it changed, so that calls can be chained.
    EXPECT_EQ(&result, &s) << c.name << ' ' << c.what;
    EXPECT_EQ(textOf(s), c.result) << c.name << ' ' << c.what;
  }
}

TEST(DosStrTest, NullNameStaysNull) {
  for (auto op : {forceCfg, defCfg, justPath, justFile}) {
    dosStr s;
    op(s);
    // operator! yields the stored pointer itself, not a truth value.
    EXPECT_EQ(!s, nullptr);
  }
  dosStr s;
  s.fullPath();
  EXPECT_EQ(!s, nullptr);
  EXPECT_FALSE(s.fitsPathBuffer());
}

// A directory name of exactly length characters (at least 2), ending in
// a separator, of components of at most 149 characters.
std::string directoryOf(std::size_t length) {
  std::string dir;
  while (length - dir.size() > 150) dir += std::string(100, 'd') + platform::kDirSeparator;
  // directoryOf(300) takes two blocks of 101, then fills the last 98 with 97 letters and a
  // separator.
  return dir + std::string(length - dir.size() - 1, 'd') + platform::kDirSeparator;
}

// No part and no rebuilt name is cut: a name at the limit of a path
// buffer or beyond it, and a directory, a name or an extension longer
// than 255 characters, come out whole, and fitsPathBuffer tells which fit.
TEST(DosStrTest, LongNamesAreRebuiltWhole) {
  // One place in the buffer is needed for the terminating null.
  const std::size_t longest = kPathBufferSize - 1;
  // Programs whose configuration name is exactly longest characters, one
  // more, and one whose own path is longest characters.
  const std::string atLimit = directoryOf(longest - 10) + "etrail";
  // The name atLimit has longest - 10 + 6 characters, and .CFG brings it to longest; this one
  // starts one character longer.
  const std::string beyond = directoryOf(longest - 9) + "etrail";
  const std::string whole = directoryOf(longest - 6) + "etrail";
  const std::string deep = directoryOf(300);
  const std::string longName(300, 'n'), longExt = "." + std::string(400, 'x'), hugeExt(600, 'E');
  const struct {
    std::string name;
    const char *what;
    std::function<dosStr &(dosStr &)> op;
    std::string result;
  } cases[] = {
      {atLimit, "forceExt to the limit", forceCfg, atLimit + ".CFG"},
      {beyond, "forceExt beyond the limit", forceCfg, beyond + ".CFG"},
      {whole, "forceExt on a name of the limit", forceCfg, whole + ".CFG"},
      {deep + "etrail", "forceExt below a deep directory", forceCfg, deep + "etrail.CFG"},
      {deep + "etrail", "justPath below a deep directory", justPath, deep},
      {deep + "etrail", "justFile below a deep directory", justFile, "etrail"},
      {deep + longName + longExt, "justFile of long parts", justFile, longName + longExt},
      {deep + longName, "defExt on a long name", defCfg, deep + longName + ".CFG"},
      {"C:\\FIDO\\ETRAIL", "forceExt of a long extension",
       [&](dosStr &s) -> dosStr & { return s.forceExt(hugeExt.c_str()); }, "C:\\FIDO\\ETRAIL." + hugeExt},
  };
  ASSERT_EQ(cases[0].result.size(), longest);
  ASSERT_EQ(cases[1].result.size(), longest + 1);
  ASSERT_EQ(whole.size(), longest);
  for (const auto &c : cases) {
    dosStr s(c.name.c_str());
    c.op(s);
    EXPECT_EQ(textOf(s), c.result) << c.what;
    EXPECT_EQ(s.fitsPathBuffer(), c.result.size() <= longest) << c.what;
  }
}

// The absolute form of a relative name fills a path buffer, or would need
// one character more and leaves the name as it was, not cut.
TEST(DosStrTest, FullPathAtAndBeyondTheLimit) {
  etest::TempDir dir;
  // Declared after dir, so it is destroyed first and restores the old working directory before dir
  // goes away.
  cDir guard(dir.path().c_str());
  ASSERT_EQ(guard.valid(), 1);
  const std::string here = etest::currentDirectory() + platform::kDirSeparator;
  const std::size_t longest = kPathBufferSize - 1;
  // Keeps the unsigned subtraction below from wrapping and gives directoryOf at least the two
  // characters it needs.
  ASSERT_LT(here.size() + 10, longest);
  for (std::size_t extra : {0, 1}) {
    // The file name has 5 characters, so here plus relative comes to longest + extra.
    std::string relative = directoryOf(longest + extra - here.size() - 5) + "x.cfg";
    dosStr name(relative.c_str());
    name.fullPath();
    EXPECT_EQ(textOf(name), extra ? relative : here + relative) << extra;
  }
}

TEST(DosStrTest, FullPathResolvesAgainstTheCurrentDirectory) {
  etest::TempDir dir;
  cDir guard(dir.path().c_str());
  ASSERT_EQ(guard.valid(), 1);
  std::string here = etest::currentDirectory();

  // The test creates no directory sub, so the .. has to be resolved by text alone.
  dosStr relative("sub/../etrail.cfg");
  relative.fullPath();
  EXPECT_EQ(textOf(relative), here + platform::kDirSeparator + "etrail.cfg");

  dosStr empty("");
  empty.fullPath();
  // An empty name stays empty and does not turn into the current directory.
  EXPECT_EQ(textOf(empty), "");
}

}  // namespace
