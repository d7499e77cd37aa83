// The module the page's worker loads: a table of analyses in, the result
// table out, calculated a part at a time so that the worker can report
// progress between parts.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>

#include "analysis.hpp"
#include "kemtrav/version.hpp"
#include "table.hpp"
#include "text.hpp"

namespace kemtrav::web {
namespace {

const Coverage& coverage() {
  static const Coverage c = [] {
    std::ifstream in("/experiments.csv", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return Coverage(text.str());
  }();
  return c;
}

std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t end = text.find(sep, at);
    out.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) return out;
    at = end + 1;
  }
}

std::optional<double> given(double x) { return std::isnan(x) ? std::nullopt : std::optional<double>(x); }

// A table's saturation pressures, states or dissolved contents at a fluid
// decompression paths or isobars (`calculation`: "satp", "state", "fluid",
// "path", "isobars");
// NaN for an option not given.  A
// table the calculations cannot take leaves error() with the package's
// message.
class TableRun {
 public:
  // `sheet` empty: `text` is a CSV file; else `text` holds the cells of
  // that sheet of a workbook whose sheets are `sheets` (cells separated by
  // \x1f, rows by \x1e, as are the sheets' names).
  TableRun(const std::string& calculation, const std::string& text, const std::string& name, const std::string& sheet,
           const std::string& sheets, const std::string& model, double T_C, double T_K, double P_MPa, double P_bar,
           double xh2o, double open_fraction, const std::string& isobars, bool isobars_in_bar, double points,
           double fe3, const std::string& ignore, bool bar, bool kelvin) {
    Options o;
    o.calculation = calculation == "state"     ? Calculation::saturation_state
                    : calculation == "fluid"   ? Calculation::dissolved_at_fluid
                    : calculation == "path"    ? Calculation::decompression_path
                    : calculation == "isobars" ? Calculation::isobars
                                               : Calculation::saturation_pressure;
    // The pressure given is a path's start.
    (o.calculation == Calculation::decompression_path ? o.P_start_MPa : o.P_MPa) = given(P_MPa);
    (o.calculation == Calculation::decompression_path ? o.P_start_bar : o.P_bar) = given(P_bar);
    o.open_fraction = std::isnan(open_fraction) ? 0.0 : open_fraction;
    // The isobars' pressures in the output's unit, converted in decimal from the numbers as typed.
    for (const std::string& p : split(isobars, ',')) {
      if (p.find_first_not_of(" ") == std::string::npos) continue;
      const double v = std::strtod(p.c_str(), nullptr);
      o.isobar_pressures.push_back(isobars_in_bar == bar ? v : decimal_shift(v, bar ? 1 : -1));
    }
    o.isobar_points = std::isnan(points) ? 21 : static_cast<int>(points);
    o.xh2o = given(xh2o);
    o.T_C = given(T_C);
    o.T_K = given(T_K);
    o.fe3_over_fe_total = given(fe3);
    if (!ignore.empty()) o.ignore = {ignore};
    o.bar = bar;
    o.kelvin = kelvin;
    o.model = model;
    try {
      if (sheet.empty()) {
        run_ = std::make_unique<TableCalculation>(read_csv(text, name), o, coverage());
      } else {
        Source source;
        source.name = name;
        source.sheet = sheet;
        source.sheets = split(sheets, '\x1e');
        std::vector<std::vector<std::string>> rows;
        for (const std::string& row : split(text, '\x1e')) rows.push_back(split(row, '\x1f'));
        run_ = std::make_unique<TableCalculation>(read_cells(rows, std::move(source)), o, coverage());
      }
    } catch (const std::exception& e) {
      error_ = e.what();
    }
  }
  std::string error() const { return error_; }
  double rows() const { return run_ ? static_cast<double>(run_->rows()) : 0.0; }
  // A row the library refuses (a path's open fraction outside 0..1) leaves error() with its message.
  void calculate(double start, double stop) {
    if (!run_ || !error_.empty()) return;
    try {
      run_->calculate(static_cast<std::size_t>(start), static_cast<std::size_t>(stop));
    } catch (const std::exception& e) {
      error_ = e.what();
    }
  }
  std::string csv() const { return run_ ? run_->csv() : ""; }
  // The summary of the warnings, one line each.
  std::string summary() const {
    std::string out;
    if (!run_) return out;
    for (const std::string& line : run_->summary()) out += (out.empty() ? "" : "\n") + line;
    return out;
  }

 private:
  std::unique_ptr<TableCalculation> run_;
  std::string error_;
};

std::string names() {
  std::string out;
  for (const std::string& n : model_names()) out += (out.empty() ? "" : "\n") + n;
  return out;
}

std::string version() { return std::string(kemtrav::version()); }

// One analysis: oxides (11 numbers, wt %), the temperature in K, dissolved
// H2O (wt %) and CO2 (ppm), the isobars' pressures (Pa, comma-separated).
// state_Pa: the pressure of a saturation state and of dissolved contents at
// the fluid fluid_x (0, and below 0: none).
std::string analysis(const emscripten::val& oxides, double T_K, double h2o, double co2, const std::string& isobars,
                     double open_fraction, const std::string& model, double state_Pa, double fluid_x) {
  AnalysisInput in;
  for (int k = 0; k < 11; ++k) in.oxides[k] = oxides[k].as<double>();
  in.temperature_K = T_K;
  in.h2o_wt_percent = h2o;
  in.co2_ppm = co2;
  std::size_t at = 0;
  while (at < isobars.size()) {
    const std::size_t end = std::min(isobars.find(',', at), isobars.size());
    if (end > at) in.isobars_Pa.push_back(std::strtod(isobars.substr(at, end - at).c_str(), nullptr));
    at = end + 1;
  }
  in.open_fraction = open_fraction;
  in.model = model;
  in.state_Pa = state_Pa;
  in.fluid_h2o_mole_fraction = fluid_x;
  return analysis_json(in);
}

}  // namespace
}  // namespace kemtrav::web

EMSCRIPTEN_BINDINGS(kemtrav_web) {
  using kemtrav::web::TableRun;
  emscripten::class_<TableRun>("TableRun")
      .constructor<const std::string&, const std::string&, const std::string&, const std::string&, const std::string&,
                   const std::string&, double, double, double, double, double, double, const std::string&, bool, double,
                   double, const std::string&, bool, bool>()
      .function("error", &TableRun::error)
      .function("rows", &TableRun::rows)
      .function("calculate", &TableRun::calculate)
      .function("csv", &TableRun::csv)
      .function("summary", &TableRun::summary);
  emscripten::function("modelNames", &kemtrav::web::names);
  emscripten::function("version", &kemtrav::web::version);
  emscripten::function("analysis", &kemtrav::web::analysis);
}
