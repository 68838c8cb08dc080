// The serial counter is process-wide and seeded by its first use, so this
// program checks nothing else.
#include <gtest/gtest.h>

#include <ctime>

#include "msglib/addr.h"
#include "platform/platform.h"

namespace {

TEST(MsgIdSeed, FirstSerialIsTheTimeShiftedBy8BitsPlusOne) {
  const std::time_t t = 0x12345678;
  platform::fixClock(&t);
  EXPECT_EQ(fido___msgid(), 0x34567801u);
  EXPECT_EQ(fido___msgid(), 0x34567802u);
  platform::fixClock(nullptr);
}

}  // namespace
