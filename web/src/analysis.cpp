/*
 * Turns one analysis into the text of a JSON object: saturation pressure, isobars, isopleths,
 * optional state and dissolved contents, and a decompression path. The small helpers at the top
 * write JSON numbers, strings and records, and analysis_json appends their text piece by piece to
 * one string. It takes one of two branches, the library's default model or a model looked up by
 * name, and both write the same keys in the same order, so a reader need not know which ran. The
 * saturation pressure comes first because the path starts from it. A standard exception replaces
 * the whole text with an object that holds only the model and the error.
 */
#include "analysis.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "kemtrav/kemtrav.hpp"
#include "text.hpp"

namespace kemtrav::web {
namespace {

// JSON has no literal for NaN or infinity, so either one becomes null and the text stays
// parseable.
std::string num(double x) { return std::isfinite(x) ? shortest(x) : "null"; }

// Quotes s as a JSON string. Bytes from 0x80 up pass through unchanged, so UTF-8 text keeps its
// form.
std::string str(const std::string& s) {
  std::string out = "\"";
  for (const char c : s) {
    // Plain char may be signed. Without the cast a byte above 0x7f could be negative, pass the
    // test for control characters below and be written as a wrong escape.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// An empty vector gives [], so the warnings key holds an array even when there are none.
std::string strings(const std::vector<std::string>& v) {
  std::string out = "[";
  for (std::size_t i = 0; i < v.size(); ++i) out += (i ? "," : "") + str(v[i]);
  return out + "]";
}

// A point of an isobar: dissolved H2O and CO2 (weight fractions) at a fluid.
std::string point(double x, double h2o, double co2, const std::string& status) {
  return "{\"x\":" + num(x) + ",\"h2o\":" + num(h2o) + ",\"co2\":" + num(co2) + ",\"status\":" + str(status) + "}";
}

// One step of a decompression path. A quantity the model does not give is passed as NaN and comes
// out as null, which keeps the key present.
std::string step(double p, double h2o, double co2, double x, double gas_vol, double gas_wt, const std::string& status) {
  return "{\"P\":" + num(p) + ",\"h2o\":" + num(h2o) + ",\"co2\":" + num(co2) + ",\"x\":" + num(x) +
         ",\"gas_vol\":" + num(gas_vol) + ",\"gas_wt\":" + num(gas_wt) + ",\"status\":" + str(status) + "}";
}

// The fluids of the isopleths: H2O mole fractions 0.2, 0.4, 0.6, 0.8.
const std::array<double, 4> kIsopleths = {0.2, 0.4, 0.6, 0.8};

// The pressures of an isopleth: 20 steps up to the highest isobar.
std::vector<double> isopleth_pressures(const std::vector<double>& isobars) {
  // Starting from 0 means that an empty list, or one with no positive pressure, yields no
  // pressures and so an isopleth without points. For isobars of 1e8 and 2e8 Pa the result runs
  // 1e7, 2e7 and so on to 2e8; zero itself is left out.
  double top = 0;
  for (const double p : isobars) top = std::max(top, p);
  std::vector<double> out;
  for (int k = 1; k <= 20 && top > 0; ++k) out.push_back(top * k / 20.0);
  return out;
}

}  // namespace

std::string analysis_json(const AnalysisInput& in) {
  // Resolved before the try block, so that the error object names the model too.
  const std::string name = in.model.empty() ? std::string(kDefaultModel) : in.model;
  // Both contents become weight fractions: 2 wt % gives 0.02 and 500 ppm gives 0.0005.
  const double h2o = in.h2o_wt_percent / 100.0, co2 = in.co2_ppm / 1e6;
  const double T = in.temperature_K;
  std::string out = "{\"model\":" + str(name);
  try {
    if (name == kDefaultModel) {
      // This model's melt takes the first ten oxides; the eleventh, P2O5, is not passed on.
      std::array<double, 10> ten{};
      for (int k = 0; k < 10; ++k) ten[k] = in.oxides[k];
      const Melt melt = Melt::from_wt_percent(Oxides::from_array(ten));
      const SaturationPressure s = saturation_pressure(melt, T, h2o, co2);
      out += ",\"saturation\":{\"P\":" + num(s.pressure_Pa) + ",\"x\":" + num(s.fluid.h2o_mole_fraction) +
             ",\"status\":" + str(std::string(to_string(s.status))) + ",\"warnings\":" + strings(s.warnings) + "}";
      out += ",\"isobars\":[";
      for (std::size_t i = 0; i < in.isobars_Pa.size(); ++i) {
        // The explicit std::string is needed because a string literal follows, and two character
        // pointers cannot be added.
        out += std::string(i ? "," : "") + "{\"P\":" + num(in.isobars_Pa[i]) + ",\"points\":[";
        const auto curve = isobar(melt, in.isobars_Pa[i], T, in.isobar_points);
        for (std::size_t k = 0; k < curve.size(); ++k) {
          const auto& c = curve[k];
          out += (k ? "," : "") + point(c.fluid.h2o_mole_fraction, c.h2o_dissolved_wt_fraction,
                                        c.co2_dissolved_wt_fraction, std::string(to_string(c.status)));
        }
        out += "]}";
      }
      out += "],\"isopleths\":[";
      for (std::size_t i = 0; i < kIsopleths.size(); ++i) {
        out += std::string(i ? "," : "") + "{\"x\":" + num(kIsopleths[i]) + ",\"points\":[";
        const auto pressures = isopleth_pressures(in.isobars_Pa);
        const auto curve = isopleth(melt, kIsopleths[i], T, pressures);
        for (std::size_t k = 0; k < curve.size(); ++k) {
          const auto& c = curve[k];
          out += (k ? "," : "") + point(c.fluid.h2o_mole_fraction, c.h2o_dissolved_wt_fraction,
                                        c.co2_dissolved_wt_fraction, std::string(to_string(c.status)));
        }
        out += "]}";
      }
      out += "]";
      // A pressure of 0 means no state was asked for, and then the key is absent rather than null.
      // The dissolved contents sit inside this test because they use the same pressure.
      if (in.state_Pa > 0) {
        const SaturationState st = saturation_state(melt, in.state_Pa, T, h2o, co2);
        out += ",\"state\":{\"P\":" + num(st.pressure_Pa) + ",\"h2o\":" + num(st.h2o_dissolved_wt_fraction) +
               ",\"co2\":" + num(st.co2_dissolved_wt_fraction) + ",\"x\":" + num(st.fluid.h2o_mole_fraction) +
               ",\"gas_wt\":" + num(st.properties.fluid_weight_fraction) +
               ",\"gas_vol\":" + num(st.properties.fluid_volume_fraction) +
               ",\"rho_mix\":" + num(st.properties.mixture_density_kg_m3) +
               ",\"status\":" + str(std::string(to_string(st.status))) + ",\"warnings\":" + strings(st.warnings) + "}";
        // The test includes 0, which is a real fluid without H2O; a negative value means none was
        // asked for.
        if (in.fluid_h2o_mole_fraction >= 0) {
          const DissolvedAtFluid d = dissolved_at_fluid(melt, in.state_Pa, T, in.fluid_h2o_mole_fraction);
          out += ",\"dissolved\":{\"P\":" + num(d.pressure_Pa) + ",\"x\":" + num(d.fluid.h2o_mole_fraction) +
                 ",\"h2o\":" + num(d.h2o_dissolved_wt_fraction) + ",\"co2\":" + num(d.co2_dissolved_wt_fraction) +
                 ",\"status\":" + str(std::string(to_string(d.status))) + ",\"warnings\":" + strings(d.warnings) + "}";
        }
      }
      // The key is written even when there is no path, so the reader finds an empty array.
      out += ",\"path\":[";
      // The path needs a usable starting pressure: a finite number from a calculation that reports
      // success.
      if (std::isfinite(s.pressure_Pa) && s.ok()) {
        const auto path =
            decompression_path(melt, T, h2o, co2, standard_decompression_pressures(s.pressure_Pa), in.open_fraction);
        for (std::size_t k = 0; k < path.size(); ++k) {
          const auto& p = path[k];
          out += (k ? "," : "") + step(p.pressure_Pa, p.h2o_dissolved_wt_fraction, p.co2_dissolved_wt_fraction,
                                       p.fluid.h2o_mole_fraction, p.properties.fluid_volume_fraction,
                                       p.properties.fluid_weight_fraction, std::string(to_string(p.status)));
        }
      }
      out += "]";
    } else {
      const models::SolubilityModel& model = solubility_model(name);
      const auto& o = in.oxides;
      // Here all eleven oxides are used, followed by H2O and CO2 in wt %. Dividing ppm by 1e4
      // gives wt %, so 500 ppm becomes 0.05, while the calls below take the same contents as
      // weight fractions.
      const models::MeltComposition melt{
          o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7], o[8], o[9], o[10], in.h2o_wt_percent, in.co2_ppm / 1e4};
      const auto s = model.saturation_pressure(melt, T, h2o, co2);
      out += ",\"saturation\":{\"P\":" + num(s.pressure_Pa) + ",\"x\":" + num(s.fluid_h2o_mole_fraction) +
             ",\"status\":" + str(std::string(models::to_string(s.diagnostics.outcome))) +
             ",\"warnings\":" + strings(s.diagnostics.warnings) + "}";
      out += ",\"isobars\":[";
      for (std::size_t i = 0; i < in.isobars_Pa.size(); ++i) {
        out += std::string(i ? "," : "") + "{\"P\":" + num(in.isobars_Pa[i]) + ",\"points\":[";
        // The divisor is one less than the count so that both ends are included: with 21 points x
        // falls by 0.05 from 1 to 0. The cast keeps the division from being done in integers.
        for (int k = 0; k < in.isobar_points; ++k) {
          // From pure H2O (first) to pure CO2 (last), as the library's isobars.
          const double x = 1.0 - static_cast<double>(k) / (in.isobar_points - 1);
          const auto d = model.dissolved_at_fluid(melt, in.isobars_Pa[i], T, x);
          out += (k ? "," : "") +
                 point(x, d.h2o_wt_fraction, d.co2_wt_fraction, std::string(models::to_string(d.diagnostics.outcome)));
        }
        out += "]}";
      }
      out += "],\"isopleths\":[";
      for (std::size_t i = 0; i < kIsopleths.size(); ++i) {
        out += std::string(i ? "," : "") + "{\"x\":" + num(kIsopleths[i]) + ",\"points\":[";
        const auto pressures = isopleth_pressures(in.isobars_Pa);
        for (std::size_t k = 0; k < pressures.size(); ++k) {
          // The result supplies only the contents and the outcome; the fluid written with them is
          // the one requested.
          const auto d = model.dissolved_at_fluid(melt, pressures[k], T, kIsopleths[i]);
          out += (k ? "," : "") + point(kIsopleths[i], d.h2o_wt_fraction, d.co2_wt_fraction,
                                        std::string(models::to_string(d.diagnostics.outcome)));
        }
        out += "]}";
      }
      out += "]";
      if (in.state_Pa > 0) {
        const auto st = model.saturation_state(melt, in.state_Pa, T, h2o, co2);
        // The pressure is the input's own. Gas volume and mixture density are written as null, so
        // the object has the same keys as in the other branch.
        out += ",\"state\":{\"P\":" + num(in.state_Pa) + ",\"h2o\":" + num(st.h2o_dissolved_wt_fraction) +
               ",\"co2\":" + num(st.co2_dissolved_wt_fraction) + ",\"x\":" + num(st.fluid_h2o_mole_fraction) +
               ",\"gas_wt\":" + num(st.fluid_wt_fraction) + ",\"gas_vol\":null,\"rho_mix\":null,\"status\":" +
               str(std::string(models::to_string(st.diagnostics.outcome))) +
               ",\"warnings\":" + strings(st.diagnostics.warnings) + "}";
        if (in.fluid_h2o_mole_fraction >= 0) {
          const auto d = model.dissolved_at_fluid(melt, in.state_Pa, T, in.fluid_h2o_mole_fraction);
          out += ",\"dissolved\":{\"P\":" + num(in.state_Pa) + ",\"x\":" + num(in.fluid_h2o_mole_fraction) +
                 ",\"h2o\":" + num(d.h2o_wt_fraction) + ",\"co2\":" + num(d.co2_wt_fraction) +
                 ",\"status\":" + str(std::string(models::to_string(d.diagnostics.outcome))) +
                 ",\"warnings\":" + strings(d.diagnostics.warnings) + "}";
        }
      }
      // A closed-system path: the model's state of the analysis' contents at each pressure.
      out += ",\"path\":[";
      if (std::isfinite(s.pressure_Pa)) {
        const auto pressures = standard_decompression_pressures(s.pressure_Pa);
        for (std::size_t k = 0; k < pressures.size(); ++k) {
          // Each step starts again from the full contents, not from the step before, so gas is
          // never removed along the way and open_fraction has no effect in this branch.
          const auto r = model.saturation_state(melt, pressures[k], T, h2o, co2);
          out += (k ? "," : "") + step(pressures[k], r.h2o_dissolved_wt_fraction, r.co2_dissolved_wt_fraction,
                                       r.fluid_h2o_mole_fraction, std::nan(""), r.fluid_wt_fraction,
                                       std::string(models::to_string(r.diagnostics.outcome)));
        }
      }
      out += "]";
    }
  } catch (const std::exception& e) {
    // Whatever was appended before the exception is dropped, since it would be an unclosed object.
    return "{\"model\":" + str(name) + ",\"error\":" + str(e.what()) + "}";
  }
  // Closes the brace opened with the model's name.
  return out + "}";
}

}  // namespace kemtrav::web
