// Micro-benchmarks of the saturation model.
//
//  kemtrav2/<mode>   the saturation entry in one mode over a fixed table of
//                    natural melts at 10–500 MPa, the whole table per
//                    iteration; reports the time per calculation and the
//                    work per calculation (residual evaluations, fugacity
//                    calls, volume solves, volume brackets, equation-of-state
//                    evaluations).
//  vm/...            the volume solve alone for pure H2O, pure CO2 and a
//                    mixture, at a few pressures and temperatures.
//  fpt/...           the fugacity routine alone, pure fluids and a mixture.
//
// Every benchmark owns its workspace; the model's messages go to a stream
// that discards them.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "kemtrav/model/equation_of_state.hpp"
#include "kemtrav/model/fugacity.hpp"
#include "kemtrav/model/records.hpp"
#include "kemtrav/model/saturation.hpp"

namespace {

using kemtrav::model::Composition;
using kemtrav::model::kemtrav2;
using kemtrav::model::Results;
using kemtrav::model::Workspace;
namespace km = kemtrav::model;

// A stream buffer that accepts and drops everything, so that a message costs
// its formatting but nothing more.
class NullBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// A workspace whose messages are discarded.
struct QuietWorkspace {
  NullBuffer buffer;
  std::ostream sink{&buffer};
  Workspace ws;
  QuietWorkspace() { ws.messages = &sink; }
};

// ---------------------------------------------------------------------------
// The table of natural melts and conditions.

struct Melt {
  const char* name;
  // SiO2, TiO2, Al2O3, Fe2O3, FeO, MnO, MgO, CaO, Na2O, K2O, wt % (volatile-free).
  std::array<double, 10> oxides;
  double t;  // K
};

const std::array<Melt, 6> kMelts = {{
    // Tholeiitic mid-ocean ridge basalt glass, erupted near 1200 C.
    {"basalt", {50.2, 1.6, 15.1, 1.2, 8.9, 0.18, 7.6, 11.3, 2.8, 0.2}, 1473.15},
    // Calc-alkaline andesite of an arc stratovolcano, about 1050 C.
    {"andesite", {58.8, 0.9, 17.4, 2.9, 4.0, 0.13, 3.3, 6.8, 3.6, 1.5}, 1323.15},
    // Arc dacite of a lava dome, stored near 900 C.
    {"dacite", {64.6, 0.6, 16.2, 2.0, 2.6, 0.09, 1.9, 4.9, 4.3, 1.8}, 1173.15},
    // High-silica rhyolite of a caldera-forming eruption, about 800 C.
    {"rhyolite", {76.4, 0.1, 12.8, 0.4, 0.6, 0.04, 0.1, 0.6, 3.8, 4.8}, 1073.15},
    // Phonolite of an alkaline intraplate volcano, about 850 C.
    {"phonolite", {57.0, 0.4, 20.5, 1.9, 1.6, 0.17, 0.4, 2.2, 9.0, 6.8}, 1123.15},
    // Silica-undersaturated basanite of an ocean island, about 1175 C.
    {"basanite", {43.9, 2.9, 13.8, 2.8, 9.6, 0.19, 9.9, 11.2, 3.9, 1.6}, 1448.15},
}};

const std::array<double, 6> kPressuresMPa = {10.0, 30.0, 75.0, 150.0, 300.0, 500.0};

constexpr double kSqrtLaw = 4.1e-6;  // dissolved H2O weight fraction per sqrt(Pa)

// One calculation of the table.
struct Case {
  const Melt* melt;
  double p;               // Pa
  Composition wt;         // totals of melt plus fluid, then the oxides in wt %
  Composition dissolved;  // the dissolved contents of the two-volatile state, then the oxides
};

Composition melt_composition(const Melt& m, double h2o, double co2) {
  Composition wt{};
  wt[0] = h2o;
  wt[1] = co2;
  for (int i = 0; i < 10; ++i) wt[i + 2] = m.oxides[i];
  return wt;
}

// The table, built once: totals above what the melt can dissolve, alternately
// giving a water-rich and a CO2-rich fluid, and the dissolved contents that
// the two-volatile calculation finds for them (the input of a
// saturation-pressure calculation).  `problem` names the first case whose
// two-volatile state is not a mixed fluid.
struct Table {
  std::vector<Case> cases;
  std::string problem;
};

const Table& table() {
  static const Table t = [] {
    Table tab;
    QuietWorkspace q;
    std::ostringstream messages;
    q.ws.messages = &messages;
    for (const Melt& m : kMelts) {
      for (std::size_t i = 0; i < kPressuresMPa.size(); ++i) {
        const double p = kPressuresMPa[i] * 1e6;
        const bool water_rich = (i % 2 == 0);
        const double h2o = water_rich ? 1.3 * kSqrtLaw * std::sqrt(p) + 0.004 : 0.7 * kSqrtLaw * std::sqrt(p);
        const double co2 = water_rich ? 0.25 * h2o : 0.008 + 2e-11 * p;
        Case c{&m, p, melt_composition(m, h2o, co2), {}};
        double pp = p;
        Composition wt = c.wt;
        Results res{};
        int kstart = 0, mode = km::kModeBoth;
        messages.str("");
        kemtrav2(pp, m.t, wt, res, kstart, mode, q.ws);
        const double xh2o = q.ws.kemtravc(3);
        if (tab.problem.empty() &&
            (mode != km::kModeBoth || !messages.str().empty() || !(xh2o > 0.02 && xh2o < 0.98))) {
          char buf[160];
          std::snprintf(buf, sizeof buf, "%s at %.0f MPa: mode %d, fluid H2O mole fraction %.3f%s", m.name,
                        kPressuresMPa[i], mode, xh2o, messages.str().empty() ? "" : ", with messages");
          tab.problem = buf;
        }
        c.dissolved = melt_composition(m, res[0], res[1]);
        tab.cases.push_back(c);
      }
    }
    return tab;
  }();
  return t;
}

// The work counters per calculation, as averages over the iterations.
void report_work(benchmark::State& state, const km::WorkCounters& w, double calls_per_iteration) {
  using benchmark::Counter;
  const auto per_call = [&](long long n) {
    return Counter(static_cast<double>(n) / calls_per_iteration, Counter::kAvgIterations);
  };
  state.counters["funcv"] = per_call(w.funcv);
  state.counters["fpt"] = per_call(w.fpt);
  state.counters["vm"] = per_call(w.vm);
  state.counters["brackets"] = per_call(w.volume_brackets);
  state.counters["eos"] = per_call(w.eos);
  // Wall time per calculation, seconds (shown with a unit prefix: 25u = 25 µs).
  state.counters["time/calc"] = Counter(calls_per_iteration, Counter::kIsIterationInvariantRate | Counter::kInvert);
}

// ---------------------------------------------------------------------------
// The saturation entry.

void run_table(benchmark::State& state, int mode) {
  const Table& tab = table();
  if (!tab.problem.empty()) {
    state.SkipWithError(("table is not two-volatile: " + tab.problem).c_str());
    return;
  }
  QuietWorkspace q;
  Workspace& ws = q.ws;
  ws.counters = {};
  for (auto _ : state) {
    for (const Case& c : tab.cases) {
      double p = c.p;
      Composition wt = (mode == km::kModeSaturationPressure) ? c.dissolved : c.wt;
      if (mode == km::kModeH2OOnly) wt[1] = 0.0;
      if (mode == km::kModeCO2Only) wt[0] = 0.0;
      Results res{};
      int kstart = 0, m = mode;
      kemtrav2(p, c.melt->t, wt, res, kstart, m, ws);
      benchmark::DoNotOptimize(p);
      benchmark::DoNotOptimize(res);
    }
  }
  const double n = static_cast<double>(tab.cases.size());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(n));
  report_work(state, ws.counters, n);
}

