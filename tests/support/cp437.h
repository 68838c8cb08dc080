// cp437: expected reports and logs written as they look on the screen
// ("└──100/1"), turned into the code page 437 bytes that etrail writes.
#ifndef ETRAIL_TESTS_SUPPORT_CP437_H
#define ETRAIL_TESTS_SUPPORT_CP437_H

#include <string>

namespace etest {

// ASCII stays as it is; "│" "└" "├" "─" and the log's mark "■" become
// their single code page 437 bytes B3, C0, C3, C4 and FE. Any other
// character aborts the test program, as a typo in an expected text.
std::string cp437(const std::string &utf8);

}  // namespace etest

#endif
