// Other processes for the tests that need more than one: the test's own
// helper program (poster.cpp) started with arguments beside the test.
#ifndef ETRAIL_TESTS_MSGLIB_CHILD_H
#define ETRAIL_TESTS_MSGLIB_CHILD_H

#include <string>
#include <vector>

namespace etest {

// A running helper program; the destructor waits for it.
class Child {
 public:
  // Starts the helper with args; throws when it cannot be started.
  explicit Child(const std::vector<std::string> &args);
  ~Child();
  Child(const Child &) = delete;
  Child &operator=(const Child &) = delete;

  // True while the program runs.
  bool running();
  // Waits for the end and returns the exit status (-1 when it did not
  // end normally).
  int wait();

 private:
  bool done_ = false;
  int status_ = -1;
#ifdef _WIN32
  void *process_ = nullptr;
#else
  int pid_ = -1;
#endif
};

// Runs the helper with args to its end; its exit status.
int runChild(const std::vector<std::string> &args);

// Sleeps for ms milliseconds.
void sleepMs(int ms);

}  // namespace etest

#endif
