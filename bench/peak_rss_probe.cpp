// zelvo-peak-rss: runs a command and prints its peak resident size.
//
//   zelvo-peak-rss COMMAND [ARG...]
//
// Prints "KIB SECONDS" to stdout: the command's peak resident set in KiB and
// its elapsed time; the command's own output goes to /dev/null.  Exit status
// 0 when the command exited with 0.
//
// The kernel reports a spawned child's peak as at least the peak of the
// process that spawned it, so a large parent cannot measure a small child.
// This program is that small parent: it uses the C library alone (linked
// as needed, no C++ runtime), so its own peak stays near 1 MiB.
//
// The command runs at the same addresses every time (no address-space
// randomisation): the kernel maps the pages around each fault in aligned
// windows, so where a randomised program lands moves its peak by a fifth
// from one run to the next (1,440 to 1,784 KiB in seven runs of one
// collection), more than any difference between collections.
#include <fcntl.h>
#include <spawn.h>
#include <sys/personality.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <cstdio>
#include <cstring>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: zelvo-peak-rss COMMAND [ARG...]\n", stderr);
    return 2;
  }
  // Where the system refuses, the runs stay randomised.
  const int persona = personality(0xffffffff);
  if (persona != -1) personality(static_cast<unsigned long>(persona) | ADDR_NO_RANDOMIZE);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  timespec start{}, end{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  pid_t pid = 0;
  int err = posix_spawn(&pid, argv[1], &actions, nullptr, argv + 1, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) {
    std::fprintf(stderr, "zelvo-peak-rss: cannot start %s: %s\n", argv[1], std::strerror(err));
    return 2;
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) {
    std::perror("wait4");
    return 2;
  }
  clock_gettime(CLOCK_MONOTONIC, &end);
  double seconds = static_cast<double>(end.tv_sec - start.tv_sec) +
                   static_cast<double>(end.tv_nsec - start.tv_nsec) * 1e-9;
  std::printf("%ld %.3f\n", usage.ru_maxrss, seconds);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
