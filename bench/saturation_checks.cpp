// Checks the saturation pressures of a file of records against the states
// around them: `saturation_checks FILE`, FILE holding saturation-pressure
// records as kt.data does (P T H2O CO2 and the ten oxides SiO2..K2O in wt %,
// blanks or commas between them; P is not used).  For every record whose
// saturation pressure Ps the library finds (an ok status), with its dissolved
// contents taken as the totals:
//   - at 1.03 Ps the melt holds no fluid (it is undersaturated above Ps);
//   - at 0.97 Ps it holds fluid;
//   - at 0.9, 0.7, 0.5, 0.3 and 0.1 Ps (down to 1 bar) it holds fluid: no
//     lower pressure at which the fluid vanishes, so Ps is the lowest root.
// Prints each record that fails a check and a summary; exits with status 1
// when any record fails, 2 on a usage error.
//
//   python3 bench/experiment_rows.py --records > experiments.data
//   saturation_checks experiments.data
//   python3 bench/make_workload.py pressure 2000 1 > pressures.data
//   saturation_checks pressures.data
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "kemtrav/calculations.hpp"

namespace {

constexpr double kAbove = 1.03;
constexpr double kBelow = 0.97;
constexpr double kLower[] = {0.9, 0.7, 0.5, 0.3, 0.1};
constexpr double kLowestPressure = 1e5;  // Pa

bool has_fluid(const kemtrav::SaturationState& s) { return s.properties.fluid_weight_fraction > 0.0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: saturation_checks FILE\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "saturation_checks: cannot read %s\n", argv[1]);
    return 2;
  }
  long records = 0, solved = 0, failed = 0;
  long line_number = 0;
  for (std::string line; std::getline(in, line);) {
    ++line_number;
    for (char& c : line) c = c == ',' ? ' ' : c;
    std::istringstream fields(line);
    double p = 0.0, t = 0.0, h2o = 0.0, co2 = 0.0;
    if (!(fields >> p >> t >> h2o >> co2)) continue;
    kemtrav::Oxides oxides;
    fields >> oxides.SiO2 >> oxides.TiO2 >> oxides.Al2O3 >> oxides.Fe2O3 >> oxides.FeO >> oxides.MnO >> oxides.MgO >>
        oxides.CaO >> oxides.Na2O >> oxides.K2O;
    ++records;
    const kemtrav::Melt melt = kemtrav::Melt::from_wt_percent(oxides);
    const kemtrav::SaturationPressure sp = kemtrav::saturation_pressure(melt, t, h2o, co2);
    if (!sp.ok() || !(sp.pressure_Pa > 0.0)) continue;
    ++solved;
    const double ps = sp.pressure_Pa;
    std::string why;
    const auto state_at = [&](double factor) { return kemtrav::saturation_state(melt, factor * ps, t, h2o, co2); };
    if (has_fluid(state_at(kAbove))) why += " fluid at 1.03 Ps;";
    if (!has_fluid(state_at(kBelow))) why += " no fluid at 0.97 Ps;";
    for (const double f : kLower) {
      if (f * ps < kLowestPressure) break;
      if (!has_fluid(state_at(f))) {
        char text[64];
        std::snprintf(text, sizeof text, " no fluid at %.1f Ps (not the lowest root);", f);
        why += text;
      }
    }
    if (!why.empty()) {
      ++failed;
      std::printf("line %ld: Ps = %.17g Pa:%s\n", line_number, ps, why.c_str());
    }
  }
  std::printf("%ld records, %ld with a saturation pressure, %ld failing a check\n", records, solved, failed);
  return failed == 0 ? 0 : 1;
}
