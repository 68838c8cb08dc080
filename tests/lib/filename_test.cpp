#include "lib/filename.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "platform/platform.h"
#include "tests/support/test_support.h"

namespace {

std::string textOf(const dosStr &s) {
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
    EXPECT_EQ(&result, &s) << c.name << ' ' << c.what;
    EXPECT_EQ(textOf(s), c.result) << c.name << ' ' << c.what;
  }
}

TEST(DosStrTest, NullNameStaysNull) {
  for (auto op : {forceCfg, defCfg, justPath, justFile}) {
    dosStr s;
    op(s);
    EXPECT_EQ(!s, nullptr);
  }
  dosStr s;
  s.fullPath();
  EXPECT_EQ(!s, nullptr);
}

// Parts are cut when a name is split, the rebuilt name when it is joined;
// nothing is written beyond a path buffer.
TEST(DosStrTest, LongNamesAreCutToAPathBuffer) {
  const std::size_t longest = kPathBufferSize - 1;
  dosStr longName(("C:\\" + std::string(300, 'A') + ".EXE").c_str());
  longName.forceExt("CFG");
  std::string expected = ("C:\\" + std::string(kNamePartMax, 'A') + ".CFG").substr(0, longest);
  EXPECT_EQ(textOf(longName), expected);

  // A directory cut inside a component gets a separator again.
  std::string deepDir;
  while (deepDir.size() < 400) deepDir += "DIRECTORY\\";
  dosStr deep((deepDir + "ETRAIL.EXE").c_str());
  deep.justPath();
  EXPECT_LE(std::strlen(!deep), longest);
  EXPECT_EQ(textOf(deep), (deepDir.substr(0, kNamePartMax) + platform::kDirSeparator).substr(0, longest));

  dosStr longExt(("NAME." + std::string(400, 'x')).c_str());
  longExt.justFile();
  EXPECT_EQ(textOf(longExt), ("NAME." + std::string(kNamePartMax - 1, 'x')).substr(0, longest));

  dosStr hugeExt("C:\\FIDO\\ETRAIL");
  hugeExt.forceExt(std::string(600, 'E').c_str());
  EXPECT_EQ(std::strlen(!hugeExt), longest);
  EXPECT_EQ(textOf(hugeExt).substr(0, 16), "C:\\FIDO\\ETRAIL.E");
}

TEST(DosStrTest, FullPathResolvesAgainstTheCurrentDirectory) {
  etest::TempDir dir;
  cDir guard(dir.path().c_str());
  ASSERT_EQ(guard.valid(), 1);
  std::string here = etest::currentDirectory();

  dosStr relative("sub/../etrail.cfg");
  relative.fullPath();
  EXPECT_EQ(textOf(relative), here + platform::kDirSeparator + "etrail.cfg");

  dosStr empty("");
  empty.fullPath();
  EXPECT_EQ(textOf(empty), "");
}

}  // namespace
