// How often the second routes of the saturation entry run, over the records
// of a run: `route_counts pressure|state|path FILE`, FILE holding records as
// kt.data does (P T H2O CO2 and the ten oxides, blanks or commas between
// them).  Saturation pressures (mode 0) and saturation states (mode 3) are
// calculated one record after the other in one workspace, as one thread of
// the program does; `path` runs each record's closed-system decompression
// path.  Prints the work counters of the second routes and the number of
// results each route gave.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "kemtrav/driver/calculation.hpp"
#include "kemtrav/model/saturation.hpp"

int main(int argc, char** argv) {
  using namespace kemtrav;
  const std::string kind = argc == 3 ? argv[1] : "";
  if (kind != "pressure" && kind != "state" && kind != "path") {
    std::fprintf(stderr, "usage: route_counts pressure|state|path FILE\n");
    return 2;
  }
  std::ifstream in(argv[2]);
  if (!in) {
    std::fprintf(stderr, "route_counts: cannot read %s\n", argv[2]);
    return 2;
  }
  model::Workspace ws;
  std::ostringstream messages;
  ws.messages = &messages;
  long calculations = 0;
  long by_route[4] = {0, 0, 0, 0};
  const auto count = [&] {
    calculations += 1;
    by_route[static_cast<int>(ws.diagnostics.route)] += 1;
  };
  for (std::string line; std::getline(in, line);) {
    for (char& c : line) c = c == ',' ? ' ' : c;
    std::istringstream fields(line);
    double p = 0.0, t = 0.0;
    model::Composition wt{};
    if (!(fields >> p >> t >> wt[0] >> wt[1])) continue;
    for (int i = 2; i < model::kComponents; ++i) fields >> wt[i];
    if (kind == "path") {
      driver::Settings s;
      s.kl = 1;
      driver::RunState st;
      st.p = p;
      st.t = t;
      st.wt = wt;
      ws.vcalc.kl = 1;
      do {
        driver::call_model(s, false, st, ws);
        driver::finish_step(st, ws);
        count();
      } while (driver::pressure_step(st));
      continue;
    }
    model::Results res{};
    int kstart = 0;
    int mode = kind == "pressure" ? model::kModeSaturationPressure : model::kModeBoth;
    model::kemtrav2(p, t, wt, res, kstart, mode, ws);
    count();
  }
  const model::WorkCounters& c = ws.counters;
  std::printf(
      "%ld calculations; second routes run: %lld saturation checks of closed-system states, %lld fluid "
      "searches, %lld pressure searches (%lld Newton solves ended at the reach check), %lld lowest-root "
      "searches\n",
      calculations, c.saturation_checks, c.fluid_searches, c.pressure_searches, c.newton_cut_short,
      c.lowest_root_searches);
  std::printf("results from: the model's own solve %ld, fluid search %ld, pressure search %ld, lowest root %ld\n",
              by_route[0], by_route[1], by_route[2], by_route[3]);
  return 0;
}
