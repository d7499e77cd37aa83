// The library's results for the records read from standard input, printed to
// the last bit (%.17g), for the Python tests to compare the package with.
//
// One record a line, the ten oxides in wt % (SiO2 TiO2 Al2O3 Fe2O3 FeO MnO
// MgO CaO Na2O K2O; with total iron the fifth is FeOT and the fourth unused):
//   satp  <iron> <Fe3+/FeT> <10 oxides> <T_C> <H2O wt %> <CO2 ppm>
//   state <iron> <Fe3+/FeT> <10 oxides> <P_MPa> <T_C> <H2O wt %> <CO2 ppm>
//   fluid <iron> <Fe3+/FeT> <10 oxides> <P_Pa> <T_K> <fluid H2O mole fraction>
// where <iron> is "sep" (Fe2O3 and FeO) or "tot" (FeOT).  The table values
// (satp, state) are converted as a table of analyses is: T_K = T_C + 273.15,
// P from MPa, H2O from wt %, CO2 from ppm, and the results back (pressure in
// MPa, H2O in wt %, CO2 in ppm, viscosities as log10); the fluid
// record prints the fields of the result by their library names.
// One line of name=value pairs per record.
#include <array>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "kemtrav/kemtrav.hpp"

using namespace kemtrav;

namespace {

void put(const char* name, double value) { std::printf(" %s=%.17g", name, value); }

Melt read_melt(std::istringstream& in) {
  std::string iron;
  double ratio = 0.0;
  std::array<double, 10> c{};
  in >> iron >> ratio;
  for (double& x : c) in >> x;
  if (iron == "tot") {
    return Melt::from_wt_percent_total_iron({.SiO2 = c[0],
                                             .TiO2 = c[1],
                                             .Al2O3 = c[2],
                                             .FeOT = c[4],
                                             .MnO = c[5],
                                             .MgO = c[6],
                                             .CaO = c[7],
                                             .Na2O = c[8],
                                             .K2O = c[9]},
                                            ratio);
  }
  return Melt::from_wt_percent(Oxides::from_array(c));
}

void put_common(const Fluid& fluid, const MagmaProperties& props) {
  put("XH2O_fluid", fluid.h2o_mole_fraction);
  put("XCO2_fluid", fluid.co2_mole_fraction);
  put("rho_melt_kgm3", props.melt_density_kg_m3);
  put("log10_visc_melt_Pas", std::log10(props.melt_viscosity_Pa_s));
}

}  // namespace

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string kind;
    in >> kind;
    if (kind.empty()) continue;
    const Melt melt = read_melt(in);
    if (kind == "satp") {
      double t_c, h2o, co2;
      in >> t_c >> h2o >> co2;
      const auto r =
          saturation_pressure(melt, t_c + 273.15, units::fraction_from_wt_percent(h2o), units::fraction_from_ppm(co2));
      put("P_MPa", units::MPa_from_Pa(r.pressure_Pa));
      put("H2O_wt", units::wt_percent_from_fraction(r.h2o_dissolved_wt_fraction));
      put("CO2_ppm", units::ppm_from_fraction(r.co2_dissolved_wt_fraction));
      put_common(r.fluid, r.properties);
      std::printf(" status=%s\n", std::string(to_string(r.status)).c_str());
    } else if (kind == "state") {
      double p_mpa, t_c, h2o, co2;
      in >> p_mpa >> t_c >> h2o >> co2;
      const auto r = saturation_state(melt, units::Pa_from_MPa(p_mpa), t_c + 273.15,
                                      units::fraction_from_wt_percent(h2o), units::fraction_from_ppm(co2));
      put("H2O_melt_wt", units::wt_percent_from_fraction(r.h2o_dissolved_wt_fraction));
      put("CO2_melt_ppm", units::ppm_from_fraction(r.co2_dissolved_wt_fraction));
      put_common(r.fluid, r.properties);
      put("fluid_wt_frac", r.properties.fluid_weight_fraction);
      put("gas_vol_frac", r.properties.fluid_volume_fraction);
      put("rho_fluid_kgm3", r.properties.fluid_density_kg_m3);
      put("rho_mix_kgm3", r.properties.mixture_density_kg_m3);
      put("log10_visc_magma_Pas", std::log10(r.properties.magma_viscosity_Pa_s));
      std::printf(" status=%s\n", std::string(to_string(r.status)).c_str());
    } else if (kind == "fluid") {
      double p, t, x;
      in >> p >> t >> x;
      const auto r = dissolved_at_fluid(melt, p, t, x);
      put("h2o_dissolved_wt_fraction", r.h2o_dissolved_wt_fraction);
      put("co2_dissolved_wt_fraction", r.co2_dissolved_wt_fraction);
      put("h2o_dissolved_mole_fraction", r.h2o_dissolved_mole_fraction);
      put("co2_dissolved_mole_fraction", r.co2_dissolved_mole_fraction);
      put("check_pressure_Pa", r.check_pressure_Pa);
      put("check_fluid_h2o_mole_fraction", r.check_fluid_h2o_mole_fraction);
      std::printf(" status=%s\n", std::string(to_string(r.status)).c_str());
    } else {
      std::fprintf(stderr, "unknown record kind '%s'\n", kind.c_str());
      return 2;
    }
  }
  return 0;
}
