// kemtrav: H2O–CO2 saturation and degassing of silicate melts, as a batch run
// over the files of the working directory.  No arguments, no questions.
#include <signal.h>

#include <csignal>
#include <filesystem>
#include <iostream>

#include "kemtrav/driver/run.hpp"

namespace {

// The signal that asked the run to stop (0: none).  A signal handler can only
// leave a flag; it is the one piece of state of the program that has to live
// at namespace scope.
volatile std::sig_atomic_t stop_signal = 0;

extern "C" void request_stop(int signal) { stop_signal = signal; }

}  // namespace

int main() {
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
