// The stack protector's guard: random in every process, and an overwritten
// stack ends the program at once, saying so.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "testing/process.h"

// Defined beside the start-up code that replaces it, so reading it here gives this test program's
// own guard.
extern "C" std::uintptr_t __stack_chk_guard;  // NOLINT(bugprone-reserved-identifier)

namespace zelvo {
namespace {

const std::string kSmashStack = testing::BuiltProgram(ZELVO_SMASH_STACK_EXE);

TEST(StackGuard, IsAFreshRandomValueInEveryProcess) {
  EXPECT_NE(__stack_chk_guard, 0u);
  // The start code has two ways to replace this value, the generator and the fallback, so it
  // should be gone whichever one ran.
  EXPECT_NE(__stack_chk_guard, 0x2f8e6a91c4d35b07u) << "the value before the start set it";
  const testing::ProgramResult first = testing::RunProgram({kSmashStack, "guard"});
  const testing::ProgramResult second = testing::RunProgram({kSmashStack, "guard"});
  ASSERT_EQ(first.exit_code, 0) << first.err;
  ASSERT_EQ(second.exit_code, 0) << second.err;
  EXPECT_NE(first.out, second.out) << "two processes, one guard";
  // Two runs could differ although one of them kept the initial value, so the first is also
  // compared with that value as text.
  EXPECT_NE(first.out, "2f8e6a91c4d35b07\r\n");
}

TEST(StackGuard, AnOverwrittenStackEndsTheProgramAtOnceSayingSo) {
  const testing::ProgramResult fits = testing::RunProgram({kSmashStack, "8"});
  EXPECT_EQ(fits.exit_code, 0) << fits.err;
  EXPECT_EQ(fits.out, "returned\r\n");  // the C runtime writes text

  const testing::ProgramResult smashed = testing::RunProgram({kSmashStack, "64"});
  // The status has its top bit set, so the exit code is compared as unsigned.
  EXPECT_EQ(static_cast<std::uint32_t>(smashed.exit_code), 0xC0000409u)
      << "STATUS_STACK_BUFFER_OVERRUN; got " << smashed.exit_code;
  EXPECT_EQ(smashed.err, "*** stack smashing detected ***: terminated\r\n");
  // An overrun caught before the return leaves no "returned" on standard output.
  EXPECT_EQ(smashed.out, "") << "the function returned";
}

}  // namespace
}  // namespace zelvo
