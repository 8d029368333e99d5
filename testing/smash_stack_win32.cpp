// smash_stack: a program that overwrites its own stack, for the tests of
// what the stack protector does then.  Linked with the record files, as
// every program of the project is, so that it has their guard.
//
//   smash_stack guard   prints the process's guard value, in hex
//   smash_stack N       writes N bytes into an array of 8 on the stack, then
//                       prints "returned"
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" std::uintptr_t __stack_chk_guard;  // NOLINT(bugprone-reserved-identifier)

namespace {

[[gnu::noinline]] void Overwrite(std::size_t count) {
  char buffer[8];
  std::memset(buffer, 'x', count);
  std::fputs(buffer[0] == 'x' ? "" : "?", stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  if (std::strcmp(argv[1], "guard") == 0) {
    std::printf("%llx\n", static_cast<unsigned long long>(__stack_chk_guard));
    return 0;
  }
  Overwrite(std::strtoul(argv[1], nullptr, 10));
  std::puts("returned");
  return 0;
}
