// Independent records of a saturation-pressure or saturation-state run
// without gas removal, calculated on several threads, each with its own
// workspace.
//
// A record's result depends on the records before it only through what a
// calculation leaves in place when it does not write it: the fluid results
// (kemtravc(3), kemtravc(4), gasvol) and `res` after a bracketing failure,
// and the values a record read with null values or a slash keeps from the
// record before.  A worker starts every calculation with those marked, and a
// calculation that leaves a mark in place, or a record not read in full, is
// not used: the run loop calculates it again, in order, from the true
// previous state.  So the output is that of the one-thread run, byte for byte.
#pragma once

#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "kemtrav/driver/calculation.hpp"
#include "kemtrav/model/records.hpp"
#include "kemtrav/solvers/cpus.hpp"
#include "kemtrav/solvers/thread_pool.hpp"

namespace kemtrav::driver {

// Number of CPUs this process may run on (its affinity mask), at least 1.
using kemtrav::threads_within_memory_limit;
using kemtrav::usable_cpus;

// The value a record's items hold before they are read, so that the items a
// read leaves as they were (null values, a slash) can be told apart.
double unread_mark();
bool is_unread(double v);

// A record as read: its fourteen values and which of them the read assigned.
struct RecordInput {
  std::array<double, 14> values{};
  std::array<bool, 14> assigned{};
  int number = 0;  // record number in the file, from 1
  bool complete() const;
  // Puts the values the read assigned into the pressure, temperature and
  // composition of `st`; the others stay as they were.
  void assign_to(RunState& st) const;
};

// A record calculated on its own.
struct RecordOutcome {
  bool usable = false;            // the result does not depend on earlier records
  bool pressure_stop = false;     // the model stopped the run: pressure out of range
  std::string messages;           // the model's messages, as they appear before the row
  std::string row;                // the output row
  std::string findings;           // what the row shows that is not sound (RowFindings::text)
  RunState end;                   // the run state after the calculation
  std::array<double, 4> fluid{};  // kemtravc(3), kemtravc(4), gasvol(1), gasvol(2) after it
};

// Worker threads, each with its own workspace, that calculate batches of
// records; a batch runs while the caller reads the next one and writes the
// one before.  The workers block the stop signals, so that a signal reaches
// the thread that reads the input.
class RecordPool {
 public:
  RecordPool(int threads, const Settings& settings, bool saturation_pressure_run);
  // A batch still running ends after its records under way.
  ~RecordPool();
  RecordPool(const RecordPool&) = delete;
  RecordPool& operator=(const RecordPool&) = delete;

  // Starts calculating every complete record of `inputs` into `outcomes`
  // (same size, both kept alive until wait() returns) and returns at once.
  void start(std::span<const RecordInput> inputs, std::span<RecordOutcome> outcomes);

  // Waits until the batch last started is calculated; rethrows the error of
  // the first record, in input order, whose calculation failed unexpectedly.
  void wait();

 private:
  struct Worker;
  void calculate_one(const RecordInput& in, RecordOutcome& out, Worker& worker) const;
  void calculate(const RecordInput& in, RecordOutcome& out, Worker& worker) const;

  Settings settings_;
  bool saturation_pressure_run_;
  std::vector<std::unique_ptr<Worker>> workers_;
  ThreadPool pool_;  // after the workspaces: its threads end before they go
};

}  // namespace kemtrav::driver
