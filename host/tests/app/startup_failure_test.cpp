// The three start-up failures of the real program: what reaches standard
// error and the exit code.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The parent's own environment, copied into the child's below with the display variables removed.
extern char** environ;

namespace {

struct ProgramRun {
  // Stays -1 when posix_spawn fails, because only a successful spawn and wait set it.
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs `program` with the test's environment minus the display variables,
// plus `extraEnv`.
ProgramRun runWithoutDisplay(const std::string& program, const std::vector<std::string>& extraEnv) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    // rfind at position 0 is a prefix test, so only variables whose names are exactly these two
    // are dropped, which leaves GTK no display to open.
    if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0) continue;
    env.push_back(entry);
  }
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> envp;
  // envp points into the strings held by env, so env must stay unchanged until posix_spawn
  // returns.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  // mkstemp rewrites the XXXXXX in place, so these arrays later name the files to read and unlink.
  char outPath[] = "/tmp/kestova-startup-out-XXXXXX";
  char errPath[] = "/tmp/kestova-startup-err-XXXXXX";
  int outFd = mkstemp(outPath);
  int errFd = mkstemp(errPath);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  posix_spawn_file_actions_adddup2(&actions, errFd, 2);
  std::string arg1 = "--ignored", arg2 = "argument";
  // Every case passes the same two extra arguments, and the expected output does not change with
  // them.
  char* argv[] = {const_cast<char*>(program.c_str()), arg1.data(), arg2.data(), nullptr};
  pid_t pid = 0;
  ProgramRun run;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    // A death by signal maps to 128 plus its number: SIGKILL (9) gives 137, which can never match
    // the expected 101.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  close(outFd);
  close(errFd);
  run.out = slurp(outPath);
  run.err = slurp(errPath);
  unlink(outPath);
  unlink(errPath);
  return run;
}

TEST(StartupFailures, ReportOnStandardErrorAndExit101) {
  struct Case {
    const char* what;
    std::string program;
    std::vector<std::string> env;
    std::string expectedErr;
  };
  const Case cases[] = {
      {"the settings thread cannot be created",
       KESTOVA_PROGRAM,
       {std::string("LD_PRELOAD=") + KESTOVA_REFUSE_THREADS_LIB},
       "unable to create thread with 8MiB stack: Resource temporarily unavailable (os error 11)\n"},
      {"building the settings fails",
       KESTOVA_BROKEN_SETTINGS_PROGRAM,
       {},
       "thread 'generated settings creation' failed: the version \"1.0\" is not a semantic version\n"
       "failed to create generated settings\n"},
      {"the host cannot run (no display)",
       KESTOVA_PROGRAM,
       {},
       "error while running application: failed to initialize GTK: cannot open display\n"},
  };
  for (const Case& c : cases) {
    // Each case starts a fresh process, and c.what labels any failed expectation.
    ProgramRun run = runWithoutDisplay(c.program, c.env);
    EXPECT_EQ(run.exitCode, 101) << c.what;
    EXPECT_EQ(run.err, c.expectedErr) << c.what;
    EXPECT_EQ(run.out, "") << c.what;
  }
}

}  // namespace
