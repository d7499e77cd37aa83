#include "kemtrav/driver/run.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <fstream>
#include <limits>
#include <string>

#include "kemtrav/driver/calculation.hpp"
#include "kemtrav/driver/free_format.hpp"
#include "kemtrav/driver/output_table.hpp"
#include "kemtrav/driver/parallel.hpp"
#include "kemtrav/model/saturation.hpp"

namespace kemtrav::driver {
namespace {

namespace fs = std::filesystem;
using model::Workspace;

constexpr const char* kRecordsFile = "kt.data";
constexpr const char* kSettingsFile = "ktinput.data";
constexpr const char* kOutputFile = "kemtrav.out";

constexpr int kMaxFactors = 100000;             // longest factor list of the accumulated-removal rule

std::string in_quotes(const std::string& s) { return "\"" + s + "\""; }

// A missing input file is created empty; one that cannot be created reads as empty.
void create_if_missing(const fs::path& path) {
  std::error_code ec;
  if (fs::exists(path, ec) || ec) return;
  std::ofstream created(path);
}

// Where in an input file a read takes place, for error messages: "settings",
// "record 12", ...
struct Place {
  const char* what;
  int number = 0;  // 0: no number
  std::string text() const { return number > 0 ? std::string(what) + " " + std::to_string(number) : what; }
};

// One free-format read, with its failures turned into input errors that name
// the file and the place.
class InputFile {
 public:
  InputFile(std::istream& stream, const char* name) : name_(name), reader_(stream) {}

  // Returns false at the end of the file.
  bool read(std::span<const ReadTarget> items, const Place& where) {
    const ReadResult r = reader_.read(items);
    if (r.status == ReadResult::Status::ok) return true;
    if (r.status == ReadResult::Status::end_of_file) return false;
    throw InputError("cannot read " + in_quotes(name_) + ", " + where.text() + ", item " + std::to_string(r.item) +
                     ": " + in_quotes(r.text) + " is not a number of the kind expected there");
  }
  bool read(std::initializer_list<ReadTarget> items, const Place& where) {
    return read(std::span<const ReadTarget>(items.begin(), items.size()), where);
  }

