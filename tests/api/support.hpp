// Shared pieces of the library tests: the natural melts as library melts,
// running the batch program on records, and the program's row of a library
// result.
#pragma once

#include <stdlib.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../model/natural_melts.hpp"
#include "kemtrav/driver/row_format.hpp"
#include "kemtrav/kemtrav.hpp"

namespace kemtrav_api_test {

namespace fs = std::filesystem;
using kemtrav_test::kNaturalMelts;
using kemtrav_test::NaturalMelt;

inline kemtrav::Melt melt_of(const NaturalMelt& m) {
  return kemtrav::Melt::from_wt_percent(kemtrav::Oxides::from_array(m.oxides_wt_percent));
}

inline std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// ---------------------------------------------------------------------------
// The batch program

// KEMTRAV_BIN (set by CTest), else the program next to this test's folder.
inline fs::path program() {
  const char* env = std::getenv("KEMTRAV_BIN");
  if (env != nullptr && *env != '\0') return env;
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return (ec ? fs::current_path() : self.parent_path()) / ".." / "driver" / "kemtrav";
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(from, end - from + 1));
    from = end + 1;
  }
  return lines;
}

// A record of the program's input: pressure, temperature, H2O, CO2 and the
// ten oxides as the melt holds them, every number written so that it reads
// back as the same double.
inline std::string record(double p, double t, double h2o, double co2, const kemtrav::Melt& melt) {
  std::string line;
  char buf[32];
  const auto put = [&](double v) {
    std::snprintf(buf, sizeof buf, "%.17g ", v);
    line += buf;
  };
  put(p);
  put(t);
  put(h2o);
  put(co2);
  for (double v : melt.contents()) put(v);
  line += "\n";
  return line;
}

// Runs the program on the settings and records given, in a directory of its
// own; returns the rows of kemtrav.out.
inline std::vector<std::string> run_program(const std::string& settings, const std::string& records) {
  std::string name = (fs::temp_directory_path() / "kemtrav-api-XXXXXX").string();
  if (::mkdtemp(name.data()) == nullptr) {
    ADD_FAILURE() << "cannot make a scratch directory";
    return {};
  }
  const fs::path dir = name;
  std::ofstream(dir / "ktinput.data") << settings;
  std::ofstream(dir / "kt.data") << records;
  const std::string command = "cd '" + dir.string() + "' && '" + program().string() + "' > stdout.txt 2> stderr.txt";
  const int status = std::system(command.c_str());
  EXPECT_EQ(status, 0) << read_file(dir / "stderr.txt");
  std::vector<std::string> rows = lines_of(read_file(dir / "kemtrav.out"));
  fs::remove_all(dir);
  return rows;
}

// ---------------------------------------------------------------------------
// The program's row of a library result.  The program writes 1.00 as the
// fluid density when there is no fluid composition, where the library has NaN.

inline double row_fluid_density(const kemtrav::Fluid& f, const kemtrav::MagmaProperties& m) {
  const bool no_composition = f.h2o_mole_fraction == 0.0 && f.co2_mole_fraction == 0.0;
  return no_composition && std::isnan(m.fluid_density_kg_m3) ? 1.0 : m.fluid_density_kg_m3;
}

inline std::string row_of(const kemtrav::SaturationState& s) {
  const kemtrav::MagmaProperties& m = s.properties;
  return kemtrav::driver::format_row({s.pressure_Pa, s.temperature_K, s.h2o_total_wt_fraction, s.co2_total_wt_fraction,
                                      s.h2o_dissolved_wt_fraction, s.co2_dissolved_wt_fraction,
                                      s.fluid.co2_weight_fraction, s.fluid.co2_mole_fraction, m.fluid_weight_fraction,
                                      m.fluid_volume_fraction, m.melt_density_kg_m3, row_fluid_density(s.fluid, m),
                                      m.mixture_density_kg_m3, m.melt_viscosity_Pa_s, m.magma_viscosity_Pa_s});
}

// A saturation-pressure row: the totals are the dissolved contents given.
inline std::string row_of(const kemtrav::SaturationPressure& s, double h2o, double co2) {
  const kemtrav::MagmaProperties& m = s.properties;
  return kemtrav::driver::format_row({s.pressure_Pa, s.temperature_K, h2o, co2, s.h2o_dissolved_wt_fraction,
                                      s.co2_dissolved_wt_fraction, s.fluid.co2_weight_fraction,
                                      s.fluid.co2_mole_fraction, m.fluid_weight_fraction, m.fluid_volume_fraction,
                                      m.melt_density_kg_m3, row_fluid_density(s.fluid, m), m.mixture_density_kg_m3,
                                      m.melt_viscosity_Pa_s, m.magma_viscosity_Pa_s});
}

}  // namespace kemtrav_api_test
