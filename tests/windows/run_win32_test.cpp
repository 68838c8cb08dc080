// End-to-end runs of the Windows build of etrail: a node directory with
// ETRAIL.EXE and its configuration, runs started by CreateProcess from a
// caller's directory on another drive, and byte-exact checks of the files
// written in text mode (CR LF) with Windows paths.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/packet_writer.h"
#include "tests/windows/win_support.h"

namespace {

using etest::PacketWriter;
using wtest::ScratchDir;

struct RunResult {
  std::string out, err;
  DWORD status;
};

// A handle that a child process inherits as a standard stream.
HANDLE inheritableFile(const std::string &name, DWORD access, DWORD creation) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return CreateFileA(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, creation, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

// The process's environment with the per-drive directory variables
// ("=X:") replaced by the given ones.
std::string environmentWith(const std::vector<std::string> &driveDirs) {
  std::string block;
  for (const std::string &v : driveDirs) block += v + '\0';
  char *env = GetEnvironmentStringsA();
  for (const char *p = env; *p; p += std::strlen(p) + 1) {
    std::string entry = p;
    bool driveDir = entry.size() > 3 && entry[0] == '=' && entry[2] == ':' && entry[3] == '=';
    if (!driveDir) block += entry + '\0';
  }
  FreeEnvironmentStringsA(env);
  return block + '\0';
}

// A node directory FIDO holding the program as ETRAIL.EXE, a caller's
// directory and runs between them. By default the caller is on a second
// drive where the machine has one.
class Node {
 public:
  Node() : Node(wtest::tempDir(), otherOrTemp()) {}
  Node(const std::string &nodeParent, const std::string &callerParent) : home_(nodeParent), caller_(callerParent) {
    fido_ = home_ / "FIDO";
    if (!wtest::makeDir(fido_) || !wtest::makeDir(fido_ + "\\IN")) throw std::runtime_error("no node directory");
    if (!CopyFileA(ETRAIL_EXE, exe().c_str(), FALSE)) throw std::runtime_error("cannot copy " ETRAIL_EXE);
  }

  const std::string &dir() const { return fido_; }
  std::string operator/(const std::string &name) const { return fido_ + "\\" + name; }
  std::string exe() const { return *this / "ETRAIL.EXE"; }

  void write(const std::string &name, const std::string &bytes) const { etest::writeFile(*this / name, bytes); }
  std::string read(const std::string &name) const { return etest::readFile(*this / name); }
  bool has(const std::string &name) const { return etest::fileExists(*this / name); }

  // Runs the program with its full path, from the caller's directory, with
  // the given per-drive directories ("=C:=C:\DIR") in its environment.
  RunResult run(const std::string &args = "", const std::vector<std::string> &driveDirs = {}) const {
    const std::string out = caller_ / ".out", err = caller_ / ".err";
    HANDLE hOut = inheritableFile(out, GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE hErr = inheritableFile(err, GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE hIn = inheritableFile("NUL", GENERIC_READ, OPEN_EXISTING);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = hIn;
    si.hStdOutput = hOut;
    si.hStdError = hErr;
    PROCESS_INFORMATION pi{};
    std::string command = "\"" + exe() + "\" " + args;
    std::string env = environmentWith(driveDirs);
    BOOL started =
        CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, &env[0], caller_.path().c_str(), &si, &pi);
    DWORD status = 0xFFFFFFFF;
    if (started) {
      WaitForSingleObject(pi.hProcess, INFINITE);
      GetExitCodeProcess(pi.hProcess, &status);
      CloseHandle(pi.hThread);
      CloseHandle(pi.hProcess);
    }
    CloseHandle(hIn);
    CloseHandle(hOut);
    CloseHandle(hErr);
    EXPECT_TRUE(started) << command;
    RunResult result{etest::readFile(out), etest::readFile(err), status};
    DeleteFileA(out.c_str());
    DeleteFileA(err.c_str());
    EXPECT_TRUE(callerIsEmpty()) << "the run wrote into the caller's directory " << caller_.path();
    return result;
  }

 private:
  static std::string otherOrTemp() {
    std::string other = wtest::otherDriveDir();
    return other.empty() ? wtest::tempDir() : other;
  }

  bool callerIsEmpty() const {
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA((caller_ / "*").c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) return true;
    bool empty = true;
    do empty = empty && (!std::strcmp(data.cFileName, ".") || !std::strcmp(data.cFileName, ".."));
    while (FindNextFileA(h, &data));
    FindClose(h);
    return empty;
  }

  ScratchDir home_;
  ScratchDir caller_;
  std::string fido_;
};

// The three messages whose PATH lines give the links of the report below.
std::string workedExamplePacket() {
  PacketWriter w;
  w.addEcho("MY.ECHO", {"25/3 100/7 1"});
  w.addEcho("MY.ECHO", {"25/3 25/9", "100/1"});
  w.addEcho("MY.ECHO", {"100/12 1"});
  return w.bytes();
}

const char kWorkedExampleReport[] =
    "/*{\r\n"
    "  Path for MY.ECHO:\r\n"
    "\xC0\xC4\xC4"
    "100/1\r\n"
    "   \xC3\xC4\xC4"
    "100/7\r\n"
    "   \xB3  \xC0\xC4\xC4"
    "25/3\r\n"
    "   \xC3\xC4\xC4"
    "100/12\r\n"
    "   \xC0\xC4\xC4"
    "25/9\r\n"
    "      \xC0\xC4\xC4"
    "25/3\r\n";

// Bytes of the five links of the worked example, receiver first, in the
// order in which they were harvested.
std::string workedExampleLinks(unsigned day) {
  return etest::linkBytes(100, 7, 25, 3, day) + etest::linkBytes(100, 1, 100, 7, day) +
         etest::linkBytes(25, 9, 25, 3, day) + etest::linkBytes(100, 1, 25, 9, day) +
         etest::linkBytes(100, 1, 100, 12, day);
}

const std::string kBanner = "ETRAIL.EXE - Echotrail v1.06\r\n";

TEST(WindowsRun, WorkedExampleIsWrittenWithCrLf) {
  Node node;
  node.write("ETRAIL.CFG", "PktPath " + node / "IN" + "\r\nLog etrail.log\r\nArea 1 MY.ECHO 60 100/1\r\n");
  node.write("IN\\0000abcd.pkt", workedExamplePacket());
  unsigned before = etest::todayDayNumber();
  RunResult r = node.run();
  unsigned after = etest::todayDayNumber();

  EXPECT_EQ(r.status, 0u);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, kBanner +
                       "Read config file... OK\r\nReading database .OK\r\nScan .pkt-files .OK\r\n"
                       "Handling database .OK\r\n");
  EXPECT_EQ(node.read("1.pth"), kWorkedExampleReport);
  std::string links = node.read("1.lkd");
  EXPECT_TRUE(links == workedExampleLinks(before) || links == workedExampleLinks(after));
  EXPECT_EQ(etest::maskLogDates(node.read("etrail.log")),
            "\r\n\xFE <date>\r\nScan 3 messages in 1 packets\r\nResult: 0 records deleted, 5 new records\r\n");
  EXPECT_TRUE(node.has("IN\\0000abcd.pkt"));
}

TEST(WindowsRun, FileWithoutArchiveAttributeIsNotScanned) {
  Node node;
  node.write("ETRAIL.CFG", "PktPath IN\r\nKillPkt Yes\r\nLog etrail.log\r\nArea 1 MY.ECHO 60 100/1\r\n");
  PacketWriter seen, unseen;
  seen.addEcho("MY.ECHO", {"100/7 1"});
  unseen.addEcho("MY.ECHO", {"100/9 1"});
  node.write("IN\\a.pkt", seen.bytes());
  node.write("IN\\b.pkt", unseen.bytes());
  if (!wtest::clearArchive(node / "IN\\b.pkt")) GTEST_SKIP() << wtest::kArchiveStaysSet;

  RunResult r = node.run("/D3");
  EXPECT_EQ(r.status, 0u);
  EXPECT_EQ(r.err, "");
  std::string log = etest::maskLogDates(node.read("etrail.log"));
  EXPECT_NE(log.find("Deb3: Process a.pkt file\r\nScan 1 messages in 1 packets\r\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("b.pkt"), std::string::npos) << log;
  EXPECT_FALSE(node.has("IN\\a.pkt"));
  EXPECT_TRUE(node.has("IN\\b.pkt"));
  EXPECT_EQ(node.read("1.pth"),
            "/*{\r\n  Path for MY.ECHO:\r\n\xC0\xC4\xC4"
            "100/1\r\n   \xC0\xC4\xC4"
            "100/7\r\n");
}

// Every form of PktPath names the same directory; a damaged packet is
// reported with the path built from it, a backslash added where needed.
TEST(WindowsRun, PacketDirectoryFormsAndThePathsBuiltFromThem) {
  Node node;
  const std::string drive = node.dir().substr(0, 2);
  struct Case {
    std::string pktPath, packetDir, reported;
  };
  const Case cases[] = {
      {node / "IN", node / "IN", node / "IN\\bad.pkt"},
      {node / "IN\\", node / "IN", node / "IN\\bad.pkt"},
      {"IN", node / "IN", "IN\\bad.pkt"},
      {drive + "IN", node / "IN", drive + "IN\\bad.pkt"},
      {drive, node.dir(), drive + "bad.pkt"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.pktPath);
    node.write("ETRAIL.CFG", "PktPath " + c.pktPath + "\r\nLog etrail.log\r\nArea 1 MY.ECHO 60 100/1\r\n");
    PacketWriter w;
    w.addEcho("MY.ECHO", {"100/7 1"});
    etest::writeFile(c.packetDir + "\\good.pkt", w.bytes());
    etest::writeFile(c.packetDir + "\\bad.pkt", std::string(57, '\0'));
    DeleteFileA((node / "etrail.log").c_str());

    RunResult r = node.run();
    EXPECT_EQ(r.status, 0u);
    EXPECT_EQ(r.err, "Incorrect packet file (or version): " + c.reported + "\r\n");
    std::string log = etest::maskLogDates(node.read("etrail.log"));
    EXPECT_NE(log.find("Scan 1 messages in 2 packets\r\n"), std::string::npos) << log;
    DeleteFileA((c.packetDir + "\\good.pkt").c_str());
    DeleteFileA((c.packetDir + "\\bad.pkt").c_str());
  }
}

// A bare drive as PktPath is that drive's current directory, which the
// caller hands down in the environment variable "=X:" when the program
// and the caller are on another drive.
TEST(WindowsRun, BareDrivePacketPathUsesTheCallersDirectoryOfThatDrive) {
  const std::string other = wtest::otherDriveDir();
  if (other.empty()) GTEST_SKIP() << "no second drive";
  Node node(other, other);
  ScratchDir inbound;
  const std::string drive = inbound.path().substr(0, 2);
  node.write("ETRAIL.CFG", "PktPath " + drive + "\r\nLog etrail.log\r\nArea 1 MY.ECHO 60 100/1\r\n");
  PacketWriter w;
  w.addEcho("MY.ECHO", {"100/7 1"});
  etest::writeFile(inbound / "in.pkt", w.bytes());

  RunResult r = node.run("/D3", {"=" + drive + "=" + inbound.path()});
  EXPECT_EQ(r.status, 0u);
  EXPECT_EQ(r.err, "");
  std::string log = etest::maskLogDates(node.read("etrail.log"));
  EXPECT_NE(log.find("Deb3: Process in.pkt file\r\nScan 1 messages in 1 packets\r\n"), std::string::npos) << log;
  EXPECT_EQ(node.read("1.pth"),
            "/*{\r\n  Path for MY.ECHO:\r\n\xC0\xC4\xC4"
            "100/1\r\n   \xC0\xC4\xC4"
            "100/7\r\n");
}

TEST(WindowsRun, MissingConfigurationIsLookedForBesideTheProgram) {
  Node node;
  RunResult r = node.run("/D3");
  EXPECT_EQ(r.status, 1u);
  EXPECT_EQ(r.out, kBanner);
  EXPECT_EQ(r.err, "Can not open file " + node / "ETRAIL.CFG" +
                       " (ETRAIL_CONFIG is not set); name the configuration with -c FILE\r\n");
}

}  // namespace
