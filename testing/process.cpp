/*
 * Forks a child, sends its output to files in a temporary folder, waits for it to end and reads
 * the files back. Run does this for both RunProgram and RunProgramAsOrdinaryUser; the latter first
 * settles which user to run as and, for root, copies the program to a folder opened to that user.
 * A pipe tells Run whether the program started at all, which the exit code alone cannot, since a
 * program may itself return 126 or 127. RunOnTerminal stands apart: it forks onto a
 * pseudo-terminal and reads the output straight from it.
 */
#include "testing/process.h"

#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "testing/collection.h"

namespace zelvo::testing {
namespace {

// The user a child becomes before it runs its program.
struct Credentials {
  uid_t uid = 0;
  gid_t gid = 0;
  std::string name;
};

// The step at which a child stopped before its program started, and the
// errno of that step, as the child sends them to its parent.
enum class StartStep : int { kRedirect = 1, kBecomeUser, kEnterFolder, kExec };
struct StartFailure {
  StartStep step;
  int error;
};

// Runs in the child, while errno still holds the failed step's error. _exit skips the exit
// handlers and the stdio buffers copied from the parent, which would otherwise run or be flushed a
// second time.
[[noreturn]] void StopChild(int report, StartStep step, int exit_code) {
  const StartFailure failure{step, errno};
  // The parent reads the whole report or none; nothing is left to do if
  // this write fails.
  [[maybe_unused]] ssize_t ignored = ::write(report, &failure, sizeof failure);
  ::_exit(exit_code);
}

// Runs argv in cwd, as `as` when given; *not_started (when given) says why
// the program never started, "" when it did.
ProgramResult Run(const std::vector<std::string>& argv, const std::string& cwd,
                  const std::optional<Credentials>& as, std::string* not_started) {
  if (argv.empty()) throw std::invalid_argument("no program to run");
  TempFolder scratch;
  std::string out_path = scratch.File("out"), err_path = scratch.File("err");
  // Built before the fork, so that the child has nothing to allocate. The pointers lead into
  // argv's own strings and end in the null that execv needs.
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  // The child writes a StartFailure here when it stops before its program;
  // a successful exec closes it empty.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  pid_t child = ::fork();
  if (child < 0) {
    ::close(report[0]);
    ::close(report[1]);
    throw std::runtime_error("fork failed");
  }
  if (child == 0) {
    ::close(report[0]);
    // Opened while the child is still the parent's user: descriptors stay usable after setuid,
    // even if the new user could not open these paths.
    int in = ::open("/dev/null", O_RDONLY);
    int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) StopChild(report[1], StartStep::kRedirect, 126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // Groups first: a process that is no longer root may not change them.
    if (as && (::setgroups(0, nullptr) != 0 || ::setgid(as->gid) != 0 || ::setuid(as->uid) != 0)) {
      StopChild(report[1], StartStep::kBecomeUser, 126);
    }
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0)
      StopChild(report[1], StartStep::kEnterFolder, 126);
    ::execv(args[0], args.data());
    StopChild(report[1], StartStep::kExec, 127);
  }
  ::close(report[1]);
  // With the parent's write end closed, the read waits until the child's end closes too: 0 bytes
  // after a successful exec, a whole StartFailure when a step failed.
  StartFailure failure{};
  ssize_t got = 0;
  do {
    got = ::read(report[0], &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  int status = 0;
  // The child writes to files, not pipes, so it cannot block on a full pipe while the parent waits
  // here.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  ProgramResult result;
  // A child ended by a signal gives -1, which no normal exit (0 to 255) can give.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadFileBytes(out_path);
  result.err = ReadFileBytes(err_path);
  if (not_started != nullptr) {
    not_started->clear();
    // Without a full report the reason stays "", so a program that itself exits with 127 still
    // counts as started.
    if (got == static_cast<ssize_t>(sizeof failure)) {
      const std::string who = as ? as->name : "this user";
      const std::string why = std::strerror(failure.error);
      switch (failure.step) {
        case StartStep::kRedirect:
          *not_started = "the program's output cannot go to " + scratch.path() + ": " + why;
          break;
        case StartStep::kBecomeUser: *not_started = "root cannot become " + who + ": " + why; break;
        case StartStep::kEnterFolder:
          *not_started = who + " cannot enter " + cwd + ": " + why;
          break;
        case StartStep::kExec: *not_started = who + " cannot run " + argv[0] + ": " + why; break;
      }
    }
  }
  return result;
}

}  // namespace

std::string BuiltProgram(const std::string& path) { return path; }

ProgramResult RunProgram(const std::vector<std::string>& argv, const std::string& cwd) {
  // With no place for the reason, a program that could not start shows here only by exit code 126
  // or 127.
  return Run(argv, cwd, std::nullopt, nullptr);
}

std::string LeakOptionsWithSuppressions(const std::string& file, bool whole_stacks) {
  const char* options = std::getenv("LSAN_OPTIONS");
  // A name such as /a'b/s is put in double quotes, as its own quote would end a single-quoted
  // value early.
  const char quote = file.find('\'') == std::string::npos ? '\'' : '"';
  // With LSAN_OPTIONS at "a=1" and file /s this gives LSAN_OPTIONS=a=1:suppressions='/s'.
  return std::string("LSAN_OPTIONS=") + (options != nullptr ? options + std::string(":") : "") +
         (whole_stacks ? "fast_unwind_on_malloc=0:" : "") + "suppressions=" + quote + file + quote;
}

OrdinaryUserRun RunProgramAsOrdinaryUser(const std::vector<std::string>& argv,
                                         const std::string& cwd) {
  // Checked here as well as in Run, because argv[0] is used for the copy before Run is called.
  if (argv.empty()) throw std::invalid_argument("no program to run");
  OrdinaryUserRun run;
  if (::geteuid() != 0) {
    run.uid = ::geteuid();
    run.result = Run(argv, cwd, std::nullopt, &run.skipped);
    return run;
  }
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) {
    // The result keeps its exit code of -1, as Run is never reached.
    run.skipped = "root, whom file permissions do not bind, and no user nobody to run as";
    return run;
  }
  const Credentials as{nobody->pw_uid, nobody->pw_gid, "nobody"};
  run.uid = as.uid;

