/*
 * Builds small archives in memory, writes them to a scratch directory and checks the exact
 * sequence of steps a Bundle gives when it is read to its end. The steps() helper drives
 * Bundle::next() and turns its results into plain strings, so a test compares one list that fixes
 * order, wording and count together. The fixture's read() writes the bytes to b.mo0 and hands that
 * path to steps() with the limits under test. Between them the tests cover which members are
 * given, which are skipped with a reason, and which conditions end the whole bundle.
 */
#include "linkdb/bundle.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "tests/support/archive_writer.h"
#include "tests/support/file_systems.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_support.h"

namespace {

using etest::ArchiveKind;
using etest::ArchiveMember;
using etest::archiveBytes;

constexpr std::size_t kHeadroom = 16;

// What a bundle gave, one step after another: "name (size)" for a member
// read, "skipped: reason", "failed: reason"; kEnd ends the list.
std::vector<std::string> steps(platform::FileSystem &files, const std::string &path, const BundleLimits &limits,
                               std::vector<std::string> *contents = nullptr) {
  Bundle bundle(files, path, limits);
  std::vector<std::string> out;
  // One Member serves all the calls, so name, size and content are copied out before the next call
  // refills it.
  Bundle::Member m;
  // The cap turns a bundle that never reports its end into a "no end" entry, which fails the
  // comparison, instead of a test that hangs.
  for (int i = 0; i < 100; i++) {
    Bundle::Step step = bundle.next(m, kHeadroom);
    if (step == Bundle::Step::kEnd) return out;
    if (step == Bundle::Step::kMember) {
      out.push_back(m.name + " (" + std::to_string(m.size) + ")");
      // The length is given explicitly, so content with zero bytes is copied whole and an empty
      // member gives an empty string.
      if (contents) contents->push_back(std::string(reinterpret_cast<char *>(m.bytes) + kHeadroom, m.size));
      // The headroom is the caller's to write.
      for (std::size_t b = 0; b < kHeadroom; b++) m.bytes[b] = 0xAA;
    } else {
      // A failure does not leave the loop: next() is called again and has to answer kEnd,
      // otherwise the extra step would show up in the list.
      out.push_back(std::string(step == Bundle::Step::kSkipped ? "skipped: " : "failed: ") + m.reason);
    }
  }
  out.push_back("no end");
  return out;
}

// Members of an archive of a kind, and the steps of reading it back.
struct StepsCase {
  const char *what;
  std::vector<ArchiveMember> members;
  ArchiveKind kind;
  std::vector<std::string> steps;
};

class BundleTest : public etest::InScratchDir {
 protected:
  void SetUp() override {
    InScratchDir::SetUp();
    // A skip raised in SetUp keeps the test body from running, so no test needs its own check.
    if (!Bundle::supported()) GTEST_SKIP() << "this build reads no bundle";
  }
  // Each call replaces b.mo0, so a test can read many archives in turn; the Bundle of the call
  // before is already destroyed when steps() returns.
  std::vector<std::string> read(const std::string &bytes, const BundleLimits &limits = BundleLimits(),
                                std::vector<std::string> *contents = nullptr) {
    etest::writeFile(at("b.mo0"), bytes);
    return steps(files, at("b.mo0"), limits, contents);
  }
  // Works as an ordinary file system until fail() arms a fault, which only the last test does.
  etest::FaultFileSystem files;
};

TEST_F(BundleTest, ReadsThePacketMembersOfEveryKindInArchiveOrder) {
  const std::string one(300, '1'), two = "second packet";
  const std::vector<ArchiveMember> members = {
      {"b.pkt", one}, {"file_id.diz", "not mail"}, {"sub", "", true}, {"A.PKT", two}, {"empty.pkt", ""}};
  for (ArchiveKind kind : {ArchiveKind::kZipDeflated, ArchiveKind::kZipStored, ArchiveKind::kSevenZip}) {
    SCOPED_TRACE(static_cast<int>(kind));
    std::vector<std::string> contents;
    // The text file and the directory leave no step at all, not even a skipped one, while A.PKT
    // counts as a packet despite its upper case and an empty packet is still given.
    EXPECT_EQ(read(archiveBytes(kind, members), BundleLimits(), &contents),
              (std::vector<std::string>{"b.pkt (300)", "A.PKT (13)", "empty.pkt (0)"}));
    EXPECT_EQ(contents, (std::vector<std::string>{one, two, ""}));
  }
}

TEST_F(BundleTest, HostileMembersAreSkippedAndSaidWhy) {
  const std::string packet = "P";
  // A drive prefix counts as a path even without a slash, as c:z.pkt shows. The line feed in the
  // forged name is reported as a question mark, which keeps the reason on one line. Skipping never
  // stops the reading: where ok.pkt follows, it is still given.
  const StepsCase cases[] = {
      {"a path", {{"in/x.pkt", packet}, {"../y.pkt", packet}, {"c:z.pkt", packet}, {"ok.pkt", packet}},
       ArchiveKind::kZipDeflated,
       {"skipped: member in/x.pkt is named with a path or control characters, not read",
        "skipped: member ../y.pkt is named with a path or control characters, not read",
        "skipped: member c:z.pkt is named with a path or control characters, not read", "ok.pkt (1)"}},
      {"a Windows path, shown as the archive gives it",
       {{"..\\x.pkt", packet}, {"in\\y.pkt", packet}},
       ArchiveKind::kZipDeflated,
       {"skipped: member ..\\x.pkt is named with a path or control characters, not read",
        "skipped: member in\\y.pkt is named with a path or control characters, not read"}},
      {"a Windows path that another member's name becomes", {{"in\\y.pkt", packet}, {"in/y.pkt", packet}},
       ArchiveKind::kZipStored,
       {"skipped: member in/y.pkt is named with a path or control characters, not read",
        "skipped: member in/y.pkt is named with a path or control characters, not read"}},
      {"a forged log line", {{"x\nDeb3: y.pkt", packet}}, ArchiveKind::kZipStored,
       {"skipped: member x?Deb3: y.pkt is named with a path or control characters, not read"}},
      {"archives within", {{"inner.zip", "PK"}, {"0019000a.MO0", "PK"}, {"x.7z", "7z"}, {"ok.pkt", packet}},
       ArchiveKind::kZipStored,
       {"skipped: member inner.zip is an archive, not read", "skipped: member 0019000a.MO0 is an archive, not read",
        "skipped: member x.7z is an archive, not read", "ok.pkt (1)"}},
      {"encrypted", {{"secret.pkt", packet}}, ArchiveKind::kZipEncrypted,
       {"skipped: member secret.pkt is encrypted, not read"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(read(archiveBytes(c.kind, c.members)), c.steps);
  }
}

TEST_F(BundleTest, BoundsHoldWhateverTheArchiveSays) {
  // No case in the first table unpacks more than 2,002 bytes, which is below freeBytes, so there
  // the member and entry limits decide.
  BundleLimits small;
  small.memberBytes = 1000;
  small.entries = 4;
  small.ratio = 20;
  small.freeBytes = 4096;
  const std::string fits(1000, 'x'), over(1001, 'x');
  // Random bytes pack not at all, zeros at about 1,000 to 1.
  std::string noise;
  // A fixed formula gives the same bytes in each run.
  for (int i = 0; i < 900; i++) noise += static_cast<char>((i * 7919 + i / 3) % 251);
  // The member bound is inclusive: 1,000 bytes pass and 1,001 are skipped, with c.pkt still read
  // after it. For the entry bound, a.pkt, d, x.txt and b.pkt use up the four although only two of
  // them give a step, so c.pkt, the fifth, ends the bundle.
  const StepsCase cases[] = {
      {"member size, stored and deflated", {{"a.pkt", fits}, {"b.pkt", over}, {"c.pkt", "c"}},
       ArchiveKind::kZipStored,
       {"a.pkt (1000)", "skipped: member b.pkt expands beyond 1000 bytes, not read", "c.pkt (1)"}},
      {"member size, deflated", {{"b.pkt", over}, {"c.pkt", "c"}}, ArchiveKind::kZipDeflated,
       {"skipped: member b.pkt expands beyond 1000 bytes, not read", "c.pkt (1)"}},
      {"entries of every kind count",
       {{"a.pkt", "a"}, {"d", "", true}, {"x.txt", "x"}, {"b.pkt", "b"}, {"c.pkt", "c"}}, ArchiveKind::kZipStored,
       {"a.pkt (1)", "b.pkt (1)", "failed: more than 4 entries, the rest not read"}},
      {"within the ratio", {{"n.pkt", noise}}, ArchiveKind::kZipDeflated, {"n.pkt (900)"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(read(archiveBytes(c.kind, c.members), small), c.steps);
  }
  // Members of zeros, each within the member bound, pack so well that
  // together they pass the ratio: the rest of the bundle is not read.
  BundleLimits ratio;
  ratio.ratio = 20;
  ratio.freeBytes = 0;
  std::vector<ArchiveMember> bomb;
  // Eight members of 512 KiB make 4 MiB, from a file of only a few KiB.
  for (int i = 0; i < 8; i++) bomb.push_back({"z" + std::to_string(i) + ".pkt", std::string(512 * 1024, '\0')});
  std::vector<std::string> got = read(archiveBytes(ArchiveKind::kZipDeflated, bomb), ratio);
  // Must stop the test here, since back() on an empty vector is undefined.
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back(), "failed: expands beyond 20 times its size, the rest not read");
  // How many members come before the failure depends on how small they pack, so only a bound is
  // checked: fewer than eight steps, the failure included.
  EXPECT_LT(got.size(), bomb.size());
}

TEST_F(BundleTest, EveryByteUnpackedCountsAgainstTheFilesSize) {
  BundleLimits limits;
  limits.ratio = 20;
  limits.freeBytes = 0;
  const std::string zeros(1 << 20, '\0');
  // The last case unpacks 1000 + 1 + 1 = 1,002 bytes. The ZIP headers of three entries alone take
  // 3 * (30 + 46) + 22 = 250 bytes, and 20 times that is 5,000, so it passes even with freeBytes
  // at 0.
  const StepsCase cases[] = {
      // Passed over, but unpacked all the same.
      {"an entry passed over", {{"big.dat", zeros}, {"a.pkt", "a"}}, ArchiveKind::kZipDeflated,
       {"failed: expands beyond 20 times its size, the rest not read"}},
      {"a member too big", {{"big.pkt", zeros + zeros}, {"a.pkt", "a"}}, ArchiveKind::kZipDeflated,
       {"failed: expands beyond 20 times its size, the rest not read"}},
      {"within", {{"a.pkt", std::string(1000, '\0')}, {"b.txt", "b"}, {"c.pkt", "c"}}, ArchiveKind::kZipDeflated,
       {"a.pkt (1000)", "c.pkt (1)"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(read(archiveBytes(c.kind, c.members), limits), c.steps);
  }
}

// ZIP bombs whose members share one kernel: refused before anything is
// unpacked, in their plain and their ZIP64 form, as fast at the size of
// the worst found (4,096 members of 60 MiB, 240 GiB from a 1 MB file) as
// small. Members that only lie close together pass.
TEST_F(BundleTest, MembersThatOverlapAreRefusedAtOnce) {
  struct {
    const char *what;
    std::string bytes;
  } bombs[] = {
      {"overlapping", etest::zipBomb(etest::ZipBomb::kOverlapping, 1 << 20, 20)},
      {"overlapping, ZIP64", etest::zipBomb(etest::ZipBomb::kOverlapping, 1 << 20, 20, true)},
      {"seek-back", etest::zipBomb(etest::ZipBomb::kSeekBack, 4096, 300)},
      {"seek-back, ZIP64", etest::zipBomb(etest::ZipBomb::kSeekBack, 4096, 300, true)},
      {"overlapping, the worst found", etest::zipBomb(etest::ZipBomb::kOverlapping, 60u << 20, 4096)},
  };
  for (const auto &c : bombs) {
    SCOPED_TRACE(c.what);
    // The bombs are built before the clock starts; the time measured covers writing the file and
    // reading it.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(read(c.bytes), (std::vector<std::string>{"failed: members overlap (a ZIP bomb), not read"}));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  }
  // The empty b.pkt has a data range of length zero, so the next member starts right where it
  // ends, which must not be taken for an overlap.
  const std::string tight = archiveBytes(ArchiveKind::kZipStored, {{"a.pkt", "a"}, {"b.pkt", ""}, {"c.pkt", "c"}});
  EXPECT_EQ(read(tight), (std::vector<std::string>{"a.pkt (1)", "b.pkt (0)", "c.pkt (1)"}));
}

TEST_F(BundleTest, DamageEndsTheBundleAfterTheMembersBefore) {
  const std::string packet(2000, 'p');
  // Stored, not deflated, so that the packet text stands verbatim in the archive and can be found
  // there. Searching from the first "b.pkt", its local header, passes over the equal data of
  // a.pkt.
  const std::string good = archiveBytes(ArchiveKind::kZipStored, {{"a.pkt", packet}, {"b.pkt", packet}});
  std::string flipped = good;
  // A byte of b.pkt's data: its stored CRC no longer matches.
  flipped[good.find(packet, good.find("b.pkt")) + 10] = 'q';
  struct {
    const char *what;
    std::string bytes;
    std::vector<std::string> steps;
  } cases[] = {
      {"not an archive", std::string(100, 'x'), {"failed: Unrecognized archive format"}},
      {"empty file", "", {"failed: Unrecognized archive format"}},
      {"damaged member",
       flipped,
       {"a.pkt (2000)", "skipped: member b.pkt is damaged, not read: ZIP bad CRC: 0x2dcf2f24 should be 0xd14729c1"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // A wrong checksum costs only the member it belongs to: b.pkt is skipped and the bundle then
    // ends without a failure.
    EXPECT_EQ(read(c.bytes), c.steps);
  }
  // Cut anywhere in its second member (a bundle still being written), the
  // bundle gives its first member and then a failure, never a cut member
  // as whole; cut in the central directory, both members are whole.
  const std::size_t directory = good.find("PK\x01\x02");
  ASSERT_NE(directory, std::string::npos);
  // The first cut falls at b.pkt's name in its local header, so a.pkt is complete in each of the
  // shortened files.
  for (std::size_t cut = good.find("b.pkt"); cut < directory; cut += 97) {
    SCOPED_TRACE(cut);
    std::vector<std::string> got = read(good.substr(0, cut));
    ASSERT_FALSE(got.empty());
    EXPECT_NE(got.back(), "b.pkt (2000)");
    // rfind with position 0 tests for a prefix only. Either kind of ending is accepted, as where
    // the cut falls may decide which one comes.
    EXPECT_EQ(got.back().rfind("failed: ", 0) == 0 || got.back().rfind("skipped: ", 0) == 0, true) << got.back();
  }
  // Ten bytes of the directory remain, and the loss of the rest adds no failure step.
  EXPECT_EQ(read(good.substr(0, directory + 10)), (std::vector<std::string>{"a.pkt (2000)", "b.pkt (2000)"}));
}

TEST_F(BundleTest, FileThatCannotBeReadFails) {
  // Calls steps() directly, because read() would create the file. The error of opening arrives as
  // the first step, not from the constructor.
  EXPECT_EQ(steps(files, at("none.mo0"), BundleLimits()), (std::vector<std::string>{"failed: No such file or directory"}));
  etest::writeFile(at("b.mo0"), archiveBytes(ArchiveKind::kZipStored, {{"a.pkt", "a"}}));
  // The archive itself is intact, so the failure can come only from the injected error on the
  // first read, and it must not pass for an empty or unrecognized archive.
  files.fail(etest::FileOp::kRead, 1, EIO, "b.mo0", 0);
  EXPECT_EQ(steps(files, at("b.mo0"), BundleLimits()), (std::vector<std::string>{"failed: read error"}));
}

}  // namespace
