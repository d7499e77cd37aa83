// Benchmarks of every solubility model on the published experiments
// (data/experiments.csv, 578 melts): the saturation pressure of each
// experiment's dissolved H2O and CO2 at its temperature, and the dissolved
// contents at its pressure and fluid composition, one model and one thread
// at a time.  Reports the time per calculation.
//
//   models_bench [--experiments=PATH] [benchmark flags]
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kemtrav/models.hpp"

namespace {

// One row of the table in the units the models are called with: kelvin, pascal, and weight
// fractions for the dissolved H2O and CO2.
struct Experiment {
  kemtrav::models::MeltComposition melt;
  double T_K, P_Pa, h2o, co2, x_fluid;
};

// Splits one CSV line at its commas. A quote switches the quoted state and is dropped, so "a,b",c
// gives the two cells a,b and c; an empty line gives one empty cell.
std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> cells;
  std::string cell;
  bool quoted = false;
  for (char c : line) {
    if (c == '"')
      quoted = !quoted;
    else if (c == ',' && !quoted) {
      cells.push_back(cell);
      cell.clear();
    } else
      cell += c;
  }
  // The last cell has no comma behind it, so it is added here.
  cells.push_back(cell);
  return cells;
}

double number(const std::string& s) { return s.empty() ? 0.0 : std::strtod(s.c_str(), nullptr); }

// Columns are found by their header names, so their order in the file does not matter. A missing
// column or a row too short for one makes at() throw std::out_of_range.
std::vector<Experiment> read_experiments(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  const std::vector<std::string> header = split(line);
  std::map<std::string, std::size_t> at;
  for (std::size_t i = 0; i < header.size(); ++i) at[header[i]] = i;
  std::vector<Experiment> out;
  while (std::getline(in, line)) {
    const std::vector<std::string> c = split(line);
    auto v = [&](const char* name) { return number(c.at(at.at(name))); };
    Experiment e{};
    e.melt = {v("SiO2"), v("TiO2"), v("Al2O3"), v("Fe2O3"), v("FeO"), v("MnO"), v("MgO"),
              v("CaO"),  v("Na2O"), v("K2O"),   v("P2O5"),  0.0,      0.0};
    e.T_K = v("T_K");
    e.P_Pa = v("P_MPa") * 1e6;
    // Percent and ppm both become weight fractions: 4.5 wt% gives 0.045 and 800 ppm gives 0.0008.
    e.h2o = v("H2O_wt") / 100.0;
    e.co2 = v("CO2_ppm") / 1e6;
    e.x_fluid = v("XH2O_fluid");
    // A fraction that is not finite or lies outside 0 to 1 is replaced by pure H2O (1) if the melt
    // holds H2O, else by 0.
    if (!std::isfinite(e.x_fluid) || e.x_fluid < 0.0 || e.x_fluid > 1.0) e.x_fluid = e.h2o > 0.0 ? 1.0 : 0.0;
    out.push_back(e);
  }
  return out;
}

std::string experiments_path = KEMTRAV_EXPERIMENTS_DEFAULT;

// The file is read at the first call and kept, so experiments_path must be set before then. Both
// benchmarks call this ahead of their timing loop, which keeps the reading out of the times.
const std::vector<Experiment>& experiments() {
  static const std::vector<Experiment> table = read_experiments(experiments_path);
  return table;
}

// Microseconds per calculation: (seconds / iteration) / (calculations / iteration) * 1e6.
void set_time_per_calculation(benchmark::State& state, std::size_t per_iteration) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * per_iteration));
  // The library divides the time by this value times the iterations: 578 rows over 100 iterations
  // give 0.0578, so 2.89 s comes out as 50.
  state.counters["us_per_calc"] =
      benchmark::Counter(static_cast<double>(per_iteration) * 1e-6,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void saturation_pressure(benchmark::State& state, std::string name) {
  const auto& model = kemtrav::solubility_model(name);
  const auto& table = experiments();
  std::size_t ok = 0;
  for (auto _ : state) {
    // Reset on each pass, so that ok_rows counts the rows of one pass and does not grow with the
    // number of iterations.
    ok = 0;
    for (const Experiment& e : table) {
      const auto r = model.saturation_pressure(e.melt, e.T_K, e.h2o, e.co2);
      benchmark::DoNotOptimize(r.pressure_Pa);
      ok += r.diagnostics.outcome == kemtrav::models::Outcome::ok;
    }
  }
  set_time_per_calculation(state, table.size());
  state.counters["ok_rows"] = static_cast<double>(ok);
}

void dissolved_at_fluid(benchmark::State& state, std::string name) {
  const auto& model = kemtrav::solubility_model(name);
  const auto& table = experiments();
  for (auto _ : state) {
    for (const Experiment& e : table) {
      // The fluid composition is the input here, where the other benchmark starts from the
      // dissolved contents.
      const auto r = model.dissolved_at_fluid(e.melt, e.P_Pa, e.T_K, e.x_fluid);
      benchmark::DoNotOptimize(r.h2o_wt_fraction);
    }
  }
  set_time_per_calculation(state, table.size());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    // Finding the prefix at position 0 means the argument starts with it; its 14 characters are
    // then cut off. This option is kept from the benchmark library, which gets the remaining
    // arguments.
    if (a.rfind("--experiments=", 0) == 0)
      experiments_path = a.substr(14);
    else
      args.push_back(argv[i]);
  }
  for (const std::string& name : kemtrav::model_names()) {
    benchmark::RegisterBenchmark(("saturation_pressure/" + name).c_str(), saturation_pressure, name)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("dissolved_at_fluid/" + name).c_str(), dissolved_at_fluid, name)
        ->Unit(benchmark::kMillisecond);
  }
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