  namespace fs = std::filesystem;
  TempFolder folder;
  const fs::path copy = fs::path(folder.path()) / fs::path(argv[0]).filename();
  fs::copy_file(argv[0], copy);
  const fs::perms readable_and_runnable = fs::perms::owner_all | fs::perms::group_read |
                                          fs::perms::group_exec | fs::perms::others_read |
                                          fs::perms::others_exec;
  // Mode 755 on both: nobody may enter the folder and run the copy, but not change either.
  fs::permissions(folder.path(), readable_and_runnable);
  fs::permissions(copy, readable_and_runnable);
  std::vector<std::string> copied = argv;
  copied[0] = copy.string();
  // Run returns after the child has ended, so folder outlives the program started from it.
  run.result = Run(copied, cwd, as, &run.skipped);
  return run;
}

std::string RunOnTerminal(const std::vector<std::string>& args, unsigned short columns,
                          const char* term) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  winsize size{};
  size.ws_row = 24;
  size.ws_col = columns;
  int terminal = -1;
  pid_t child = ::forkpty(&terminal, nullptr, nullptr, columns == 0 ? nullptr : &size);
  if (child == 0) {
    if (term == nullptr) {
      ::unsetenv("TERM");
    } else {
      ::setenv("TERM", term, 1);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  std::string shown;
  char buffer[4096];
  // Reading comes before waitpid, since a child that fills the terminal's buffer blocks until
  // someone reads. On Linux the read fails with EIO once the child's side is closed, so an error
  // ends the loop just as 0 does.
  for (ssize_t n; (n = ::read(terminal, buffer, sizeof buffer)) > 0;) shown.append(buffer, n);
  ::close(terminal);
  ::waitpid(child, nullptr, 0);
  return shown;
}

}  // namespace zelvo::testing
