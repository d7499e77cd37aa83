#include "kemtrav/driver/parallel.hpp"

#include <new>

#include <bit>
#include <cstdint>
#include <sstream>

namespace kemtrav::driver {
namespace {

// A NaN with a payload of its own marks what a calculation has not written;
// nothing the model computes carries this payload.
constexpr std::uint64_t kMarkBits = 0x7ffc0de0dead0001ULL;
const double kMark = std::bit_cast<double>(kMarkBits);

// Compares bits because a NaN is unequal even to itself, so == on the doubles would never find the
// mark.
bool marked(double v) { return std::bit_cast<std::uint64_t>(v) == kMarkBits; }

}  // namespace

double unread_mark() { return kMark; }
bool is_unread(double v) { return marked(v); }

bool RecordInput::complete() const {
  for (bool a : assigned) {
    if (!a) return false;
  }
  return true;
}

void RecordInput::assign_to(RunState& st) const {
  double* items[14] = {&st.p, &st.t};
  for (int i = 0; i < 12; ++i) items[2 + i] = &st.wt[i];
  for (int i = 0; i < 14; ++i) {
    if (assigned[i]) *items[i] = values[i];
  }
}

struct RecordPool::Worker {
  model::Workspace ws;
  std::ostringstream messages;
  // The worker's thread could not get memory (under a limit on the process'
  // memory a new thread may get none): it calculates no more records, and
  // the run loop calculates them instead.
  bool out_of_memory = false;
};

RecordPool::RecordPool(int threads, const Settings& settings, bool saturation_pressure_run)
    : settings_(settings),
      saturation_pressure_run_(saturation_pressure_run),
      pool_(threads > 0 ? threads : 1, ThreadPool::StopSignals::kBlock) {
  // Each Worker stays at its heap address while the vector grows, so the pointer to its message
  // stream remains valid.
  for (std::size_t i = 0; i < pool_.size(); ++i) {
    auto worker = std::make_unique<Worker>();
    worker->ws.vcalc.kl = settings.kl;
    worker->ws.kemtravc.kopen = settings.kopen;
    worker->ws.messages = &worker->messages;
    workers_.push_back(std::move(worker));
  }
}

RecordPool::~RecordPool() = default;

void RecordPool::start(std::span<const RecordInput> inputs, std::span<RecordOutcome> outcomes) {
  pool_.start(inputs.size(), [this, inputs, outcomes](std::size_t i, std::size_t worker) {
    calculate_one(inputs[i], outcomes[i], *workers_[worker]);
  });
}

void RecordPool::wait() { pool_.wait(); }

void RecordPool::calculate_one(const RecordInput& in, RecordOutcome& out, Worker& worker) const {
  out = RecordOutcome{};
  if (!in.complete() || worker.out_of_memory) return;
  try {
    calculate(in, out, worker);
  } catch (const std::bad_alloc&) {
    worker.out_of_memory = true;
    out = RecordOutcome{};  // not usable: calculated again by the run loop
  }
}

void RecordPool::calculate(const RecordInput& in, RecordOutcome& out, Worker& worker) const {
  model::Workspace& ws = worker.ws;
  RunState st;
  in.assign_to(st);
  st.res = {kMark, kMark, kMark, kMark};
  st.mode = model::kModeBoth;
  ws.kemtravc(3) = kMark;
  ws.kemtravc(4) = kMark;
  ws.gasvol(1) = kMark;
  ws.gasvol(2) = kMark;
  worker.messages.str(std::string());
  bool solved = true;
  try {
    solved = call_model(settings_, saturation_pressure_run_, st, ws);
  } catch (const model::PressureOutOfRange&) {
    out.usable = true;
    out.pressure_stop = true;
    out.messages = worker.messages.str();
    return;
  }
  for (double v : st.res) {
    if (marked(v)) return;
  }
  out.fluid = {ws.kemtravc(3), ws.kemtravc(4), ws.gasvol(1), ws.gasvol(2)};
  for (double v : out.fluid) {
    if (marked(v)) return;
  }
  RowFindings findings;
  out.row = finish_calculation(st, ws, solved, findings);
  out.findings = std::move(findings.text);
  out.messages = worker.messages.str();
  out.end = st;
  out.usable = true;
}

}  // namespace kemtrav::driver