void BM_SaturationPressure(benchmark::State& state) { run_table(state, km::kModeSaturationPressure); }
void BM_H2OOnly(benchmark::State& state) { run_table(state, km::kModeH2OOnly); }
void BM_CO2Only(benchmark::State& state) { run_table(state, km::kModeCO2Only); }
void BM_BothVolatiles(benchmark::State& state) { run_table(state, km::kModeBoth); }

// ---------------------------------------------------------------------------
// The volume solve and the fugacity routine.

const char* species_name(int k) { return k == km::kPureH2O ? "H2O" : k == km::kPureCO2 ? "CO2" : "mix"; }

constexpr double kMixtureCO2 = 0.4;  // CO2 mole fraction of the mixed fluid

void BM_vm(benchmark::State& state, int k, double P, double T) {
  QuietWorkspace q;
  Workspace& ws = q.ws;
  ws.counters = {};
  for (auto _ : state) {
    // A volume solve outside a saturation call draws on the bracket budget
    // of no call: refill it, or the solves would start to give up.
    ws.volume_brackets_left = km::kVolumeBracketBudget;
    double v = km::vm(P, T, kMixtureCO2, k, ws);
    benchmark::DoNotOptimize(v);
  }
  if (ws.xvm != 0) state.SkipWithError("the volume search gave up");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.counters["brackets"] =
      benchmark::Counter(static_cast<double>(ws.counters.volume_brackets), benchmark::Counter::kAvgIterations);
  state.counters["eos"] = benchmark::Counter(static_cast<double>(ws.counters.eos), benchmark::Counter::kAvgIterations);
}

