#include "tests/support/test_support.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace etest {

TempDir::TempDir() {
  static std::atomic<int> serial{0};
  for (;;) {
    fs::path p =
        fs::temp_directory_path() / ("etrail-test-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
    std::error_code ec;
    if (fs::create_directory(p, ec)) {
      path_ = p.string();
      return;
    }
    if (ec) throw std::runtime_error("cannot create " + p.string());
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string TempDir::operator/(const std::string &name) const {
#ifdef _WIN32
  return path_ + "\\" + name;
#else
  return path_ + "/" + name;
#endif
}

std::string readFile(const std::string &name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + name);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void writeFile(const std::string &name, const std::string &bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + name);
  out << bytes;
}

std::string textMode(const std::string &text) {
#ifdef _WIN32
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
#else
  return text;
#endif
}

bool fileExists(const std::string &name) { return fs::exists(name); }

std::string currentDirectory() { return fs::current_path().string(); }

std::string linkBytes(int toNet, int toNode, int fromNet, int fromNode, unsigned lastSeen) {
  std::string out;
  for (int v : {toNet, toNode, fromNet, fromNode}) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
  }
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((lastSeen >> shift) & 0xFF);
  return out;
}

}  // namespace etest
