// kemtrav: H2O–CO2 saturation and degassing of silicate melts, as a batch run
// over the files of the working directory.  No arguments, no questions.
#include <filesystem>
#include <iostream>

#include "kemtrav/driver/run.hpp"

int main() {
  std::ios::sync_with_stdio(false);
  const int status = kemtrav::driver::run_program(std::filesystem::current_path(), std::cout, std::cerr);
  std::cout.flush();
  return status;
}
