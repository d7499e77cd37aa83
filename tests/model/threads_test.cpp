// Independent workspaces used from separate threads at the same time give
// exactly the results of the same calls made one after the other.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kemtrav/model/records.hpp"
#include "kemtrav/model/saturation.hpp"
#include "natural_melts.hpp"

namespace {

using kemtrav::model::Composition;
using kemtrav::model::kemtrav2;
using kemtrav::model::Results;
using kemtrav::model::Workspace;
using kemtrav_test::kNaturalMelts;
using kemtrav_test::melt_composition;

struct Call {
  double p, t;
  Composition wt;
  int mode;
};

// What a call hands back, as bit patterns.
struct Record {
  std::vector<std::uint64_t> bits;
  int mode, kstart;
  std::string messages;
  bool operator==(const Record&) const = default;
};

Record run(const Call& c, Workspace& ws, std::ostringstream& messages) {
  messages.str("");
  double p = c.p;
  Composition wt = c.wt;
  Results res{};
  int kstart = 0, mode = c.mode;
  kemtrav2(p, c.t, wt, res, kstart, mode, ws);
  Record r{{}, mode, kstart, messages.str()};
  const auto keep = [&](double v) { r.bits.push_back(std::bit_cast<std::uint64_t>(v)); };
  keep(p);
  for (double v : res) keep(v);
  for (double v : wt) keep(v);
  keep(ws.kemtravc(3));
  keep(ws.kemtravc(4));
  keep(ws.gasvol(1));
  keep(ws.gasvol(2));
  return r;
}

// A table of closed-system calls on three of the melts, each followed by the
// saturation pressure of its dissolved contents, and one call that fails to
// bracket (a melt without oxides) so that the message sinks are exercised.
std::vector<Record> run_table(int first_melt, double co2_share, Workspace& ws) {
  std::ostringstream messages;
  ws.messages = &messages;
  std::vector<Record> out;
  for (int repeat = 0; repeat < 5; ++repeat) {
    for (int m = first_melt; m < first_melt + 3; ++m) {
      const auto& melt = kNaturalMelts[m];
      for (double p : {2e7, 1e8, 3e8}) {
        const double h2o = 6e-6 * std::sqrt(p);
        const Record closed =
            run({p, melt.temperature_K, melt_composition(melt, h2o, co2_share * h2o), 3}, ws, messages);
        out.push_back(closed);
        const double dissolved_h2o = std::bit_cast<double>(closed.bits[1]);
        const double dissolved_co2 = std::bit_cast<double>(closed.bits[2]);
        out.push_back(
            run({0.0, melt.temperature_K, melt_composition(melt, dissolved_h2o, dissolved_co2), 0}, ws, messages));
      }
    }
    Composition no_oxides{};
    no_oxides[0] = 0.05;
    out.push_back(run({1e8, 1100.0, no_oxides, 1}, ws, messages));
  }
  ws.messages = &std::cout;
  return out;
}

TEST(Threads, TwoWorkspacesOnTwoThreadsMatchOneThread) {
  Workspace sequential;
  const std::vector<Record> expected_a = run_table(0, 0.3, sequential);
  const std::vector<Record> expected_b = run_table(3, 2.0, sequential);
  ASSERT_NE(expected_a.back().messages, "");  // the failing call did write its message

  Workspace wa, wb;
  std::vector<Record> got_a, got_b;
  std::thread ta([&] { got_a = run_table(0, 0.3, wa); });
  std::thread tb([&] { got_b = run_table(3, 2.0, wb); });
  ta.join();
  tb.join();

  ASSERT_EQ(got_a.size(), expected_a.size());
  ASSERT_EQ(got_b.size(), expected_b.size());
  for (std::size_t i = 0; i < got_a.size(); ++i) EXPECT_TRUE(got_a[i] == expected_a[i]) << "table A, call " << i;
  for (std::size_t i = 0; i < got_b.size(); ++i) EXPECT_TRUE(got_b[i] == expected_b[i]) << "table B, call " << i;
}

}  // namespace
