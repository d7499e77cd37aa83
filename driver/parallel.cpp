#include "kemtrav/driver/parallel.hpp"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <atomic>
#include <bit>
#include <cstdint>
#include <sstream>

namespace kemtrav::driver {
namespace {

// A NaN with a payload of its own marks what a calculation has not written;
// nothing the model computes carries this payload.
constexpr std::uint64_t kMarkBits = 0x7ffc0de0dead0001ULL;
const double kMark = std::bit_cast<double>(kMarkBits);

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

struct RecordPool::Worker {
  model::Workspace ws;
  std::ostringstream messages;
};

RecordPool::RecordPool(int threads, const Settings& settings, bool saturation_pressure_run)
    : settings_(settings), saturation_pressure_run_(saturation_pressure_run) {
  const int n = threads > 0 ? threads : 1;
  for (int i = 0; i < n; ++i) {
    auto worker = std::make_unique<Worker>();
    worker->ws.vcalc.kl = settings.kl;
    worker->ws.kemtravc.kopen = settings.kopen;
    worker->ws.messages = &worker->messages;
    workers_.push_back(std::move(worker));
  }
  // The workers block the stop signals, so that a signal always reaches the
  // thread that reads the input (and ends a read that waits).
  sigset_t stops;
  sigset_t before;
  sigemptyset(&stops);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, signal);
  pthread_sigmask(SIG_BLOCK, &stops, &before);
  for (auto& worker : workers_) threads_.emplace_back([this, w = worker.get()] { work(*w); });
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

RecordPool::~RecordPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    next_ = inputs_.size();  // a batch still running ends after its current records
  }
  started_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void RecordPool::start(std::span<const RecordInput> inputs, std::span<RecordOutcome> outcomes) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    inputs_ = inputs;
    outcomes_ = outcomes;
    next_ = 0;
    busy_ = static_cast<int>(workers_.size());
    ++generation_;
  }
  started_.notify_all();
}

void RecordPool::wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  finished_.wait(lock, [this] { return busy_ == 0; });
}

void RecordPool::work(Worker& worker) {
  std::uint64_t seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      started_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_ && generation_ == seen) return;
      seen = generation_;
    }
    for (std::size_t i = next_++; i < inputs_.size(); i = next_++) calculate_one(inputs_[i], outcomes_[i], worker);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (--busy_ == 0) finished_.notify_all();
      if (stopping_) return;
    }
  }
}

void RecordPool::calculate_one(const RecordInput& in, RecordOutcome& out, Worker& worker) const {
  model::Workspace& ws = worker.ws;
  out = RecordOutcome{};
  if (!in.complete()) return;
  RunState st;
  st.p = in.values[0];
  st.t = in.values[1];
  for (int i = 0; i < 12; ++i) st.wt[i] = in.values[2 + i];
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
  out.row = finish_calculation(st, ws, solved, &findings);
  out.findings = std::move(findings.text);
  out.messages = worker.messages.str();
  out.end = st;
  out.usable = true;
}

}  // namespace kemtrav::driver
