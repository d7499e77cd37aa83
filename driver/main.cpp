// kemtrav: H2O–CO2 saturation and degassing of silicate melts, as a batch run
// over the files of the working directory.  No questions; the only arguments
// are --help and --version.
#include <signal.h>

#include <csignal>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "kemtrav/driver/run.hpp"
#include "kemtrav/version.hpp"

namespace {

// The signal that asked the run to stop (0: none).  A signal handler can only
// leave a flag; it is the one piece of state of the program that has to live
// at namespace scope.
volatile std::sig_atomic_t stop_signal = 0;

extern "C" void request_stop(int signal) { stop_signal = signal; }

constexpr std::string_view kUsage = "usage: kemtrav [--help | --version]\n";
constexpr std::string_view kHelp =
    "Reads the run settings ktinput.data and the records kt.data of the working directory and writes\n"
    "one row of fifteen numbers per calculation to standard output and to kemtrav.out\n"
    "(docs/batch-program.md describes the files). Missing input files are created empty.\n"
    "  --help     print this text\n"
    "  --version  print the version\n";

// Help or version text to standard output: 0, or 2 when it cannot be written.
int print(std::string_view text) {
  std::cout << text << std::flush;
  if (std::cout) return 0;
  std::cerr << "kemtrav: standard output cannot be written\n";
  return 2;
}

// The arguments, answered before any file is touched: the exit status when
// they end the program (help, version, a refused argument), -1 for a run.
int answer_arguments(int argc, char** argv) {
  if (argc <= 1) return -1;
  const std::string_view first = argv[1];
  if (argc == 2 && first == "--help") return print(std::string(kUsage) + std::string(kHelp));
  if (argc == 2 && first == "--version") return print("kemtrav " + std::string(kemtrav::version()) + "\n");
  std::cerr << "kemtrav: " << (argc == 2 ? "unknown argument \"" : "too many arguments, from \"") << first
            << "\" (the program reads its files from the working directory)\n"
            << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (const int status = answer_arguments(argc, argv); status >= 0) return status;
  std::ios::sync_with_stdio(false);
  // Interruption (Ctrl-C, kill, a closed terminal) lets the row being written
  // reach the table whole, then ends the run; it also ends a read that waits
  // (no automatic restart of the interrupted call).
  struct sigaction stop {};
  stop.sa_handler = request_stop;
  sigemptyset(&stop.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &stop, nullptr);
  // A closed standard output and a file size limit make the write fail, and
  // the run reports it, instead of ending the process on the spot.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  kemtrav::driver::RunOptions options;
  options.stop = &stop_signal;
  return kemtrav::driver::run_program(std::filesystem::current_path(), std::cout, std::cerr, options);
}
