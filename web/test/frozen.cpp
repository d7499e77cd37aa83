// The library's frozen cases (tests/golden/library) calculated again by the
// WebAssembly build: the records of tests/golden/cases, each result's every
// field to 17 digits, in the lines of the native golden test.  Run by
// web/test/frozen.test.mjs under Node.js, which compares the lines with the
// frozen files (the numbers within 1e-12, the texts exactly).
//
//   node frozen.js GOLDEN_DIR OUT_DIR
#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kemtrav/kemtrav.hpp"
#include "../../tests/golden/library_lines.hpp"

namespace {

// Binary mode keeps line endings as they are on disk. A file that cannot be opened yields an empty
// string, not an exception.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

using namespace kemtrav::golden;

std::vector<Record> read_records(const std::string& file) { return records_of(read_file(file)); }

// An existing file is replaced, but the directory must already exist, since ofstream does not
// create one. The text is flushed when the stream closes on return.
void write(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

}  // namespace

// Four result sets are calculated one after another, each gathered in `out`, written to its own
// file and cleared before the next. Lines follow the order of the input records, and a wrong
// argument count returns 2 before anything is read.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: frozen GOLDEN_DIR OUT_DIR\n");
    return 2;
  }
  const std::string golden = argv[1], dir = argv[2];
  std::string out;
  for (const Record& r : read_records(golden + "/cases/pressures/kt.data")) {
    // Without H2O and CO2 there is no volatile to saturate the melt, so such a record gives no
    // line and the output can be shorter than the input.
    if (r.h2o + r.co2 <= 0.0) continue;
    const auto s = kemtrav::saturation_pressure(kemtrav::Melt::from_weight_fractions(r.oxides), r.t, r.h2o, r.co2);
    Line l;
    l.put("P", s.pressure_Pa).put("h2o", s.h2o_dissolved_wt_fraction).put("co2", s.co2_dissolved_wt_fraction);
    put_fluid(l, s.fluid);
    put_properties(l, s.properties);
    out += l.put("status", kemtrav::to_string(s.status)).done(s.messages);
  }
  write(dir + "/saturation_pressure.txt", out);
  out.clear();
  for (const Record& r : read_records(golden + "/cases/states-closed/kt.data")) {
    // The negated form also skips a NaN pressure, for which both comparisons are false; testing
    // for below or above the limits would let it through. The limits themselves are accepted.
    if (!(r.p >= kemtrav::kMinPressure_Pa && r.p <= kemtrav::kMaxPressure_Pa)) continue;
    const auto s = kemtrav::saturation_state(kemtrav::Melt::from_weight_fractions(r.oxides), r.p, r.t, r.h2o, r.co2);
    Line l;
    l.put("h2o", s.h2o_dissolved_wt_fraction).put("co2", s.co2_dissolved_wt_fraction);
    put_fluid(l, s.fluid);
    put_properties(l, s.properties);
    out += l.put("status", kemtrav::to_string(s.status)).done(s.messages);
  }
  write(dir + "/saturation_state.txt", out);
  out.clear();
  int k = 0;
  for (const Record& r : read_records(golden + "/cases/states-open-half/kt.data")) {
    // The fluid depends on the record's position: the first gets 0.0, the second 0.1, the eleventh
    // 1.0 and the twelfth 0.0 again. Inserting or reordering records therefore changes the fluid
    // of those after them. Dividing by 10.0 rather than 10 keeps the fraction.
    const double x = (k++ % 11) / 10.0;  // pure CO2 to pure H2O
    const auto d = kemtrav::dissolved_at_fluid(kemtrav::Melt::from_weight_fractions(r.oxides), r.p, r.t, x);
    Line l;
    l.put("h2o", d.h2o_dissolved_wt_fraction).put("co2", d.co2_dissolved_wt_fraction);
    l.put("xh2o_melt", d.h2o_dissolved_mole_fraction).put("xco2_melt", d.co2_dissolved_mole_fraction);
    l.put("check_P", d.check_pressure_Pa).put("check_x", d.check_fluid_h2o_mole_fraction);
    put_fluid(l, d.fluid);
    out += l.put("status", kemtrav::to_string(d.status)).done(d.messages);
  }
  write(dir + "/dissolved_at_fluid.txt", out);
  out.clear();
  // The paths use one fixed melt instead of case records. Its oxides are in wt% and given by
  // position, so they rely on the order of the fields in Oxides.
  const kemtrav::Melt melt =
      kemtrav::Melt::from_wt_percent(kemtrav::Oxides{50.2, 1.6, 15.1, 1.2, 8.9, 0.18, 7.6, 11.3, 2.8, 0.2});
  // The list, made from 150 MPa, is built once so that all three paths receive the same pressures.
  const std::vector<double> pressures = kemtrav::standard_decompression_pressures(150e6);
  // The fraction of fluid removed per step runs from none through half to all, at 1473.15 K (1200
  // degrees C) with 4 wt% H2O and 0.12 wt% CO2 in total.
  for (double open : {0.0, 0.5, 1.0}) {
    for (const auto& s : kemtrav::decompression_path(melt, 1473.15, 0.04, 0.0012, pressures, open)) {
      Line l;
      // All three paths go into one file, so each line carries its open fraction to tell apart
      // steps at the same pressure.
      l.put("open", open).put("P", s.pressure_Pa).put("h2o_total", s.h2o_total_wt_fraction);
      l.put("co2_total", s.co2_total_wt_fraction).put("h2o", s.h2o_dissolved_wt_fraction);
      l.put("co2", s.co2_dissolved_wt_fraction);
      put_fluid(l, s.fluid);
      put_properties(l, s.properties);
      out += l.put("status", kemtrav::to_string(s.status)).done(s.messages);
    }
  }
  write(dir + "/paths.txt", out);
  return 0;
}
