// Writes the seed corpus of every fuzz target: sound inputs, and a few
// damaged ones, made with the project's own writers (the tests' packet
// writer, the message library's sendMsg and msg2base, libarchive's writers).
//   fuzz_make_seeds <directory>   writes <directory>/<target>/<seed>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "lib/date.h"
#include "msglib/hudson.h"
#include "msglib/sendmsg.h"
#include "platform/platform.h"
#include "tests/support/packet_writer.h"
#ifdef ETRAIL_BUNDLE_SEEDS
#include "tests/support/archive_writer.h"
#endif
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

using etest::PackedMessage;
using etest::PacketWriter;

// main sets it once, as an absolute path, before any of the seed functions runs; seed() puts every
// file below it.
fs::path outDir;

// Truncates a seed of the same name, so a rerun replaces it; seeds whose names are no longer used
// stay behind. Binary mode keeps the CR, LF and NUL bytes as given.
void seed(const std::string &target, const std::string &name, const std::string &bytes) {
  fs::create_directories(outDir / target);
  std::ofstream out(outDir / target / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream in a failed state, so this check after the write covers it
  // too. The exception ends the whole run in main.
  if (!out) throw std::runtime_error("cannot write seed " + name);
}

// A file that cannot be opened reads as empty and raises no error.
std::string slurp(const fs::path &name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Gives a fresh writer with no message yet, its header going from 100/7 to 100/1 in zone 2; each
// caller adds its own areas.
PacketWriter typeTwoPlus() {
  PacketWriter p;
  p.header.origNet = 100;
  p.header.origNode = 7;
  p.header.destNet = 100;
  p.header.destNode = 1;
  p.header.origZone = p.header.destZone = 2;
  p.header.fill = etest::typeTwoPlusFill(2, 2, 0, 0);
  return p;
}

void packetSeeds() {
  PacketWriter worked;
  worked.addEcho("MY.ECHO", {"25/3 100/7 1"});
  worked.addEcho("MY.ECHO", {"25/3 25/9", "100/1"});
  worked.addEcho("MY.ECHO", {"100/12 1"});
  seed("packet", "worked-example", worked.bytes());

  PacketWriter mixed = typeTwoPlus();
  mixed.addEcho("fido.sysop", {"2:5020/1 2:463/7.1 463/100 7 -3/-4"});
  mixed.addEcho("NET.CHAT", {"5020/1 2"});
  mixed.addEcho("UNKNOWN.AREA", {"1/1 2/2"});
  mixed.addEcho("my.echo", {"", "450/77 78", "450/79"});
  seed("packet", "type2plus-several-areas", mixed.bytes());

  PacketWriter netmailFirst;
  PackedMessage netmail;
  netmail.text = "\x01INTL 2:100/1 2:100/7\rHello\r";
  netmailFirst.add(netmail);
  netmailFirst.addEcho("MY.ECHO", {"1/1 1/2"});
  seed("packet", "netmail-first", netmailFirst.bytes());

  PacketWriter cut;
  cut.addEcho("MY.ECHO", {"100/1 100/2"});
  cut.messages.back().textTerminated = false;
  cut.zeroWord = false;
  // With terminator and closing word left out, the packet would end in its text. A reader that
  // ends the text at the first NUL uses up one of these two bytes and finds a single byte where
  // the closing zero word needs two.
  std::string cutBytes = cut.bytes() + std::string(2, '\0');
  seed("packet", "text-without-nul", cutBytes);

  PacketWriter badMonth;
  // A packet header counts its months from 0 to 11, so 13 is out of range.
  badMonth.header.month = 13;
  badMonth.addEcho("MY.ECHO", {"1/1 1/2"});
  seed("packet", "month-13", badMonth.bytes());
  seed("packet", "header-only", PacketWriter().bytes());

  PacketWriter longPath;
  std::string line;
  // Entries run from "100/0 " to "399/299 ": 10 of 6 characters, 90 of 7 and 200 of 8, which makes
  // 2290, so that each of the two path lines alone exceeds 2000.
  for (int i = 0; i < 300; i++) line += std::to_string(100 + i) + "/" + std::to_string(i) + " ";
  longPath.addEcho("MY.ECHO", {line, line});
  seed("packet", "path-over-2000", longPath.bytes());
}

#ifdef ETRAIL_BUNDLE_SEEDS
// Bundles as tossers pack them, written by libarchive's writers: packets
// stored, deflated, encrypted and in 7-Zip, and beside them the entries a
// hostile or careless sender adds; and ZIP bombs of overlapping members.
void bundleSeeds() {
  using etest::ArchiveKind;
  PacketWriter first;
  first.addEcho("MY.ECHO", {"25/3 100/7 1"});
  first.addEcho("NET.CHAT", {"25/3 25/9", "100/1"});
  PacketWriter second = typeTwoPlus();
  second.addEcho("fido.sysop", {"2:5020/1 2:463/7.1 463/100 7"});
  second.addEcho("MY.ECHO", {"100/12 1"});
  const std::vector<etest::ArchiveMember> two{{"0000fe01.pkt", first.bytes()}, {"0000FE02.PKT", second.bytes()}};
  seed("bundle", "zip-stored", etest::archiveBytes(ArchiveKind::kZipStored, two));
  const std::string deflated = etest::archiveBytes(ArchiveKind::kZipDeflated, two);
  seed("bundle", "zip-deflated", deflated);
  seed("bundle", "zip-encrypted", etest::archiveBytes(ArchiveKind::kZipEncrypted, two));
  seed("bundle", "7zip", etest::archiveBytes(ArchiveKind::kSevenZip, two));
  // Only the last of the five entries is a plain packet name at the top level. Before it come a
  // text file, the entry "in", a packet below that and a whole bundle inside the bundle.
  seed("bundle", "zip-beside-the-packets",
       etest::archiveBytes(ArchiveKind::kZipDeflated, {{"readme.txt", "Hello\r\n"},
                                                        {"in", "", true},
                                                        {"in/0000fe03.pkt", first.bytes()},
                                                        {"0019000a.mo0", deflated},
                                                        {"0000fe04.pkt", second.bytes()}}));
  // A ZIP file keeps its central directory at the end, so the first half has lost the record that
  // leads to it.
  seed("bundle", "zip-cut-in-a-member", deflated.substr(0, deflated.size() / 2));
  seed("bundle", "zip-bomb-overlapping", etest::zipBomb(etest::ZipBomb::kOverlapping, 64 * 1024, 8));
  seed("bundle", "zip-bomb-overlapping-zip64", etest::zipBomb(etest::ZipBomb::kOverlapping, 64 * 1024, 8, true));
  seed("bundle", "zip-bomb-seek-back", etest::zipBomb(etest::ZipBomb::kSeekBack, 1024, 16));
}
#endif

// The braces matter: they make a string of exactly these two characters, zeros included, while
// parentheses would take the first as a repeat count. harvestInput(0, 2, text) starts with the
// bytes 00 02, and the text follows from offset 2.
std::string harvestInput(unsigned char keep, unsigned char day, const std::string &text) {
  return std::string{static_cast<char>(keep), static_cast<char>(day)} + text;
}

void harvestSeeds() {
  seed("harvest", "worked", harvestInput(0, 2, etest::echoText("MY.ECHO", {"25/3 25/9", "100/1"})));
  seed("harvest", "zones-points", harvestInput(0, 2, etest::echoText("E", {"2:5020/1 2:463/7.1 463/100 7 -3/-4"})));
  // Written out by hand to have a SEEN-BY line before the paths, two PATH lines in a row with
  // their \x01 byte, and a last one without it.
  seed("harvest", "seen-by-and-kludges",
       harvestInput(4, 0,
                    "AREA:E\r\x01MSGID: 1:2/3 1\rtext\rSEEN-BY: 1/1 2\r\x01PATH: 1/1 2\r\x01PATH: 3/3\rPATH: 9/9\r"));
  seed("harvest", "negative-keep", harvestInput(3, 4, etest::echoText("E", {"1/1 1/2"})));
  // 4294967296 is 2 to the 32nd power and 70000 is above 65535; "x/" and "/9" each lack a number
  // on one side.
  seed("harvest", "huge-numbers", harvestInput(5, 2, etest::echoText("E", {"99999999999/1 4294967296/70000 x/ /9"})));
}

void configSeeds() {
  seed("config", "example-node",
       "; example\r\nAddress 100/1\r\nPktPath in\r\nKillPkt No\r\nLog etrail.log\r\nShift 3\r\n"
       "Area 1 FIDO.SYSOP 60\r\nArea 2 NET.CHAT 30 5020/1\r\nArea 3 LOCAL.TEST 14\r\n");
  // The literal is broken after \x1A because the A of "Area" is a hex digit and would otherwise
  // become part of the escape. The area line behind that byte lies past the old end-of-file mark.
  seed("config", "every-keyword",
       "Files\nShift 4x\nKillPkt Yes\nAddress 450/77.1\nPktPath C:\\IN ; inbound\n\tArea\t-5 MY.ECHO 30 text\n"
       "Area 10 ECHO 30 450\nArea 10 ECHO\nBogus line\n# comment\n  ; comment\nShift\nLog\n\x1A"
       "Area 11 AFTER.EOF 1\n");
  // The first line has 1110 characters before its newline, the second a tag of 99, so the input
  // also shows how reading goes on after an overlong line.
  seed("config", "long-line", "Area 1 " + std::string(1100, 'T') + " 30\nArea 2 " + std::string(99, 'U') + " 3\n");
}

void exportSeeds() {
  const std::string head = "etrail-export 1\n# comment\nnode 2:100/7.1\nmade 2026-12-22\n";
  seed("export", "two-areas",
       std::string(1, '\x07') + head + "area ECHO.ONE\nlink 100/1 100/7 2026-12-22\nlink -1/5 100/1 2026-02-28\n" +
           "area two\nlink 1/1 1/2 2026-12-22\nend\n");
  // Holds a link before any area, a 30 February, an unknown word and a line after "end". The
  // leading zero byte is built by count, since a literal starting with it would give an empty
  // string.
  seed("export", "refused-lines",
       std::string(1, '\x00') + head + "link 1/1 1/2 2026-12-22\narea A\nlink 1/1 1/2 2026-02-30\nbogus\nend\nmore\n");
  seed("export", "roots-and-loops",
       std::string(1, '\x10') + "etrail-export 2\nnode 2:100/7\nmade 2026-12-22 23:59:59 -0930\narea A\nroot 2:100/1\n" +
           "loop 2026-12-20 100/7 -1/5 100/7\nlink 100/1 100/7 2026-12-22\nroot 1/1\nloop 2026-12-23 1/1 1/2 1/1\nend\n");
  // Stops in the middle of a link line, with neither a line end nor an "end" line.
  seed("export", "crlf-cut", std::string(1, '\xff') + "etrail-export 1\r\nnode 1/1\r\nmade 2026-12-22\r\narea A\r\nlink");
}

void databaseSeeds() {
  std::tm now = platform::toLocalTime(fuzz::kFuzzNow);
  // tm_year counts from 1900 and tm_mon from 0, so 126 and 11 stand for December 2026. The local
  // day is used because the runs take theirs the same way.
  unsigned day = kDate(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday).dayNumber;
  // The dates are today, 30 days ago, tomorrow and yesterday. The fourth record repeats the link
  // of the first with an older date, and the third holds both ends of the 16-bit range.
  std::string records = etest::linkBytes(100, 1, 100, 7, day) + etest::linkBytes(100, 7, 25, 3, day - 30) +
                        etest::linkBytes(-1, -32768, 32767, 0, day + 1) + etest::linkBytes(100, 1, 100, 7, day - 1);
  seed("database", "ageing", std::string(1, '\0') + records);
  seed("database", "partial-tail", std::string(1, '\4') + records + "tail!");
  seed("database", "keep-nothing", std::string(1, '\1') + records);
  seed("database", "empty", std::string(1, '\0'));
}

void loopsSeeds() {
  // The lengths are given because the bytes contain NULs: without the 8, the string would stop
  // after five bytes. A length must be changed along with its literal.
  const std::string head = std::string("ETLP\x01\x00\x02\x00", 8);
  const std::string first = std::string("\x5C\x81\x25\x00\x03\x00\x00\x00\x03\x00", 10) +
                            std::string("\x64\x00\x07\x00\x64\x00\x0C\x00\x64\x00\x07\x00", 12);
  const std::string second = std::string("\x5B\x81\x25\x00\x01\x00\x00\x00\x04\x00", 10) +
                             std::string("\xFF\xFF\x05\x00\x00\x80\xFF\x7F\x64\x00\x01\x00\xFF\xFF\x05\x00", 16);
  seed("loops", "two-loops", head + first + second);
  seed("loops", "no-loop", std::string("ETLP\x01\x00\x00\x00", 8));
  seed("loops", "one-twice", head + first + first);
}

// A message posted by sendMsg into dir, read back whole.
std::string postedMessage(const fs::path &dir, const char *origin, const char *destination, std::uint16_t xflags,
                          const char *text, const char *pid, const char *reply) {
  Addr orig, dest;
  orig.set(origin);
  dest.set(destination);
  // The temporary path string lives until the call returns. The name that comes back is in
  // sendMsg's own buffer, so the file is read at once and only its content is handed on.
  char *name = sendMsg(dir.string().c_str(), "Sysop", "Someone Else", orig, dest, "A subject",
                       kAttrPrivate | kAttrLocal, xflags, text, pid, reply);
  if (!name) throw std::runtime_error("sendMsg failed");
  return slurp(name);
}

void messageSeeds(const fs::path &work) {
  fs::path dir = work / "netmail";
  fs::create_directories(dir);
  std::string plain = postedMessage(dir, "2:463/7", "2:463/100.3", 0x0003, "Hello\r", nullptr, nullptr);
  std::string points = postedMessage(dir, "1:2/3.4", "3:4/5.6", 0,
                                     "\x01PID: other\r\x01"
                                     "ENC\rline\r",
                                     "etrail 1.06", "1:2/3 1234");
  seed("message", "sendmsg-all-buffers", std::string(1, '\x3F') + plain);
  seed("message", "sendmsg-points-no-buffers", std::string(1, '\x40') + points);
  // The header of a *.MSG file takes 190 bytes, so this keeps the header and drops the text. The
  // loop adds 22 lines of 46 bytes, 1012 in all, cycling through a, b and c so that every third
  // line is equal.
  std::string equalLines = plain.substr(0, 190);
  for (int i = 0; i < 22; i++) equalLines += std::string(45, 'a' + i % 3) + "\r";
  seed("message", "equal-lines", std::string(1, '\x3F') + equalLines + '\0');
  // One byte less than a whole header.
  seed("message", "short", std::string(1, '\x3F') + plain.substr(0, 189));
}

void addrSeeds() {
  int n = 0;
  for (const char *text : {"2:463/7", "2:463/100.3", " \t1:2/3.4xyz", "65536:1/1", "2:5020/1.65535", "", "1:2",
                           "-1:2/3", "1:2/3.", "99999999999999999999999999999999999999999:1/1"})
    seed("addr", "addr-" + std::to_string(n++), text);
}

void strtokSeeds() {
  // The NUL between the two parts is added as a char, because a literal would be cut there when
  // made into a string.
  seed("strtok", "quotes", std::string(" ,") + '\0' + "  word, \"quoted part\" last");
  seed("strtok", "word-then-quote", std::string(" ") + '\0' + "word\"quoted\"rest \"\" \"open");
  seed("strtok", "config-line", std::string(" \t") + '\0' + "  \tArea\t1 MY.ECHO  30 \t \r\n");
}

// The separator goes before every part but the first, so an empty part keeps its place.
std::string joined(const std::vector<std::string> &parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); i++) out += (i ? fuzz::kPartSeparator : "") + parts[i];
  return out;
}

