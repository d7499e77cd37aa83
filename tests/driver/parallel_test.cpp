// A saturation-pressure or saturation-state run gives the same output, byte
// for byte, on one thread and on many, also where a record depends on the
// one before it: a bracketing failure leaves the previous fluid results and
// dissolved contents in place, a melt with neither volatile leaves the fluid
// volumes, and a record read with null values or a slash keeps values of the
// record before (after the model changed them).  Records are calculated in
// batches, so the dependent records are placed on the batch boundaries too.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "kemtrav/driver/run.hpp"
#include "kemtrav/model/saturation.hpp"
#include "kemtrav/output_columns.hpp"

namespace kemtrav::driver {
namespace {

class CollectedRows : public RowSink {
 public:
  void write(const std::string& row) override { all += row; }
  std::string all;
};

struct RunOutput {
  std::string out;
  std::string table;
  std::string stopped;  // what stopped the run, if anything
};

RunOutput run(const std::string& settings, const std::string& records, int threads) {
  std::istringstream s(settings), r(records);
  std::ostringstream out;
  CollectedRows rows;
  RunOutput result;
  try {
    run_streams(s, r, rows, out, RunOptions{threads});
  } catch (const model::PressureOutOfRange& e) {
    result.stopped = e.message();
  } catch (const InputError& e) {
    result.stopped = e.what();
  }
  result.out = out.str();
  result.table = rows.all;
  return result;
}

const char* const kBasalt = "0.492 0.018 0.158 0.015 0.085 0.0017 0.080 0.110 0.027 0.005";
const char* const kRhyolite = "0.770 0.001 0.125 0.002 0.008 0.0005 0.001 0.008 0.039 0.045";

// Ordinary records, varied so that neighbouring results differ.
std::string ordinary(int i) {
  std::ostringstream r;
  const double p = 2e7 + 1e6 * (i % 300);
  r << p << " " << (i % 2 ? 1473.15 : 1073.15) << " " << 0.01 + 0.0001 * (i % 50) << " " << 0.0002 + 0.00001 * (i % 7)
    << " " << (i % 2 ? kBasalt : kRhyolite) << "\n";
  return r.str();
}

// Records whose outcome depends on the record before.
const std::vector<std::string> kDependent = {
    "1e8 1273.15 0.03 0.001 0 0 0 0 0 0 0 0 0 0\n",                             // no oxides: no bracket
    "1e8 1273.15 0 0 0.5 0.01 0.15 0.01 0.08 0.001 0.07 0.1 0.03 0.01\n",       // no volatile at all
    "5e7,,0.02,0.0005, 0.6 0.01 0.16 0.02 0.05 0.001 0.04 0.07 0.035 0.015\n",  // temperature kept
    "8e7 1200 0.02 0.0004 0.55 0.01 0.17 0.02 /\n",                             // last oxides kept
    ",,,,,,,,,,,,,,\n",                                                         // everything kept
};

// Records whose Newton solution runs long: a basalt far above the usual
// pressures with both volatiles (saturation state: it reaches its iteration
// limit), and a basalt with very little water beside much CO2 (saturation
// pressure: a hundred iterations, then the pressure search gives the result).
const std::vector<std::string> kNewtonTrouble = {
    "1.59384e9 1186.4 0.0984201 0.0267103 " + std::string(kBasalt) + "\n",
    "1e8 1473.15 0.000429 0.001158 " + std::string(kBasalt) + "\n",
};

std::string records_with_dependents(int n, const std::vector<int>& at) {
  std::string records;
  std::size_t next = 0;
  for (int i = 0; i < n; ++i) {
    if (std::find(at.begin(), at.end(), i) != at.end()) {
      records += kDependent[next++ % kDependent.size()];
    } else if (i % 97 == 50) {
      records += kNewtonTrouble[(i / 97) % kNewtonTrouble.size()];
    } else {
      records += ordinary(i);
    }
  }
  return records;
}

TEST(ParallelRecords, SameOutputOnOneAndManyThreads) {
  const std::vector<int> at = {3, 4, 5, 9, 2046, 2047, 2048, 2049, 2100};
  const std::string records = records_with_dependents(2110, at);
  struct Kind {
    const char* settings;
    const char* message;  // written for one of the dependent records
    bool newton_trouble;  // the Newton records keep their totals (no gas removal) and reach the iteration limit
  };
  const Kind kinds[] = {{"0 0 0 0 0 0 0\n", " *** error from kemtrav2", true},
                        {"0 0 -1 0 0 0 0\n", " no dissolved H2O or CO2", false},
                        // Gas removal chains the records: calculated in order on any thread count.
                        {"0 0 0 1 0.5 0 0\n", " *** error from kemtrav2", false}};
  for (const auto& [settings, message, newton_trouble] : kinds) {
    const RunOutput one = run(settings, records, 1);
    ASSERT_EQ(one.stopped, "") << settings;
    ASSERT_EQ(one.table.size(), 2110u * (kemtrav::kRowWidth + 1)) << settings;
    EXPECT_NE(one.out.find(message), std::string::npos) << settings;
    if (newton_trouble) {
      EXPECT_NE(one.out.find(" ERROR in newt - maxits exceeded in newt"), std::string::npos) << settings;
    }
    for (int threads : {2, 3, 8}) {
      const RunOutput many = run(settings, records, threads);
      EXPECT_EQ(many.stopped, "") << settings << threads;
      EXPECT_TRUE(many.out == one.out) << settings << " on " << threads << " threads";
      EXPECT_TRUE(many.table == one.table) << settings << " on " << threads << " threads";
    }
  }
}

// What stops a run (a pressure outside the accepted range, an unreadable
// value) stops it at the same record, after the same rows, on any number of
// threads.
TEST(ParallelRecords, StopsAtTheSameRecord) {
  struct Case {
    const char* what;
    int at;
    std::string record;
  };
  const Case cases[] = {
      {"pressure out of range", 30, "0.5 1273.15 0.03 0.001 " + std::string(kBasalt) + "\n"},
      {"pressure out of range after a batch", 2050, "2e12 1273.15 0.03 0.001 " + std::string(kBasalt) + "\n"},
      {"unreadable value", 40, "1e8 1273.15 0.03 abc\n"},
      {"unreadable value after a batch", 2049, "1e8 x\n"},
  };
  for (const Case& c : cases) {
    std::string records;
    for (int i = 0; i < 2100; ++i) records += (i == c.at) ? c.record : ordinary(i);
    const RunOutput one = run("0 0 0 0 0 0 0\n", records, 1);
    ASSERT_NE(one.stopped, "") << c.what;
    EXPECT_EQ(one.table.size(), static_cast<std::size_t>(c.at) * (kemtrav::kRowWidth + 1)) << c.what;
    const RunOutput many = run("0 0 0 0 0 0 0\n", records, 4);
    EXPECT_EQ(many.stopped, one.stopped) << c.what;
    EXPECT_TRUE(many.out == one.out) << c.what;
    EXPECT_TRUE(many.table == one.table) << c.what;
  }
}

}  // namespace
}  // namespace kemtrav::driver
