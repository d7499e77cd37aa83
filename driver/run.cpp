#include "kemtrav/driver/run.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <streambuf>
#include <string>

#include "kemtrav/driver/calculation.hpp"
#include "kemtrav/driver/free_format.hpp"
#include "kemtrav/driver/output_table.hpp"
#include "kemtrav/driver/parallel.hpp"
#include "kemtrav/model/number_text.hpp"
#include "kemtrav/model/saturation.hpp"

namespace kemtrav::driver {
namespace {

namespace fs = std::filesystem;
using model::number_text;
using model::Workspace;

constexpr const char* kRecordsFile = "kt.data";
constexpr const char* kSettingsFile = "ktinput.data";
constexpr const char* kOutputFile = "kemtrav.out";
constexpr const char* kLockFile = ".kemtrav.lock";

constexpr int kMaxFactors = 100000;  // longest factor list of the accumulated-removal rule

std::string in_quotes(const std::string& s) { return "\"" + s + "\""; }

// Stops the run when a signal asked for it.
void check_stop(const RunOptions& options) {
  if (options.stop != nullptr && *options.stop != 0) throw Interrupted(*options.stop);
}

// Standard output that can no longer be written (a closed pipe, a full disk)
// stops the run.
void check_output(std::ostream& out) {
  if (!out) throw OutputError("standard output cannot be written (a closed pipe or a full disk)");
}

void warn(const RunOptions& options, const std::string& text) {
  if (options.warnings != nullptr) *options.warnings << "kemtrav: " << text << "\n";
}

// One run at a time in a folder: an exclusive lock on a file there, held
// until the process ends.  Where the lock file cannot be made (a folder
// without write permission, whose kemtrav.out leads elsewhere) or the file
// system has no locks, the run goes on without one: each run still writes a
// table of its own and puts it in place whole.
class FolderLock {
 public:
  explicit FolderLock(const fs::path& dir) {
    fd_ = ::open((dir / kLockFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      if (errno == EWOULDBLOCK) {
        ::close(fd_);
        fd_ = -1;
        throw OutputError("another kemtrav run is working in the folder \"" + dir.string() + "\"; nothing was done");
      }
      break;
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;
};

// An input file read straight from its descriptor, so that a signal stops a
// read that waits (a named pipe) or never ends (a device such as /dev/zero).
class InputBuffer : public std::streambuf {
 public:
  InputBuffer(int fd, const char* name, const RunOptions& options) : fd_(fd), name_(name), options_(options) {}
  ~InputBuffer() override {
    if (fd_ >= 0) ::close(fd_);
  }
  InputBuffer(const InputBuffer&) = delete;
  InputBuffer& operator=(const InputBuffer&) = delete;

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (fd_ < 0) return traits_type::eof();
    for (;;) {
      check_stop(options_);
      const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
      if (n > 0) {
        setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
        return traits_type::to_int_type(buffer_[0]);
      }
      if (n == 0) return traits_type::eof();
      if (errno == EINTR) continue;
      throw InputError("cannot read " + in_quotes(name_) + ": " + std::strerror(errno));
    }
  }

 private:
  int fd_;
  const char* name_;
  const RunOptions& options_;
  std::array<char, 65536> buffer_;
};

// Opens an input file: a missing one is created empty first (one that cannot
// be created reads as empty, -1).  A folder, or a file that cannot be opened
// for reading, is an input error.  A named pipe is opened without waiting
// for a writer.
int open_input(const fs::path& path, const char* name) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) {
    const int created = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (created < 0) return -1;
    ::close(created);
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw InputError("cannot read " + in_quotes(name) + ": " + std::strerror(errno));
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    throw InputError("cannot read " + in_quotes(name) + ": it is a folder, not a file");
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

// The output file must not be one of the inputs under another name (a link):
// the rows would replace the records being read.
void refuse_output_aliasing_input(const fs::path& output, std::initializer_list<std::pair<int, const char*>> inputs) {
  struct stat out;
  if (::stat(output.c_str(), &out) != 0) return;
  for (const auto& [fd, name] : inputs) {
    struct stat in;
    if (fd >= 0 && ::fstat(fd, &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
      throw OutputError("output file " + in_quotes(kOutputFile) + " is the input file " + in_quotes(name) +
                        " under another name (a link); nothing was done");
    }
  }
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
    last_ = reader_.read(items);
    const ReadResult& r = last_;
    if (r.status == ReadResult::Status::ok) return true;
    if (r.status == ReadResult::Status::end_of_file) return false;
    throw InputError("cannot read " + in_quotes(name_) + ", " + where.text() + ", item " + std::to_string(r.item) +
                     ": " + in_quotes(r.text) + " is not a number of the kind expected there");
  }
  bool read(std::initializer_list<ReadTarget> items, const Place& where) {
    return read(std::span<const ReadTarget>(items.begin(), items.size()), where);
  }
  // What the last read found.
  const ReadResult& last() const { return last_; }

 private:
  std::string name_;
  FreeFormatReader reader_;
  ReadResult last_;
};

// Text that begins with a number (after blanks and commas).
bool begins_with_number(const std::string& text) {
  const std::size_t i = text.find_first_not_of(" \t\r,");
  if (i == std::string::npos) return false;
  const auto digit = [&](std::size_t k) { return k < text.size() && text[k] >= '0' && text[k] <= '9'; };
  if (digit(i)) return true;
  if (text[i] == '+' || text[i] == '-')
    return digit(i + 1) || (i + 2 < text.size() && text[i + 1] == '.' && digit(i + 2));
  return text[i] == '.' && digit(i + 1);
}

std::string lines_text(long long first, long long last) {
  return first == last ? "line " + std::to_string(first)
                       : "lines " + std::to_string(first) + "-" + std::to_string(last);
}

// The records, read one after the other, with warnings on what the reader
// ignores: a last record short of numbers, numbers after the fourteen of a
// record on its last line, and a record that spans more lines than the one
// before or after it.
class RecordReader {
 public:
  RecordReader(InputFile& in, const RunOptions& options) : in_(in), options_(options) {}

  bool read(std::span<const ReadTarget> targets, int number) {
    const bool complete = in_.read(targets, Place{"record", number});
    const ReadResult& r = in_.last();
    if (!complete) {
      if (r.filled > 0) {
        warn(options_, "record " + std::to_string(number) + " has " + std::to_string(r.filled) + " of " +
                           std::to_string(targets.size()) + " numbers: ignored");
      }
      return false;
    }
    const std::string record = "record " + std::to_string(number);
    if (begins_with_number(r.rest)) {
      const std::size_t from = r.rest.find_first_not_of(" \t\r,");
      warn(options_, record + " (" + lines_text(r.first_line, r.last_line) + ") is complete before the end of line " +
                         std::to_string(r.last_line) + "; ignored there: \"" + r.rest.substr(from) + "\"");
    }
    const long long span = r.first_line > 0 ? r.last_line - r.first_line + 1 : 0;
    if (previous_number_ > 0 && span != previous_span_) {
      if (span > previous_span_) {
        warn(options_, record + " spans " + std::to_string(span) + " lines (" + lines_text(r.first_line, r.last_line) +
                           "), the record before it " + std::to_string(previous_span_) + ": is a value missing?");
      } else if (!previous_warned_) {
        warn(options_, "record " + std::to_string(previous_number_) + " spans " + std::to_string(previous_span_) +
                           " lines (" + lines_text(previous_first_, previous_last_) + "), the record after it " +
                           std::to_string(span) + ": is a value missing?");
      }
      previous_warned_ = span > previous_span_;
    } else {
      previous_warned_ = false;
    }
    previous_number_ = number;
    previous_span_ = span;
    previous_first_ = r.first_line;
    previous_last_ = r.last_line;
    return true;
  }

 private:
  InputFile& in_;
  const RunOptions& options_;
  int previous_number_ = 0;
  long long previous_span_ = 0;
  long long previous_first_ = 0;
  long long previous_last_ = 0;
  bool previous_warned_ = false;
};

Settings read_settings(InputFile& in) {
  Settings s;
  if (!in.read({&s.irec1, &s.irec2, &s.kl, &s.kopen, &s.floss, &s.dtem, &s.tfin}, Place{"settings"})) {
    throw InputError("cannot read " + in_quotes(kSettingsFile) +
                     ", settings: the file ends before the seven settings irec1 irec2 kl kopen floss dtem tfin");
  }
  if (s.kl < -1 || s.kl > 2) return s;  // reported by the caller
  if (s.kopen == 1 && !(s.floss >= 0.0 && s.floss <= 1.0)) {
    throw InputError("cannot read " + in_quotes(kSettingsFile) + ", settings, item 5: floss = " + number_text(s.floss) +
                     " must lie between 0 and 1 (the fraction of the fluid removed at each step)");
  }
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
void start_record(RunMode mode, RunState& st) {
  st.dp = kPressureStepBase;
  st.kstart = 0;
  st.xcry = 0.0;
  // Records of a saturation-state run are independent: each starts with
  // both volatiles, whatever mode the previous record's calculation left.
  if (mode == RunMode::saturation_states) st.mode = model::kModeBoth;
}

// The warnings on a record before its calculation: implausible values, and
// for a path, a length that will take very long.
void warn_before(const Settings& s, RunMode mode, int number, const RunState& st, const RunOptions& options) {
  const std::string record = "record " + std::to_string(number);
  const std::string findings = input_findings(st.t, st.wt);
  if (!findings.empty()) warn(options, record + ": " + findings + "; calculated as given");
  if (one_row_per_record(mode)) return;
  const double rows = path_rows(s, mode, st);
  if (rows > kManyPathRows) {
    const std::string what = mode == RunMode::decompression_path
                                 ? "decompression path from " + number_text(st.p) + " Pa"
                                 : "temperature path from " + number_text(st.t) + " K in steps of " +
                                       number_text(s.dtem) + " K to " + number_text(s.tfin) + " K";
    warn(options, record + ": the " + what + " takes about " + number_text(rows) + " rows");
  }
}

void warn_after(int number, const std::string& findings, const RunOptions& options) {
  if (!findings.empty()) warn(options, "record " + std::to_string(number) + ": " + findings);
}

// Reads up to `limit` records into `batch`, noting which items each read
// assigned.  At the end of the file, or at an unreadable value (kept in
// `error`), `at_end` is set.
void read_batch(RecordReader& records, RunState& st, std::size_t limit, std::vector<RecordInput>& batch, bool& at_end,
                std::exception_ptr& error) {
  batch.clear();
  while (!at_end && batch.size() < limit) {
    RecordInput in;
    in.values.fill(unread_mark());
    std::array<ReadTarget, 14> targets;
    for (int i = 0; i < 14; ++i) targets[i] = &in.values[i];
    st.nrec += 1;
    in.number = st.nrec;
    bool complete_read = false;
    try {
      complete_read = records.read(targets, st.nrec);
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
                 RunState& st, const RunOptions& options) {
  const RunMode mode = saturation_pressure_run ? RunMode::saturation_pressures : RunMode::saturation_states;
  std::string rows;
  const auto flush = [&] {
    check_output(out);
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
      RunState as_read;
      in.assign_to(as_read);
      warn_before(s, mode, in.number, as_read, options);
      out << o.messages << o.row;
      rows += o.row;
      warn_after(in.number, o.findings, options);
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
    in.assign_to(st);
    start_record(mode, st);
    warn_before(s, mode, in.number, st, options);
    bool solved = true;
    try {
      solved = call_model(s, saturation_pressure_run, st, ws);
    } catch (const model::PressureOutOfRange&) {
      flush();
      throw;
    }
    RowFindings findings;
    const std::string row = finish_calculation(st, ws, solved, findings);
    out << row;
    rows += row;
    warn_after(in.number, findings.text, options);
  }
  flush();
}

// The records of a saturation-pressure or saturation-state run without gas
// removal, calculated in batches on `threads` threads: while one batch is
// calculated, the next is read and the one before is written.
void run_independent_records(const Settings& s, bool saturation_pressure_run, RecordReader& records, RowSink& table,
                             std::ostream& out, Workspace& ws, RunState& st, int threads, const RunOptions& options) {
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
      write_batch(s, saturation_pressure_run, inputs[current], outcomes[current], table, out, ws, st, options);
      check_stop(options);
      if (inputs[next].empty()) break;
      current = next;
    }
  }
  if (error) std::rethrow_exception(error);
}

void run_in(const fs::path& dir, std::ostream& out, const RunOptions& options) {
  const FolderLock lock(dir);
  const int records_fd = open_input(dir / kRecordsFile, kRecordsFile);
  InputBuffer records_buffer(records_fd, kRecordsFile, options);
  const int settings_fd = open_input(dir / kSettingsFile, kSettingsFile);
  InputBuffer settings_buffer(settings_fd, kSettingsFile, options);
  refuse_output_aliasing_input(dir / kOutputFile, {{records_fd, kRecordsFile}, {settings_fd, kSettingsFile}});
  std::istream records(&records_buffer);
  std::istream settings(&settings_buffer);
  OutputTable table(dir / kOutputFile);
  // The table takes the place of the old one however the run ends, except
  // when the output failed or the settings could not be read: then the old
  // table stays as it was.
  const auto finish = [&] {
    out.flush();
    check_output(out);
    table.commit();
  };
  try {
    run_streams(settings, records, table, out, options);
  } catch (const InputError&) {
    if (table.begun()) finish();
    throw;
  } catch (const model::PressureOutOfRange&) {
    finish();
    throw;
  } catch (const Interrupted&) {
    finish();
    throw;
  }
  finish();
}

}  // namespace

bool run_mode_of(int kl, RunMode& mode) {
  switch (kl) {
    case -1: mode = RunMode::saturation_pressures; return true;
    case 0: mode = RunMode::saturation_states; return true;
    case 1: mode = RunMode::decompression_path; return true;
    case 2: mode = RunMode::temperature_path; return true;
    default: return false;
  }
}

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
  InputFile records_file(records_stream, kRecordsFile);
  RecordReader records(records_file, options);

  const Settings s = read_settings(settings_file);
  table.begin();
  RunMode mode;
  if (!run_mode_of(s.kl, mode)) {
    out << " kl in ktinput.data out of range\n kl cannot be < -1 or > 2\n";
    return;
  }
  Workspace ws;
  ws.messages = &out;
  ws.vcalc.kl = s.kl;
  ws.kemtravc.kopen = s.kopen;
  const bool saturation_pressure_run = mode == RunMode::saturation_pressures;

  RunState st;
  if (one_row_per_record(mode) && s.kopen == 0) {
    const int n = threads_within_memory_limit(options.threads > 0 ? options.threads : usable_cpus());
    if (n > 1) {
      run_independent_records(s, saturation_pressure_run, records, table, out, ws, st, n, options);
      return;
    }
  }
  for (;;) {
    st.nrec += 1;
    std::array<ReadTarget, 14> targets{&st.p, &st.t};
    for (int i = 0; i < 12; ++i) targets[2 + i] = &st.wt[i];
    if (!records.read(targets, st.nrec)) return;
    start_record(mode, st);
    warn_before(s, mode, st.nrec, st, options);
    RowFindings findings;
    for (;;) {
      const bool solved = call_model(s, saturation_pressure_run, st, ws);
      const std::string row = finish_calculation(st, ws, solved, findings);
      out << row;
      check_output(out);
      table.write(row);
      warn_after(st.nrec, findings.text, options);
      check_stop(options);
      if (one_row_per_record(mode)) break;
      const bool more = mode == RunMode::temperature_path ? temperature_step(s, st) : pressure_step(st);
      if (!more) return;
    }
  }
}

int run_program(const std::filesystem::path& dir, std::ostream& out, std::ostream& err, const RunOptions& given) {
  RunOptions options = given;
  if (options.warnings == nullptr) options.warnings = &err;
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
  } catch (const std::bad_alloc&) {
    // Even on one thread (a limit on the process' memory): the table's temporary file is gone.
    out.flush();
    err << "kemtrav: out of memory; kemtrav.out is left as it was\n";
    return kExitOutputError;
  }
  out.flush();
  if (!out) {
    err << "kemtrav: standard output could not be written\n";
    return kExitOutputError;
  }
  return kExitOk;
}

}  // namespace kemtrav::driver
