// Fixture of the end-to-end tests: every case writes "ktinput.data" and
// "kt.data" into a scratch directory of its own, runs the built executable
// there and looks at its exit status, standard output, standard error and
// "kemtrav.out".
//
// The executable is taken from KEMTRAV_BIN, else from --kemtrav-bin=PATH on
// the command line, else from ../driver/kemtrav next to this test binary.  The
// source tree (for the bundled examples) is taken from KEMTRAV_SOURCE_DIR,
// else from --kemtrav-source=PATH, else from two levels above this binary.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "kemtrav/output_columns.hpp"

namespace kemtrav::e2e {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Where the program and the source tree are

inline std::vector<std::string> command_line() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> args;
  std::string arg;
  while (std::getline(in, arg, '\0')) args.push_back(arg);
  return args;
}

inline std::string flag_value(const std::string& name) {
  const std::string prefix = "--" + name + "=";
  for (const std::string& a : command_line()) {
    if (a.rfind(prefix, 0) == 0) return a.substr(prefix.size());
  }
  return {};
}

inline fs::path test_binary_dir() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path() : self.parent_path();
}

inline fs::path kemtrav_binary() {
  if (const char* env = std::getenv("KEMTRAV_BIN"); env != nullptr && *env != '\0') return env;
  if (std::string flag = flag_value("kemtrav-bin"); !flag.empty()) return flag;
  return test_binary_dir() / ".." / "driver" / "kemtrav";
}

inline fs::path source_dir() {
  if (const char* env = std::getenv("KEMTRAV_SOURCE_DIR"); env != nullptr && *env != '\0') return env;
  if (std::string flag = flag_value("kemtrav-source"); !flag.empty()) return flag;
#ifdef KEMTRAV_SOURCE_DIR_DEFAULT
  return KEMTRAV_SOURCE_DIR_DEFAULT;
#else
  return test_binary_dir() / ".." / "..";
#endif
}

// ---------------------------------------------------------------------------
// Files and runs

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

inline std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

struct Outcome {
  int status = -1;  // exit status; 128 + signal number when killed
  std::string out;
  std::string err;
  bool timed_out = false;  // killed because it ran past its deadline
};

// How a run is started and watched.
struct Launch {
  // Largest file the program may write (RLIMIT_FSIZE), bytes; 0: no limit.
  // SIGXFSZ is ignored, so a write beyond the limit fails with EFBIG, unless
  // `file_size_signal` leaves it as a shell leaves it (the process ends).
  long long file_size_limit = 0;
  bool file_size_signal = false;
  // Largest address space of the program (RLIMIT_AS, as `ulimit -v`), bytes; 0: no limit.
  long long address_space_limit = 0;
  // Standard output is closed by its reader once this many bytes have come
  // (as `kemtrav | head` does); 0: read to the end.
  std::size_t close_output_after = 0;
  // A run still going after this long is killed with SIGKILL.
  std::chrono::milliseconds deadline{60000};
  // Called about every millisecond while the program runs, with its process id.
  std::function<void(pid_t)> while_running;
  // The program's arguments (none for a run).
  std::vector<std::string> arguments;
};

