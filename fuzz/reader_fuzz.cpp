// Arbitrary bytes as the settings file and the records file, read the way a
// run reads them: seven settings, the further settings of the
// accumulated-removal rule, then records of fourteen reals until the end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "kemtrav/driver/free_format.hpp"

using kemtrav::driver::FreeFormatReader;
using kemtrav::driver::ReadResult;
using kemtrav::driver::ReadTarget;

namespace {

void check(const ReadResult& r, std::size_t items) {
  if (r.status == ReadResult::Status::bad_value && (r.item < 1 || r.item > items)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte splits the rest into the two files.
  const std::size_t split = size == 0 ? 0 : 1 + (data[0] * (size - 1)) / 255;
  const std::string settings(reinterpret_cast<const char*>(data) + (size == 0 ? 0 : 1), split - (size == 0 ? 0 : 1));
  const std::string records(reinterpret_cast<const char*>(data) + split, size - split);

  std::istringstream s(settings);
  FreeFormatReader settings_reader(s);
  int irec1 = 0, irec2 = 0, kl = 0, kopen = 0, nfac = 0;
  double floss = 0, dtem = 0, tfin = 0, frem = 0;
  const ReadTarget seven[] = {&irec1, &irec2, &kl, &kopen, &floss, &dtem, &tfin};
  ReadResult r = settings_reader.read(seven);
  check(r, 7);
  if (r.status == ReadResult::Status::ok) {
    const ReadTarget two[] = {&frem, &nfac};
    r = settings_reader.read(two);
    check(r, 2);
    if (r.status == ReadResult::Status::ok && nfac > 0 && nfac <= 64) {
      std::vector<int> ifac(nfac);
      std::vector<ReadTarget> targets;
      for (int& v : ifac) targets.emplace_back(&v);
      check(settings_reader.read(targets), targets.size());
    }
  }

  std::istringstream rs(records);
  FreeFormatReader record_reader(rs);
  double values[14] = {};
  ReadTarget targets[14];
  for (int i = 0; i < 14; ++i) targets[i] = &values[i];
  for (;;) {
    const auto before = rs.tellg();
    r = record_reader.read(targets);
    check(r, 14);
    if (r.status != ReadResult::Status::ok) break;
    // A complete read always consumes input; otherwise a run would never end.
    if (rs.tellg() == before && before != std::istringstream::pos_type(-1)) std::abort();
  }
  return 0;
}