void BM_fpt(benchmark::State& state, int k, double P, double T) {
  QuietWorkspace q;
  Workspace& ws = q.ws;
  ws.xgas(13) = km::kGasConstant;
  ws.xgas.co2_integral_form = 2;
  ws.counters = {};
  for (auto _ : state) {
    ws.volume_brackets_left = km::kVolumeBracketBudget;
    double G[2] = {0.0, 0.0};
    double phi[2] = {0.0, 0.0};
    km::fpt(P, T, kMixtureCO2, k, G, phi, ws);
    benchmark::DoNotOptimize(G);
    benchmark::DoNotOptimize(phi);
  }
  if (ws.xvm != 0) state.SkipWithError("the volume search gave up");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.counters["brackets"] =
      benchmark::Counter(static_cast<double>(ws.counters.volume_brackets), benchmark::Counter::kAvgIterations);
  state.counters["eos"] = benchmark::Counter(static_cast<double>(ws.counters.eos), benchmark::Counter::kAvgIterations);
}

std::string condition_name(const char* what, int k, double P, double T) {
  char buf[96];
  if (P < 1e6) {
    std::snprintf(buf, sizeof buf, "%s/%s/P:%.0fPa/T:%.0fK", what, species_name(k), P, T);
  } else {
    std::snprintf(buf, sizeof buf, "%s/%s/P:%.0fMPa/T:%.0fK", what, species_name(k), P / 1e6, T);
  }
  return buf;
}

void register_all() {
  benchmark::RegisterBenchmark("kemtrav2/0:saturation_pressure", BM_SaturationPressure);
  benchmark::RegisterBenchmark("kemtrav2/1:H2O_only", BM_H2OOnly);
  benchmark::RegisterBenchmark("kemtrav2/2:CO2_only", BM_CO2Only);
  benchmark::RegisterBenchmark("kemtrav2/3:both", BM_BothVolatiles);

  // 101325 Pa is where the volume bracket has the farthest to widen.
  for (int k : {km::kPureH2O, km::kPureCO2, km::kMixture}) {
    for (double P : {101325.0, 10e6, 200e6, 500e6}) {
      for (double T : {1073.15, 1473.15}) {
        benchmark::RegisterBenchmark(condition_name("vm", k, P, T).c_str(),
                                     [=](benchmark::State& s) { BM_vm(s, k, P, T); });
      }
    }
  }
  for (int k : {km::kPureH2O, km::kPureCO2, km::kMixture}) {
    for (double P : {101325.0, 200e6}) {
      for (double T : {1073.15, 1473.15}) {
        benchmark::RegisterBenchmark(condition_name("fpt", k, P, T).c_str(),
                                     [=](benchmark::State& s) { BM_fpt(s, k, P, T); });
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  register_all();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