// A fresh working directory for one run of the program, removed afterwards.
// Standard output and standard error are caught through pipes, so that the
// working directory holds only what the program itself finds or makes.
class Scratch {
 public:
  Scratch() {
    static std::atomic<int> counter{0};
    std::random_device rd;
    for (;;) {
      const fs::path candidate =
          fs::temp_directory_path() / ("kemtrav-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) +
                                       "-" + std::to_string(rd() % 1000000u));
      if (fs::create_directory(candidate)) {
        root_ = candidate;
        break;
      }
    }
    fs::create_directory(work());
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  fs::path work() const { return root_ / "work"; }
  fs::path file(const std::string& name) const { return work() / name; }
  void write(const std::string& name, const std::string& text) const { write_file(file(name), text); }
  std::string read(const std::string& name) const { return read_file(file(name)); }
  bool exists(const std::string& name) const { return fs::exists(file(name)); }

  // Runs the program in the working directory with the arguments of
  // `launch`, standard input from /dev/null.
  Outcome run(const Launch& launch = {}) const {
    // Everything the child needs is made before the fork: after it, in a
    // process with several threads, the child may only make system calls.
    const std::string bin = kemtrav_binary().string();
    const std::string dir = work().string();
    const std::string why = "cannot run " + bin + "\n";
    std::vector<std::string> words = launch.arguments;
    words.insert(words.begin(), bin);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    rlimit limit{};
    limit.rlim_cur = static_cast<rlim_t>(launch.file_size_limit);
    limit.rlim_max = static_cast<rlim_t>(launch.file_size_limit);
    rlimit address_space{};
    address_space.rlim_cur = static_cast<rlim_t>(launch.address_space_limit);
    address_space.rlim_max = static_cast<rlim_t>(launch.address_space_limit);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction as_by_default {};
    as_by_default.sa_handler = SIG_DFL;
    sigset_t no_signals;
    sigemptyset(&no_signals);

    Outcome o;
    int out_pipe[2];
    int err_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) return o;
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
      ::close(out_pipe[0]);
      ::close(out_pipe[1]);
      return o;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int null_fd = ::open("/dev/null", O_RDONLY);
      if (null_fd < 0 || ::chdir(dir.c_str()) != 0) ::_exit(126);
      ::dup2(null_fd, 0);
      ::dup2(out_pipe[1], 1);
      ::dup2(err_pipe[1], 2);
      ::sigprocmask(SIG_SETMASK, &no_signals, nullptr);
      if (launch.file_size_limit > 0) {
        ::sigaction(SIGXFSZ, launch.file_size_signal ? &as_by_default : &ignore, nullptr);
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
      }
      if (launch.address_space_limit > 0 && ::setrlimit(RLIMIT_AS, &address_space) != 0) ::_exit(126);
      ::execv(bin.c_str(), argv.data());
      if (::write(2, why.data(), why.size()) < 0) ::_exit(127);
      ::_exit(127);
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    if (pid < 0) {
      ::close(out_pipe[0]);
      ::close(err_pipe[0]);
      return o;
    }

    std::array<pollfd, 2> fds{{{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}}};
    std::array<std::string*, 2> sinks{&o.out, &o.err};
    std::array<char, 65536> buffer;
    const auto start = std::chrono::steady_clock::now();
    int wstatus = 0;
    bool exited = false;
    for (;;) {
      const bool open = fds[0].fd >= 0 || fds[1].fd >= 0;
      ::poll(fds.data(), fds.size(), (launch.while_running || !open) ? 1 : 10);
      for (std::size_t i = 0; i < fds.size(); ++i) {
        if (fds[i].fd < 0 || fds[i].revents == 0) continue;
        const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
        if (n > 0) {
          sinks[i]->append(buffer.data(), static_cast<std::size_t>(n));
          if (i == 0 && launch.close_output_after > 0 && o.out.size() >= launch.close_output_after) {
            ::close(fds[i].fd);
            fds[i].fd = -1;
          }
        } else if (n == 0 || errno != EINTR) {
          ::close(fds[i].fd);
          fds[i].fd = -1;
        }
      }
      if (!exited) {
        const pid_t r = ::waitpid(pid, &wstatus, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) exited = true;
      }
      if (exited && fds[0].fd < 0 && fds[1].fd < 0) break;
      if (exited || o.timed_out) continue;
      if (std::chrono::steady_clock::now() - start > launch.deadline) {
        ::kill(pid, SIGKILL);
        o.timed_out = true;
      } else if (launch.while_running) {
        launch.while_running(pid);
      }
    }
    if (WIFEXITED(wstatus)) o.status = WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) o.status = 128 + WTERMSIG(wstatus);
    return o;
  }

  // Writes the two input files and runs the program.
  Outcome run(const std::string& settings, const std::string& records, const Launch& launch = {}) const {
    write("ktinput.data", settings);
    write("kt.data", records);
    return run(launch);
  }

 private:
  fs::path root_;
};

