// kemtrav: H2O–CO2 saturation and degassing of silicate melts, as a batch run
// over the files of the working directory.  No arguments, no questions.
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
  // reach kemtrav.out whole, then ends the run.
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, request_stop);
  kemtrav::driver::RunOptions options;
  options.stop = &stop_signal;
  return kemtrav::driver::run_program(std::filesystem::current_path(), std::cout, std::cerr, options);
}
