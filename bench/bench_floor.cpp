// bench_floor: the I/O that any program doing etrail's job must do, and
// nothing else, so that the benchmark can set etrail's time against it.
//
//   bench_floor MANIFEST [THREADS]
//
// Run in the node's directory. Each line of MANIFEST is one file:
//
//   r NAME        read the file whole (a packet, a database)
//   s NAME SIZE   write SIZE bytes to a new file beside NAME, sync it and
//                 rename it over NAME (a database)
//   w NAME SIZE   the same without the sync (a report, a picture)
//   a NAME SIZE   append SIZE bytes to NAME, creating it (the log)
//
// in the order given. Reads and writes go in blocks of 1 MiB, each new file
// is created exclusively, as etrail creates its own. With THREADS above 1
// (the parallel floor) the files to read are read first, spread over that
// many threads, each reading in blocks of 128 KiB that stay in the
// processor's cache, then the writes follow in order. Exits 1 on any
// failure.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kBlock = 1 << 20;
constexpr std::size_t kCachedBlock = 128 << 10;

bool fail(const char *what, const std::string &name) {
  std::fprintf(stderr, "bench_floor: %s %s: %s\n", what, name.c_str(), std::strerror(errno));
  return false;
}

bool readWhole(const std::string &name, std::vector<char> &block) {
  int fd = open(name.c_str(), O_RDONLY);
  if (fd < 0) return fail("cannot open", name);
  ssize_t got;
  while ((got = read(fd, block.data(), block.size())) > 0) {
  }
  close(fd);
  return got == 0 || fail("cannot read", name);
}

bool writeBytes(int fd, long long size, const std::vector<char> &block) {
  while (size > 0) {
    std::size_t part = size < static_cast<long long>(block.size()) ? static_cast<std::size_t>(size) : block.size();
    ssize_t put = write(fd, block.data(), part);
    if (put <= 0) return false;
    size -= put;
  }
  return true;
}

bool replace(const std::string &name, long long size, bool sync, const std::vector<char> &block) {
  std::string fresh = name + ".floor";
  int fd = open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) return fail("cannot create", fresh);
  bool ok = writeBytes(fd, size, block) && (!sync || fsync(fd) == 0);
  ok = close(fd) == 0 && ok;
  if (!ok) {
    unlink(fresh.c_str());
    return fail("cannot write", fresh);
  }
  return rename(fresh.c_str(), name.c_str()) == 0 || fail("cannot rename", fresh);
}

bool append(const std::string &name, long long size, const std::vector<char> &block) {
  int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) return fail("cannot open", name);
  bool ok = writeBytes(fd, size, block);
  return (close(fd) == 0 && ok) || fail("cannot write", name);
}

struct Step {
  char op;
  std::string name;
  long long size;
};

// Every file to read, the next one taken by whichever thread is free.
bool readInParallel(const std::vector<Step> &steps, unsigned threads) {
  std::vector<std::string> reads;
  for (const Step &step : steps)
    if (step.op == 'r') reads.push_back(step.name);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> ok{true};
  auto reader = [&] {
    std::vector<char> block(kCachedBlock);
    for (std::size_t i; ok && (i = next++) < reads.size();)
      if (!readWhole(reads[i], block)) ok = false;
  };
  std::vector<std::thread> others;
  for (unsigned t = 1; t < threads; t++) others.emplace_back(reader);
  reader();
  for (std::thread &other : others) other.join();
  return ok;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: bench_floor MANIFEST [THREADS]\n");
    return 2;
  }
  unsigned threads = argc == 3 ? static_cast<unsigned>(std::atoi(argv[2])) : 1;
  std::FILE *manifest = std::fopen(argv[1], "r");
  if (!manifest) {
    fail("cannot open", argv[1]);
    return 1;
  }
  std::vector<Step> steps;
  char op;
  char name[4096];
  while (std::fscanf(manifest, " %c %4095s", &op, name) == 2) {
    long long size = 0;
    if (op != 'r' && std::fscanf(manifest, "%lld", &size) != 1) {
      std::fprintf(stderr, "bench_floor: no size for %s\n", name);
      return 1;
    }
    if (op != 'r' && op != 's' && op != 'w' && op != 'a') {
      std::fprintf(stderr, "bench_floor: unknown operation %c\n", op);
      return 1;
    }
    steps.push_back(Step{op, name, size});
  }
  std::fclose(manifest);
  std::vector<char> block(kBlock, 'x');
  bool ok = threads <= 1 || readInParallel(steps, threads);
  for (std::size_t i = 0; ok && i < steps.size(); i++) {
    const Step &step = steps[i];
    switch (step.op) {
      case 'r': ok = threads > 1 || readWhole(step.name, block); break;
      case 's': ok = replace(step.name, step.size, true, block); break;
      case 'w': ok = replace(step.name, step.size, false, block); break;
      default: ok = append(step.name, step.size, block); break;
    }
  }
  return ok ? 0 : 1;
}