// ---------------------------------------------------------------------------
// Input text

// Ten oxide weight fractions, SiO2 ... K2O.
inline const std::string kBasalt = "0.492 0.018 0.158 0.015 0.085 0.0017 0.080 0.110 0.027 0.005";
inline const std::string kRhyolite = "0.770 0.001 0.125 0.002 0.008 0.0005 0.001 0.008 0.039 0.045";

inline std::string settings(int kl, int kopen = 0, const std::string& floss = "0.0", const std::string& dtem = "0.0",
                            const std::string& tfin = "0.0") {
  return "0 0 " + std::to_string(kl) + " " + std::to_string(kopen) + " " + floss + " " + dtem + " " + tfin + "\n";
}

// One record on one line: pressure (Pa), temperature (K), total H2O and CO2
// (weight fractions), oxides.
inline std::string record(const std::string& p, const std::string& t, const std::string& h2o, const std::string& co2,
                          const std::string& oxides = kBasalt) {
  return p + " " + t + " " + h2o + " " + co2 + " " + oxides + "\n";
}

// ---------------------------------------------------------------------------
// Output rows: the fixed-point fields of the table of output quantities, one
// blank between them.

inline constexpr std::size_t kRowLength = kemtrav::kRowWidth;

inline std::size_t width_of(int k) {
  return static_cast<std::size_t>(kemtrav::kRowColumns[static_cast<std::size_t>(k - 1)]->row.width);
}

inline std::size_t field_start(int k) {
  std::size_t start = 0;
  for (int i = 1; i < k; ++i) start += width_of(i) + 1;
  return start;
}

// Field k (1..15) of a row as printed.
inline std::string text_of(const std::string& row, int k) {
  if (row.size() != kRowLength) return {};
  return row.substr(field_start(k), width_of(k));
}

// Field k of a row as a number (NaN when it does not read as one).
inline double value_of(const std::string& row, int k) {
  const std::string t = text_of(row, k);
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  if (end == t.c_str()) return std::nan("");
  return v;
}

inline std::vector<std::string> column(const std::vector<std::string>& rows, int k) {
  std::vector<std::string> c;
  for (const std::string& r : rows) c.push_back(text_of(r, k));
  return c;
}

// Standard error holds warnings on records only (lines "kemtrav: record N...").
inline void expect_only_record_warnings(const std::string& err) {
  for (const std::string& line : split_lines(err)) {
    EXPECT_EQ(line.rfind("kemtrav: record ", 0), 0u) << "not a warning on a record: " << line;
  }
  EXPECT_TRUE(err.empty() || err.back() == '\n') << err;
}

// What every run that writes only rows shows on standard output and in
// "kemtrav.out": the same characters in both, rows of kRowLength characters.
// Returns the rows.
inline std::vector<std::string> rows_of_run(const Scratch& s, const Outcome& o) {
  EXPECT_EQ(s.read("kemtrav.out"), o.out) << "standard output and kemtrav.out differ";
  EXPECT_TRUE(o.out.empty() || o.out.back() == '\n');
  const std::vector<std::string> rows = split_lines(o.out);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].size(), kRowLength) << "row " << i + 1 << ": \"" << rows[i] << "\"";
  }
  return rows;
}

// Checks a run that writes only rows (rows_of_run), and perhaps warnings on
// records: exit status 0.  Returns the rows.
inline std::vector<std::string> rows_of_warned_run(const Scratch& s, const Outcome& o) {
  EXPECT_EQ(o.status, 0) << "stderr: " << o.err;
  expect_only_record_warnings(o.err);
  return rows_of_run(s, o);
}

// Checks a run that writes only rows (rows_of_run): nothing on standard
// error, exit status 0.  Returns the rows.
inline std::vector<std::string> rows_of_clean_run(const Scratch& s, const Outcome& o) {
  EXPECT_EQ(o.status, 0) << "stderr: " << o.err;
  EXPECT_EQ(o.err, "");
  return rows_of_run(s, o);
}

}  // namespace kemtrav::e2e
