#include "kemtrav/driver/run.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>

#include "kemtrav/driver/free_format.hpp"
#include "kemtrav/driver/properties.hpp"
#include "kemtrav/driver/row_format.hpp"
#include "kemtrav/model/saturation.hpp"

namespace kemtrav::driver {
namespace {

namespace fs = std::filesystem;
using model::Composition;
using model::Results;
using model::Workspace;

constexpr const char* kRecordsFile = "kt.data";
constexpr const char* kSettingsFile = "ktinput.data";
constexpr const char* kOutputFile = "kemtrav.out";

constexpr double kPressureStepBase = 1e6;       // Pa
constexpr double kSmallStepFactor = 0.3f;       // small steps are 0.3f * dp * 0.5
constexpr double kPressureFloorThreshold = 1e6;  // Pa
constexpr double kAtmosphere = 101325.0;        // Pa
constexpr double kRemovalFluidFloor = 1e-16;    // smallest fluid fraction in the removal formula
constexpr double kCorrectionTolerance = 1e-12;
constexpr double kRemainingMassFloor = 1e-8;    // accumulated removal
constexpr int kMaxFactors = 100000;             // longest factor list of the accumulated-removal rule

std::string in_quotes(const std::string& s) { return "\"" + s + "\""; }

// A missing input file is created empty; one that cannot be created reads as empty.
void create_if_missing(const fs::path& path) {
  std::error_code ec;
  if (fs::exists(path, ec) || ec) return;
  std::ofstream created(path);
}

// The output table.  It is opened (and created when missing) at the start of
// the run without being emptied; the first row of the run empties it, so that
// a run that writes no row leaves an existing file as it was, and a run that
// writes rows leaves exactly its own rows.  Each row goes out in one write.
class OutputTable : public RowSink {
 public:
  explicit OutputTable(const fs::path& path) : path_(path) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) fail("cannot be opened for writing");
    struct stat st;
    if (::fstat(fd_, &st) == 0 && !S_ISREG(st.st_mode)) fail("is not a regular file");
  }
  ~OutputTable() {
    if (fd_ >= 0) ::close(fd_);
  }
  OutputTable(const OutputTable&) = delete;
  OutputTable& operator=(const OutputTable&) = delete;

  void write(const std::string& row) override {
    if (!started_) {
      if (::ftruncate(fd_, 0) != 0) fail("cannot be emptied");
      started_ = true;
    }
    const char* data = row.data();
    std::size_t left = row.size();
    while (left > 0) {
      const ssize_t n = ::write(fd_, data, left);
      if (n < 0) {
        if (errno == EINTR) continue;
        fail("cannot be written");
      }
      data += n;
      left -= static_cast<std::size_t>(n);
    }
  }

 private:
  [[noreturn]] void fail(const char* what) {
    throw OutputError("output file " + in_quotes(path_.filename().string()) + " " + what + ": " +
                      std::strerror(errno));
  }
  fs::path path_;
  int fd_ = -1;
  bool started_ = false;
};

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

// State of the run loop carried from step to step.
struct RunState {
  double p = 0.0;
  double t = 0.0;
  Composition wt{};
  std::array<double, 2> wtot{};
  Results res{};
  double wg = 0.0;
  int mode = model::kModeBoth;
  int kstart = 0;
  int nrec = 0;
  int nstep = 0;
  int nfloor = 0;
  double dp = kPressureStepBase;
  double xcry = 0.0;
  double rhocry = 1.0;
};

// Open-system degassing before a step: part of the previous step's fluid is
// removed and the totals are referred to the remaining mass.
void remove_gas(const Settings& s, RunState& st) {
  if (s.kopen == 1) {
    const double g = (st.wg <= kRemovalFluidFloor) ? kRemovalFluidFloor : st.wg;
    for (int i = 0; i < 2; ++i) {
      st.wt[i] = ((1.0 - g) * st.res[i] + g * (1.0 - s.floss) * st.res[i + 2]) / (1.0 - s.floss * g);
    }
    return;
  }
  double fnow = copen(s.frem, st.nstep - 1, static_cast<int>(s.ifac.size()), s.ifac.data(), s.fac.data());
  if (fnow >= st.wg) fnow = st.wg;
  for (int i = 0; i < 2; ++i) {
    st.wt[i] = ((1.0 - st.wg) * st.res[i] + (st.wg - fnow) * st.res[i + 2]) / (1.0 - fnow);
  }
}

