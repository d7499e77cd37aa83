// Magma rising in a volcanic conduit: a basaltic andesite with 3 wt % H2O
// and 1000 ppm CO2 (totals, a closed system) starts at 130 MPa.  Going up in
// steps of 100 m, the pressure falls by the weight of the magma column of
// the step (its mixture density at the pressure below), the melt exsolves
// fluid, bubbles grow and the magma's viscosity changes, until the pressure
// is below 1 MPa.  One row per step: height above the start, pressure, gas
// volume fraction and log10 of the magma viscosity.
#include <cmath>
#include <cstdio>

#include <kemtrav/kemtrav.hpp>

int main() {
  const kemtrav::Melt melt = kemtrav::Melt::from_wt_percent_total_iron({.SiO2 = 55.0,
                                                                        .TiO2 = 1.0,
                                                                        .Al2O3 = 17.5,
                                                                        .FeOT = 7.5,
                                                                        .MnO = 0.15,
                                                                        .MgO = 4.5,
                                                                        .CaO = 8.0,
                                                                        .Na2O = 3.5,
                                                                        .K2O = 1.2},
                                                                       0.2);
  const double temperature_K = 1373.15;
  const double h2o = kemtrav::units::fraction_from_wt_percent(3.0);
  const double co2 = kemtrav::units::fraction_from_ppm(1000.0);
  const double g = 9.81;  // m/s2
  const double step_m = 100.0;

  double height_m = 0.0;
  double pressure_Pa = kemtrav::units::Pa_from_MPa(130.0);
  std::printf("%-8s %9s %10s %12s\n", "height_m", "P_MPa", "gas_volume", "log10_eta");
  while (pressure_Pa > kemtrav::units::Pa_from_MPa(1.0)) {
    const kemtrav::SaturationState s = kemtrav::saturation_state(melt, pressure_Pa, temperature_K, h2o, co2);
    if (s.status != kemtrav::Status::ok && s.status != kemtrav::Status::undersaturated) {
      std::fprintf(stderr, "at %.0f m: %s\n%s", height_m, std::string(kemtrav::to_string(s.status)).c_str(),
                   s.messages.c_str());
      return 1;
    }
    std::printf("%-8.0f %9.3f %10.4f %12.3f\n", height_m, kemtrav::units::MPa_from_Pa(pressure_Pa),
                s.properties.fluid_volume_fraction, std::log10(s.properties.magma_viscosity_Pa_s));
    pressure_Pa -= s.properties.mixture_density_kg_m3 * g * step_m;
    height_m += step_m;
  }
  return 0;
}
