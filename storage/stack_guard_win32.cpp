// The stack protector's guard and its failure, for every Windows program.
//
// Every function that keeps an array on the stack checks, before it
// returns, that the guard value below its locals is still the process's.
// GCC's own support library takes that value from CryptAcquireContext,
// which loads the system's whole RSA provider, and through it the user
// interface's libraries, into every program at its start: under Wine that
// is most of what starting a command costs.  The value comes here from the
// system's random number generator, with nothing else loaded.
#include <windows.h>
// clang-format off: after windows.h, which it needs
#include <ntsecapi.h>  // RtlGenRandom
// clang-format on

#include <cstdint>

// The names the compiler's checks use.  NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" {

// Not zero, which is what a string that runs over most often writes, even
// before the start has set it.
std::uintptr_t __stack_chk_guard = 0x2f8e6a91c4d35b07;

namespace {

constexpr DWORD kStackBufferOverrun = 0xC0000409;  // STATUS_STACK_BUFFER_OVERRUN

// Says what happened on standard error, if there is one, and ends the
// process at once: nothing of a process whose stack was overwritten is
// trusted to run, not even its exit handlers.
[[noreturn]] void EndOverrun(const char* message, DWORD length) {
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  DWORD written = 0;
  if (error != nullptr && error != INVALID_HANDLE_VALUE) {
    WriteFile(error, message, length, &written, nullptr);
  }
  TerminateProcess(GetCurrentProcess(), kStackBufferOverrun);
  for (;;) {
  }
}

}  // namespace

[[noreturn]] void __stack_chk_fail() {
  static const char kMessage[] = "*** stack smashing detected ***: terminated\r\n";
  EndOverrun(kMessage, sizeof kMessage - 1);
}

}  // extern "C"
// NOLINTEND(bugprone-reserved-identifier)

namespace {

// Before every other constructor of the program, and itself unchecked: a
// checked function that began before the value changed would fail on return.
[[gnu::constructor(101), gnu::no_stack_protector]] void SetStackGuard() {
  std::uintptr_t guard = 0;
  if (RtlGenRandom(&guard, sizeof guard) && guard != 0) {
    __stack_chk_guard = guard;
    return;
  }
  // Without the generator, what differs from one start to the next.
  LARGE_INTEGER counter{};
  QueryPerformanceCounter(&counter);
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  guard = static_cast<std::uintptr_t>(counter.QuadPart) ^
          (static_cast<std::uintptr_t>(now.dwHighDateTime) << 32) ^ now.dwLowDateTime ^
          (static_cast<std::uintptr_t>(GetCurrentProcessId()) << 16) ^ GetCurrentThreadId() ^
          reinterpret_cast<std::uintptr_t>(&guard);
  if (guard != 0) __stack_chk_guard = guard;
}

}  // namespace