// One calculation: gas removal, model call, corrections, properties, row.
void step(const Settings& s, bool saturation_pressure_run, RunState& st, Workspace& ws, RowSink& table,
          std::ostream& out) {
  if (s.kopen != 0 && st.nstep > 0) remove_gas(s, st);
  st.wtot = {st.wt[0], st.wt[1]};
  st.nstep += 1;
  st.kstart = 0;
  if (saturation_pressure_run) st.mode = model::kModeSaturationPressure;
  model::kemtrav2(st.p, st.t, st.wt, st.res, st.kstart, st.mode, ws);

  // All the H2O stays dissolved: so does the CO2.
  if (ws.vcalc.kl != -1 && st.wtot[0] > kCorrectionTolerance && st.wtot[1] > kCorrectionTolerance &&
      std::fabs(st.wtot[0] - st.res[0]) <= kCorrectionTolerance) {
    st.res[1] = st.wtot[1];
    st.res[3] = 0.0;
  }
  if (st.wtot[1] < kCorrectionTolerance) st.res[3] = 0.0;

  PropertyInputs in;
  in.t = st.t;
  for (int i = 0; i < 10; ++i) in.oxides[i] = st.wt[i + 2];
  in.wtot_h2o = st.wtot[0];
  in.wtot_co2 = st.wtot[1];
  in.fluid_h2o_x = ws.kemtravc(3);
  in.fluid_co2_x = ws.kemtravc(4);
  in.fluid_volume = ws.gasvol(1);
  in.water_volume = ws.gasvol(2);
  in.xcry = st.xcry;
  in.rhocry = st.rhocry;
  const Densities dens = densities(in, st.res);
  st.wg = dens.wg;
  const double etamelt = melt_viscosity(in.oxides, st.res[0], st.t);
  const SuspensionViscosity visc = suspension_viscosity(etamelt, dens.vcry, dens.vbub);

  const RowValues row{st.p,        st.t,         st.wtot[0],   st.wtot[1],  st.res[0],
                      st.res[1],   st.res[3],    ws.kemtravc(4), dens.wg,   dens.vgas,
                      dens.rhomelt, dens.rhogas, dens.rhomix,  visc.etacry, visc.etamag};
  const std::string text = format_row(row);
  out << text;
  table.write(text);
}

// Next pressure of a decompression path; false when the path has ended.
bool pressure_step(RunState& st) {
  if (st.p > 2.0 * st.dp) {
    st.p = st.p - 0.5 * st.dp;
  } else {
    st.p = st.p - kSmallStepFactor * st.dp * 0.5;
    if (st.p < kPressureFloorThreshold) {
      st.p = kAtmosphere;
      st.nfloor += 1;
    }
  }
  return st.nfloor <= 1;
}

// Next temperature of a temperature path; false when the path has ended.
// A path that could never end also ends here: one whose step no longer
// changes the temperature (a step too small for it) or whose final
// temperature is infinite.
bool temperature_step(const Settings& s, RunState& st) {
  const double before = st.t;
  st.t = st.t + s.dtem;
  if (st.t == before || !std::isfinite(s.tfin)) return false;
  if (s.dtem > 0.0 && st.t <= s.tfin) return true;
  if (s.dtem < 0.0 && st.t >= s.tfin) return true;
  return false;
}

void run_in(const fs::path& dir, std::ostream& out) {
  const fs::path records_path = dir / kRecordsFile;
  const fs::path settings_path = dir / kSettingsFile;
  create_if_missing(records_path);
  create_if_missing(settings_path);
  std::ifstream records(records_path);
  std::ifstream settings(settings_path);
  OutputTable table(dir / kOutputFile);
  run_streams(settings, records, table, out);
}

}  // namespace

void run_streams(std::istream& settings, std::istream& records_stream, RowSink& table, std::ostream& out) {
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
  for (;;) {
    st.nrec += 1;
    std::array<ReadTarget, 14> targets{&st.p, &st.t};
    for (int i = 0; i < 12; ++i) targets[2 + i] = &st.wt[i];
    if (!records.read(targets, Place{"record", st.nrec})) return;
    st.dp = kPressureStepBase;
    st.kstart = 0;
    st.xcry = 0.0;
    // Records of a saturation-state run are independent: each starts with
    // both volatiles, whatever mode the previous record's calculation left.
    if (kl == 0 && !saturation_pressure_run) st.mode = model::kModeBoth;
    for (;;) {
      step(s, saturation_pressure_run, st, ws, table, out);
      if (kl == 0) break;
      const bool more = (kl == 2) ? temperature_step(s, st) : pressure_step(st);
      if (!more) return;
    }
  }
}

double copen(double frem, int nprev, int nfac, const int* ifac, const double* fac) {
  double b = frem;
  double c = 1.0;
  double e = 1.0;
  for (int k = 1; k <= nprev; ++k) {
    for (int j = 0; j < nfac; ++j) {
      if (k == ifac[j]) b = b * fac[j];
      if (k - 1 == ifac[j]) e = e * fac[j];
    }
    c = c - frem * e;
  }
  if (c <= kRemainingMassFloor) c = kRemainingMassFloor;
  return b / c;
}

int run_program(const std::filesystem::path& dir, std::ostream& out, std::ostream& err) {
  try {
    run_in(dir, out);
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
  }
  return kExitOk;
}

}  // namespace kemtrav::driver
