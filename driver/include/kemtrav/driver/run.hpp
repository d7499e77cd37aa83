// The batch run: settings from "ktinput.data", records from "kt.data", one
// output row per calculation on standard output and in "kemtrav.out".
#pragma once

#include <csignal>
#include <filesystem>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "kemtrav/properties/step.hpp"

namespace kemtrav::driver {

// The settings of a run ("ktinput.data") that its steps read; the program
// translates them into the engine's removal (removal_of).
struct Settings {
  int irec1 = 0;  // first record of a selection range (not used)
  int irec2 = 0;  // last record of a selection range (not used)
  int kl = 0;     // run mode: -1 saturation pressures, 0 saturation states, 1 decompression path, 2 temperature path
  int kopen = 0;  // gas removal: 0 none, 1 the fraction floss of the fluid, other: accumulated-removal rule
  double floss = 0.0;  // fraction of the exsolved fluid removed before each calculation (kopen = 1)
  double dtem = 0.0;   // temperature step of a temperature path, K
  double tfin = 0.0;   // final temperature of a temperature path, K
  // Accumulated-removal rule (kopen neither 0 nor 1), read after the seven values:
  double frem = 0.0;        // removal per step, fraction of the initial magma mass
  std::vector<int> ifac;    // step numbers at which the removal changes
  std::vector<double> fac;  // factors applied from those steps on
};

// What a run calculates, by name: the setting kl of ktinput.data, read once
// by the reader and named here; the run loop and the row counts ask only
// this.
enum class RunMode {
  saturation_pressures,  // kl -1: one row per record
  saturation_states,     // kl 0: one row per record
  decompression_path,    // kl 1: the path of the first record's melt down to the atmosphere
  temperature_path,      // kl 2: the path of the first record's melt from its temperature to tfin
};

// The run mode of a setting kl; false for a kl outside -1..2.
bool run_mode_of(int kl, RunMode& mode);

// Whether each record gives one row (no path).
inline bool one_row_per_record(RunMode mode) {
  return mode == RunMode::saturation_pressures || mode == RunMode::saturation_states;
}

// A value of an input file that cannot be read: the run stops.
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The output file cannot be created or written: the run stops.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where the rows of a run go besides standard output.
class RowSink {
 public:
  virtual ~RowSink() = default;
  virtual void write(const std::string& row) = 0;
  // Several whole rows, one after the other; by default one write each.
  virtual void write_rows(const std::string& rows);
  // The settings have been read and accepted: from here on the run has a
  // table of its own, even one without rows.
  virtual void begin() {}
};

// A run stopped from outside (a signal) after its last whole row.
class Interrupted : public std::runtime_error {
 public:
  explicit Interrupted(int signal);
  int signal() const { return signal_; }

 private:
  int signal_;
};

// How a run is carried out; none of this changes its rows.
struct RunOptions {
  // Threads for independent records (a saturation-pressure or
  // saturation-state run without gas removal); 0: every CPU the process may
  // run on.
  int threads = 0;
  // When not null and nonzero, the run stops after the row being written
  // (the number of the signal that asked for it).
  const volatile std::sig_atomic_t* stop = nullptr;
  // When not null, where the warnings go (one line each, beginning with
  // "kemtrav: "): what the reader ignores, records with implausible values,
  // rows that show values the format cannot hold or no magma can have, paths
  // of more than kManyPathRows rows.
  std::ostream* warnings = nullptr;
};

// A path with more rows than this is announced on the warnings before it starts.
inline constexpr double kManyPathRows = 1e6;

// The run on settings and records given as streams: rows and the model's
// messages to `out`, each row also to `table`.  Throws InputError,
// OutputError (also when `out` fails), Interrupted and
// model::PressureOutOfRange.
void run_streams(std::istream& settings, std::istream& records, RowSink& table, std::ostream& out,
                 const RunOptions& options = {});

// Exit statuses of the program.
inline constexpr int kExitOk = 0;
inline constexpr int kExitInputError = 1;
inline constexpr int kExitOutputError = 2;
// After an interruption by signal N: 128 + N, as shells report it.

// Runs the program in `dir`: rows and the model's messages to `out`, errors
// of the input and output files and the warnings to `err`.  One run at a
// time in a folder (a lock on ".kemtrav.lock" there).  The table is written
// to a temporary file beside "kemtrav.out" and takes its place when the run
// ends, unless the output failed.  Returns the exit status.
int run_program(const std::filesystem::path& dir, std::ostream& out, std::ostream& err, const RunOptions& options = {});

}  // namespace kemtrav::driver
