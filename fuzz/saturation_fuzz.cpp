// The saturation entry called directly, in every mode, on decoded conditions
// and compositions; the mode it returns is passed back in a second call, as a
// path does.  Every call must finish and leave no sanitizer report.
#include <cstddef>
#include <cstdint>
#include <sstream>

#include "fuzz_input.hpp"
#include "kemtrav/model/saturation.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kemtrav::model;
  kemtrav::fuzz::FuzzInput in(data, size);
  Workspace ws;
  std::ostringstream messages;
  ws.messages = &messages;
  double p = in.real();
  const double t = in.real();
  Composition wt;
  for (double& w : wt) w = in.real();
  int mode = in.byte() % 4;
  const int calls = 1 + in.byte() % 2;
  for (int call = 0; call < calls; ++call) {
    Results res{};
    int kstart = 0;
    try {
      kemtrav2(p, t, wt, res, kstart, mode, ws);
    } catch (const PressureOutOfRange&) {
      break;
    }
  }
  return 0;
}
