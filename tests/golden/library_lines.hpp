// The library's frozen lines (tests/golden/library): the records of the
// frozen cases read as the library takes them, and each result's every field
// printed to the last bit.  Shared by the native golden test and the
// WebAssembly build's run of the same cases (web/test/frozen.cpp).
#pragma once

#include <array>
#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "kemtrav/kemtrav.hpp"

namespace kemtrav::golden {

struct Record {
  double p, t, h2o, co2;
  kemtrav::Oxides oxides;
};

// The records of a kt.data text: pressure, temperature, H2O, CO2, ten oxides.
inline std::vector<Record> records_of(const std::string& text) {
  std::istringstream in(text);
  std::vector<Record> records;
  Record r{};
  std::array<double, 10> c{};
  while (in >> r.p >> r.t >> r.h2o >> r.co2 >> c[0] >> c[1] >> c[2] >> c[3] >> c[4] >> c[5] >> c[6] >> c[7] >> c[8] >>
         c[9]) {
    r.oxides = kemtrav::Oxides::from_array(c);
    records.push_back(r);
  }
  return records;
}

class Line {
 public:
  Line& put(const char* name, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, " %s=%.17g", name, v);
    text_ += buf;
    return *this;
  }
  Line& put(const char* name, std::string_view v) {
    text_ += " ";
    text_ += name;
    text_ += "=";
    text_ += v;
    return *this;
  }
  std::string done(const std::string& messages) {
    std::string m = messages;
    for (char& ch : m) ch = ch == '\n' ? '|' : ch;
    return text_ + " messages=" + m + "\n";
  }

 private:
  std::string text_;
};

inline void put_fluid(Line& l, const kemtrav::Fluid& f) {
  l.put("xh2o", f.h2o_mole_fraction).put("xco2", f.co2_mole_fraction);
  l.put("wh2o", f.h2o_weight_fraction).put("wco2", f.co2_weight_fraction);
}

inline void put_properties(Line& l, const kemtrav::MagmaProperties& p) {
  l.put("fluid_wt", p.fluid_weight_fraction).put("fluid_vol", p.fluid_volume_fraction);
  l.put("rho_melt", p.melt_density_kg_m3).put("rho_fluid", p.fluid_density_kg_m3);
  l.put("rho_mix", p.mixture_density_kg_m3).put("eta_melt", p.melt_viscosity_Pa_s);
  l.put("eta_magma", p.magma_viscosity_Pa_s);
}

}  // namespace kemtrav::golden
