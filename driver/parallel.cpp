#include "kemtrav/driver/parallel.hpp"

#include <sched.h>

#include <atomic>
#include <bit>
#include <cstdint>
#include <sstream>
#include <thread>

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

int usable_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int n = CPU_COUNT(&set);
  return n > 0 ? n : 1;
}

bool RecordInput::complete() const {
  for (bool a : assigned) {
    if (!a) return false;
  }
  return true;
}

RecordPool::RecordPool(int threads, const Settings& settings, bool saturation_pressure_run)
    : settings_(settings), saturation_pressure_run_(saturation_pressure_run),
      workspaces_(static_cast<std::size_t>(threads > 0 ? threads : 1)) {
  for (model::Workspace& ws : workspaces_) {
    ws.vcalc.kl = settings.kl;
    ws.kemtravc.kopen = settings.kopen;
  }
}

void RecordPool::calculate_one(const RecordInput& in, RecordOutcome& out, model::Workspace& ws) const {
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
  std::ostringstream messages;
  ws.messages = &messages;
  try {
    call_model(settings_, saturation_pressure_run_, st, ws);
  } catch (const model::PressureOutOfRange&) {
    out.usable = true;
    out.pressure_stop = true;
    out.messages = messages.str();
    return;
  }
  for (double v : st.res) {
    if (marked(v)) return;
  }
  out.fluid = {ws.kemtravc(3), ws.kemtravc(4), ws.gasvol(1), ws.gasvol(2)};
  for (double v : out.fluid) {
    if (marked(v)) return;
  }
  out.row = finish_calculation(st, ws);
  out.messages = messages.str();
  out.end = st;
  out.usable = true;
}

void RecordPool::calculate(std::span<const RecordInput> inputs, std::span<RecordOutcome> outcomes) {
  std::atomic<std::size_t> next{0};
  const auto work = [&](model::Workspace& ws) {
    for (std::size_t i = next++; i < inputs.size(); i = next++) calculate_one(inputs[i], outcomes[i], ws);
  };
  std::vector<std::jthread> helpers;
  for (std::size_t t = 1; t < workspaces_.size(); ++t) helpers.emplace_back(work, std::ref(workspaces_[t]));
  work(workspaces_[0]);
}

}  // namespace kemtrav::driver