 private:
  std::string name_;
  FreeFormatReader reader_;
};

Settings read_settings(InputFile& in) {
  Settings s;
  if (!in.read({&s.irec1, &s.irec2, &s.kl, &s.kopen, &s.floss, &s.dtem, &s.tfin}, Place{"settings"})) {
    throw InputError("cannot read " + in_quotes(kSettingsFile) +
                     ", settings: the file ends before the seven settings irec1 irec2 kl kopen floss dtem tfin");
  }
  if (s.kl < -1 || s.kl > 2) return s;  // reported by the caller
  if (s.kopen != 0 && s.kopen != 1) {
    int nfac = 0;
    const Place where{"accumulated-removal settings"};
    if (!in.read({&s.frem, &nfac}, where)) {
      throw InputError("cannot read " + in_quotes(kSettingsFile) + ", " + where.text() +
                       ": the file ends before frem and nfac (needed when kopen is neither 0 nor 1)");
    }
    if (nfac < 0 || nfac > kMaxFactors) {
      throw InputError("cannot read " + in_quotes(kSettingsFile) + ", " + where.text() + ", item 2: nfac = " +
                       std::to_string(nfac) + " must lie between 0 and " + std::to_string(kMaxFactors));
    }
    s.ifac.assign(static_cast<std::size_t>(nfac), 0);
    s.fac.assign(static_cast<std::size_t>(nfac), 0.0);
    if (nfac > 0) {
      std::vector<ReadTarget> targets;
      for (int& v : s.ifac) targets.emplace_back(&v);
      if (!in.read(targets, Place{"step numbers ifac"})) {
        throw InputError("cannot read " + in_quotes(kSettingsFile) + ": the file ends before the " +
                         std::to_string(nfac) + " step numbers ifac");
      }
      targets.clear();
      for (double& v : s.fac) targets.emplace_back(&v);
      if (!in.read(targets, Place{"factors fac"})) {
        throw InputError("cannot read " + in_quotes(kSettingsFile) + ": the file ends before the " +
                         std::to_string(nfac) + " factors fac");
      }
    }
  }
  return s;
}

// Driver state set at the start of every record.
void start_record(int kl, bool saturation_pressure_run, RunState& st) {
  st.dp = kPressureStepBase;
  st.kstart = 0;
  st.xcry = 0.0;
  // Records of a saturation-state run are independent: each starts with
  // both volatiles, whatever mode the previous record's calculation left.
  if (kl == 0 && !saturation_pressure_run) st.mode = model::kModeBoth;
}

// Stops the run when a signal asked for it.
void check_stop(const RunOptions& options) {
  if (options.stop != nullptr && *options.stop != 0) throw Interrupted(*options.stop);
}

// Reads up to `limit` records into `batch`, noting which items each read
// assigned.  At the end of the file, or at an unreadable value (kept in
// `error`), `at_end` is set.
void read_batch(InputFile& records, RunState& st, std::size_t limit, std::vector<RecordInput>& batch, bool& at_end,
                std::exception_ptr& error) {
  batch.clear();
  while (!at_end && batch.size() < limit) {
    RecordInput in;
    in.values.fill(unread_mark());
    std::array<ReadTarget, 14> targets;
    for (int i = 0; i < 14; ++i) targets[i] = &in.values[i];
    st.nrec += 1;
    bool complete_read = false;
    try {
      complete_read = records.read(targets, Place{"record", st.nrec});
    } catch (const InputError&) {
      error = std::current_exception();
    }
    if (!complete_read) {
      at_end = true;
      break;
    }
    for (int i = 0; i < 14; ++i) in.assigned[i] = !is_unread(in.values[i]);
    batch.push_back(in);
  }
}

// Writes the rows and messages of a calculated batch in input order.  A
// record whose outcome depends on the one before is calculated here, in
// order, from the true previous state, so the output is that of the
// one-thread loop.  The batch's rows go to the table in one write.
void write_batch(const Settings& s, bool saturation_pressure_run, const std::vector<RecordInput>& inputs,
                 const std::vector<RecordOutcome>& outcomes, RowSink& table, std::ostream& out, Workspace& ws,
                 RunState& st) {
  std::string rows;
  const auto flush = [&] {
    if (!rows.empty()) table.write_rows(rows);
    rows.clear();
  };
  for (std::size_t r = 0; r < inputs.size(); ++r) {
    const RecordInput& in = inputs[r];
    const RecordOutcome& o = outcomes[r];
    if (o.usable && o.pressure_stop) {
      flush();
      out << o.messages;
      throw model::PressureOutOfRange(in.values[0]);
    }
    if (o.usable) {
      out << o.messages << o.row;
      rows += o.row;
      st.p = o.end.p;
      st.t = o.end.t;
      st.wt = o.end.wt;
      st.wtot = o.end.wtot;
      st.res = o.end.res;
      st.wg = o.end.wg;
      st.mode = o.end.mode;
      st.nstep += 1;
      ws.kemtravc(3) = o.fluid[0];
      ws.kemtravc(4) = o.fluid[1];
      ws.gasvol(1) = o.fluid[2];
      ws.gasvol(2) = o.fluid[3];
      continue;
    }
    double* items[14] = {&st.p, &st.t};
    for (int i = 0; i < 12; ++i) items[2 + i] = &st.wt[i];
    for (int i = 0; i < 14; ++i) {
      if (in.assigned[i]) *items[i] = in.values[i];
    }
    start_record(0, saturation_pressure_run, st);
    try {
      call_model(s, saturation_pressure_run, st, ws);
    } catch (const model::PressureOutOfRange&) {
      flush();
      throw;
    }
    const std::string row = finish_calculation(st, ws);
    out << row;
    rows += row;
  }
  flush();
}

// The records of a saturation-pressure or saturation-state run without gas
// removal, calculated in batches on `threads` threads: while one batch is
// calculated, the next is read and the one before is written.
void run_independent_records(const Settings& s, bool saturation_pressure_run, InputFile& records, RowSink& table,
                             std::ostream& out, Workspace& ws, RunState& st, int threads,
                             const RunOptions& options) {
  constexpr std::size_t kBatch = 1024;
  std::array<std::vector<RecordInput>, 2> inputs;
  std::array<std::vector<RecordOutcome>, 2> outcomes;
  bool at_end = false;
  std::exception_ptr error;
  RecordPool pool(threads, s, saturation_pressure_run);  // after the batches: stopped before they go

  // The first batch is small, so that the workers start soon.
  read_batch(records, st, 256, inputs[0], at_end, error);
  if (!inputs[0].empty()) {
    int current = 0;
    outcomes[current].resize(inputs[current].size());
    pool.start(inputs[current], outcomes[current]);
    for (;;) {
      const int next = 1 - current;
      read_batch(records, st, kBatch, inputs[next], at_end, error);
      pool.wait();
      if (!inputs[next].empty()) {
        outcomes[next].resize(inputs[next].size());
        pool.start(inputs[next], outcomes[next]);
      }
      write_batch(s, saturation_pressure_run, inputs[current], outcomes[current], table, out, ws, st);
      check_stop(options);
      if (inputs[next].empty()) break;
      current = next;
    }
  }
  if (error) std::rethrow_exception(error);
}

void run_in(const fs::path& dir, std::ostream& out, const RunOptions& options) {
  const fs::path records_path = dir / kRecordsFile;
  const fs::path settings_path = dir / kSettingsFile;
  create_if_missing(records_path);
  create_if_missing(settings_path);
  std::ifstream records(records_path);
  std::ifstream settings(settings_path);
  OutputTable table(dir / kOutputFile);
  run_streams(settings, records, table, out, options);
}

}  // namespace

void RowSink::write_rows(const std::string& rows) {
  std::size_t from = 0;
  while (from < rows.size()) {
    const std::size_t end = rows.find('\n', from);
    const std::size_t to = end == std::string::npos ? rows.size() : end + 1;
    write(rows.substr(from, to - from));
    from = to;
  }
}

Interrupted::Interrupted(int signal)
    : std::runtime_error("interrupted by signal " + std::to_string(signal)), signal_(signal) {}

void run_streams(std::istream& settings, std::istream& records_stream, RowSink& table, std::ostream& out,
                 const RunOptions& options) {
  InputFile settings_file(settings, kSettingsFile);
  InputFile records(records_stream, kRecordsFile);

  const Settings s = read_settings(settings_file);
  if (s.kl < -1 || s.kl > 2) {
    out << " kl in ktinput.data out of range\n kl cannot be < -1 or > 2\n";
    return;
  }
  Workspace ws;
  ws.messages = &out;
  ws.vcalc.kl = s.kl;
  ws.kemtravc.kopen = s.kopen;
  const bool saturation_pressure_run = (s.kl == -1);
  const int kl = saturation_pressure_run ? 0 : s.kl;

  RunState st;
  if (kl == 0 && s.kopen == 0) {
    const int n = options.threads > 0 ? options.threads : usable_cpus();
    if (n > 1) {
      run_independent_records(s, saturation_pressure_run, records, table, out, ws, st, n, options);
      return;
    }
  }
  for (;;) {
    st.nrec += 1;
    std::array<ReadTarget, 14> targets{&st.p, &st.t};
    for (int i = 0; i < 12; ++i) targets[2 + i] = &st.wt[i];
    if (!records.read(targets, Place{"record", st.nrec})) return;
    start_record(kl, saturation_pressure_run, st);
    for (;;) {
      call_model(s, saturation_pressure_run, st, ws);
      const std::string row = finish_calculation(st, ws);
      out << row;
      table.write(row);
      check_stop(options);
      if (kl == 0) break;
      const bool more = (kl == 2) ? temperature_step(s, st) : pressure_step(st);
      if (!more) return;
    }
  }
}

int run_program(const std::filesystem::path& dir, std::ostream& out, std::ostream& err, const RunOptions& options) {
  try {
    run_in(dir, out, options);
  } catch (const model::PressureOutOfRange& e) {
    out << e.message();
    return kExitOk;
  } catch (const InputError& e) {
    out.flush();
    err << "kemtrav: " << e.what() << "\n";
    return kExitInputError;
  } catch (const OutputError& e) {
    out.flush();
    err << "kemtrav: " << e.what() << "\n";
    return kExitOutputError;
  } catch (const Interrupted& e) {
    out.flush();
    err << "kemtrav: " << e.what() << "; kemtrav.out holds the whole rows written before\n";
    return 128 + e.signal();
  }
  out.flush();
  if (!out) {
    err << "kemtrav: standard output could not be written\n";
    return kExitOutputError;
  }
  return kExitOk;
}

}  // namespace kemtrav::driver
