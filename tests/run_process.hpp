// Runs a built program as a whole process for end-to-end tests: the given
// text on its standard input, its standard output, error stream and exit
// status captured, in a working directory of the test's choosing (by default
// a fresh temporary directory, removed afterwards).
//
//   u3::test::TempDir dir;                       // a fresh empty directory
//   dir.write("minuit_u3_fit.inp", "...");       // files the program reads
//   u3::test::ProcessResult r = u3::test::run_process(U3FIT, commands, dir.path());
//   EXPECT_EQ(r.status, 0);  r.out, r.err, r.out_lines()
//
// A run may be bounded: run_process(program, input, dir, seconds) kills the
// program after that many seconds and reports timed_out (a hang). A Launch
// gives it arguments, or standard streams other than the captured ones.
//
// Input and output go through files, not pipes, so a program that writes a
// lot before reading all its input cannot deadlock the test.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>
#include <time.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace u3::test {

// A fresh empty directory below the system's temporary directory, removed
// with everything in it when the object goes.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "u3test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary directory");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Writes a file of the directory (name relative to it) with the given text.
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(path_ / name, std::ios::binary) << text;
  }
  // The whole text of a file of the directory ("" when it does not exist).
  std::string read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::filesystem::path path_;
};

struct ProcessResult {
  int status = -1;           // exit status; 128 + signal number when killed by a signal
  bool signaled = false;     // true when a signal ended the process (a crash)
  bool timed_out = false;    // true when the process outlived its time and was killed
  std::string out;           // standard output
  std::string err;           // error stream

  // Standard output split into lines (without their line ends).
  std::vector<std::string> out_lines() const {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

// How a program is started besides its input and working directory.
struct Launch {
  std::vector<std::string> arguments{};  // after the program's name
  std::string stdin_path{};              // standard input from this file ("/dev/zero"), not the input text
  std::string stdout_path{};             // standard output to this file ("/dev/full"), not captured
  bool closed_pipe = false;              // standard output a pipe whose reader is gone
  bool ignore_sigpipe = false;           // the program starts with SIGPIPE ignored
  std::size_t address_space = 0;         // bytes of address space it may take (RLIMIT_AS); 0: no bound
};

// Runs program (a path) with input on its standard input, in workdir (a
// fresh temporary directory when empty), and waits for it; with
// timeout_seconds > 0 at most that long, after which the program is killed
// (SIGKILL) and the result says timed_out.
inline ProcessResult run_process(const std::string& program, const std::string& input,
                                 const std::filesystem::path& workdir = {}, double timeout_seconds = 0,
                                 const Launch& launch = {}) {
  TempDir io;  // the captured streams live apart from the program's files
  io.write("stdin", input);
  const std::string in_path = launch.stdin_path.empty() ? (io.path() / "stdin").string() : launch.stdin_path;
  const std::string out_path = launch.stdout_path.empty() ? (io.path() / "stdout").string() : launch.stdout_path;
  std::vector<std::string> words{program};
  words.insert(words.end(), launch.arguments.begin(), launch.arguments.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const std::string err_path = (io.path() / "stderr").string();
  std::filesystem::path dir = workdir.empty() ? io.path() / "work" : workdir;
  std::filesystem::create_directories(dir);
  const std::string dir_text = dir.string();

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    const int in_fd = open(in_path.c_str(), O_RDONLY);
    int out_fd = -1;
    if (launch.closed_pipe) {
      int ends[2];
      if (pipe(ends) == 0 && close(ends[0]) == 0) out_fd = ends[1];
    } else {
      out_fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    const int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in_fd < 0 || out_fd < 0 || err_fd < 0 || dup2(in_fd, 0) < 0 || dup2(out_fd, 1) < 0 ||
        dup2(err_fd, 2) < 0 || chdir(dir_text.c_str()) != 0)
      _exit(126);
    signal(SIGPIPE, launch.ignore_sigpipe ? SIG_IGN : SIG_DFL);
    if (launch.address_space > 0) {
      const rlimit bound{launch.address_space, launch.address_space};
      if (setrlimit(RLIMIT_AS, &bound) != 0) _exit(126);
    }
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  ProcessResult result;
  int wstatus = 0;
  if (timeout_seconds > 0) {
    // Poll every few milliseconds; the programs under test end in far less
    // than their bound when they behave.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_seconds);
    for (;;) {
      const pid_t done = waitpid(pid, &wstatus, WNOHANG);
      if (done == pid) break;
      if (done < 0 && errno != EINTR) throw std::runtime_error("waitpid failed");
      if (std::chrono::steady_clock::now() >= deadline) {
        kill(pid, SIGKILL);
        while (waitpid(pid, &wstatus, 0) < 0)
          if (errno != EINTR) throw std::runtime_error("waitpid failed");
        result.timed_out = true;
        break;
      }
      const timespec pause{0, 5'000'000};
      nanosleep(&pause, nullptr);
    }
  } else {
    while (waitpid(pid, &wstatus, 0) < 0)
      if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }

  if (WIFEXITED(wstatus)) {
    result.status = WEXITSTATUS(wstatus);
  } else if (WIFSIGNALED(wstatus)) {
    result.signaled = true;
    result.status = 128 + WTERMSIG(wstatus);
  }
  if (launch.stdout_path.empty() && !launch.closed_pipe) result.out = io.read("stdout");
  result.err = io.read("stderr");
  return result;
}

}  // namespace u3::test
