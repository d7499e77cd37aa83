// A whole run on settings and records decoded from the fuzz input and
// written out as the text files a user would give: NaN, infinities, negative
// and zero fractions, zero oxides, temperatures at or below 0 K, pressures at
// and beyond the accepted range, kl and kopen outside their values.  Every
// row must be whole (118 characters and a line end), the rows on standard
// output must be exactly the rows of the table, and the run must end.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "fuzz_input.hpp"
#include "kemtrav/driver/run.hpp"
#include "kemtrav/model/saturation.hpp"

namespace {

std::string text(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// Collects the rows; a long path is cut short after a fixed number of rows.
// A calculation on absurd input can take tens of milliseconds (three Newton
// solves run to their iteration limit), several times that under the
// sanitizers, so the cut is low enough that such a path stays well inside
// the fuzzer's per-input timeout; the rows after it only repeat the steps.
constexpr int kMaxRows = 10;
struct StopRun {};
class Rows : public kemtrav::driver::RowSink {
 public:
  void write(const std::string& row) override {
    if (row.size() != 119 || row.back() != '\n') std::abort();
    all += row;
    if (++count >= kMaxRows) throw StopRun{};
  }
  std::string all;
  int count = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kemtrav::fuzz::FuzzInput in(data, size);
  // Each value is decoded in a statement of its own, so that the order of
  // decoding does not depend on the compiler's order of evaluation.
  std::string settings;
  for (int i = 0; i < 4; ++i) settings += std::to_string(in.integer()) + " ";
  for (int i = 0; i < 3; ++i) settings += text(in.real()) + " ";
  const double frem = in.real();
  const int nfac = in.byte() % 4;
  settings += "\n" + text(frem) + " " + std::to_string(nfac) + "\n";
  std::string ifac, fac;
  for (int i = 0; i < 3; ++i) {
    ifac += std::to_string(in.integer()) + " ";
    fac += text(in.real()) + " ";
  }
  settings += ifac + "\n" + fac + "\n";

  std::string records;
  const int nrec = 1 + in.byte() % 4;
  for (int r = 0; r < nrec && !in.empty(); ++r) {
    for (int i = 0; i < 14; ++i) records += text(in.real()) + (i == 13 ? "\n" : " ");
  }

  std::istringstream s(settings), rec(records);
  std::ostringstream out;
  Rows rows;
  try {
    kemtrav::driver::run_streams(s, rec, rows, out);
  } catch (const StopRun&) {
  } catch (const kemtrav::model::PressureOutOfRange&) {
  } catch (const kemtrav::driver::InputError&) {
  }
  // Rows appear on standard output in the same order, between the messages.
  const std::string o = out.str();
  std::size_t from = 0;
  for (std::size_t i = 0; i < rows.all.size(); i += 119) {
    const std::size_t at = o.find(rows.all.substr(i, 119), from);
    if (at == std::string::npos) std::abort();
    from = at + 119;
  }
  return 0;
}