// The order is relied on below: after the arguments and the message, msginfo.bbs is part 2 and
// msgtxt.bbs the last.
const char *const kBaseFiles[] = {"msginfo.bbs", "msgidx.bbs", "msgtoidx.bbs", "msghdr.bbs", "msgtxt.bbs"};

std::vector<std::string> baseParts(const std::string &arguments, const std::string &message, const fs::path &base) {
  std::vector<std::string> parts{arguments, message};
  for (const char *file : kBaseFiles) parts.push_back(slurp(base / file));
  return parts;
}

void hudsonSeeds(const fs::path &work) {
  fs::path base = work / "hudson";
  fs::create_directories(base);
  for (const char *file : kBaseFiles) {
    std::ofstream out(base / file, std::ios::binary | std::ios::trunc);
    if (std::string(file) == "msginfo.bbs") out << std::string(406, '\0');
  }
  fs::path dir = work / "hudson-netmail";
  fs::create_directories(dir);
  std::string message =
      postedMessage(dir, "2:463/7", "2:463/100.3", 0x0003, std::string(300, 'x').c_str(), nullptr, nullptr);
  // Must come before msg2base fills the files, as baseParts reads them at the time of the call.
  seed("hudson", "empty-base", joined(baseParts("\x05", message, base)));

  // Relies on the directory being new, so that the one message posted there is number 1; main
  // clears the work directory first.
  std::string name = (dir / "1.msg").string();
  if (msg2base(name.c_str(), base.string().c_str(), 5) != kBaseAdded) throw std::runtime_error("msg2base failed");
  std::vector<std::string> one = baseParts(std::string("\xC8\x01\x02", 3), message, base);
  seed("hudson", "one-message", joined(one));
  // Drops the part with its separator, leaving six parts, which differs from a seventh that is
  // empty.
  one.pop_back();
  seed("hudson", "missing-msgtxt", joined(one));
  std::vector<std::string> shortInfo = baseParts("\x01", message, base);
  shortInfo[2].resize(100);
  seed("hudson", "short-msginfo", joined(shortInfo));
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_make_seeds <directory>\n");
    return 2;
  }
  try {
    outDir = fs::absolute(argv[1]);
    fs::path work = outDir / ".work";
    // Clears what a failed run left, since an exception skips the removal at the end.
    fs::remove_all(work);
    fs::create_directories(work);
    // The serials of the seeds' messages come from a state file of their own.
    fido___msgidstate((work / "msgid.seq").string().c_str());
    packetSeeds();
    harvestSeeds();
    configSeeds();
    databaseSeeds();
    loopsSeeds();
    exportSeeds();
    messageSeeds(work);
    addrSeeds();
    strtokSeeds();
    hudsonSeeds(work);
#ifdef ETRAIL_BUNDLE_SEEDS
    bundleSeeds();
#endif
    fs::remove_all(work);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "fuzz_make_seeds: %s\n", e.what());
    return 1;
  }
  return 0;
}
