// Decoding of fuzz input bytes into the numbers a run is made of: each value
// is either one of a table of values that matter (zero, negative zero, the
// ends of the accepted pressure range, NaN, infinities, ...) or the raw bits
// of a double, so that the fuzzer reaches both ordinary and absurd inputs.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace kemtrav::fuzz {

// Reads the input front to back through one cursor, so the order of the calls decides which bytes
// become which value. The bytes are not copied: the caller's buffer has to outlive the object.
// Reading past the end is allowed and yields zeros, so a short input still decodes to a full set
// of values.
class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool empty() const { return pos_ >= size_; }

  // The bound is tested before the read, so a null pointer with size 0 is not dereferenced. Past
  // the end the cursor stays where it is.
  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }

  // One selector byte picks the form: 0 to 46 a table entry, 47 to 199 a scaled entry that takes
  // one more byte, 200 to 255 the next eight bytes as raw bits. Exhausted input gives selector 0
  // and so 0.0.
  double real() {
    static constexpr double kInf = std::numeric_limits<double>::infinity();
    static constexpr double kValues[] = {0.0,
                                         -0.0,
                                         1e-300,
                                         1e-16,
                                         1e-9,
                                         1e-6,
                                         1e-3,
                                         0.01,
                                         0.05,
                                         0.1,
                                         0.5,
                                         0.9,
                                         1.0,
                                         2.0,
                                         -1.0,
                                         -0.1,
                                         0.3,
                                         0.77,
                                         101325.0,
                                         5e5,
                                         1e6,
                                         2e6,
                                         2.3e6,
                                         1e7,
                                         1e8,
                                         2e8,
                                         5e8,
                                         1e9,
                                         1e12,
                                         1.0000000001e12,
                                         1e13,
                                         0.5,
                                         300.0,
                                         900.0,
                                         1073.15,
                                         1273.15,
                                         1473.15,
                                         1673.0,
                                         2500.0,
                                         1e4,
                                         1e300,
                                         -1e300,
                                         kInf,
                                         -kInf,
                                         std::numeric_limits<double>::quiet_NaN(),
                                         std::numeric_limits<double>::denorm_min(),
                                         std::numeric_limits<double>::max()};
    // The count also sets where the scaled range begins, so adding an entry changes what existing
    // inputs decode to.
    constexpr std::size_t kCount = sizeof(kValues) / sizeof(kValues[0]);
    const std::uint8_t selector = byte();
    if (selector < kCount) return kValues[selector];
    if (selector < 200) {  // a small value near an ordinary magnitude
      // The factor runs from 0 to 1.52: selector 97 and next byte 18 give 0.5 * 101325 = 50662.5.
      // The unsigned subtraction cannot wrap, because smaller selectors have already returned.
      // Factor 0 on an infinite entry gives NaN.
      return (selector - kCount) * 0.01 * kValues[byte() % kCount];
    }
    double v = 0.0;
    std::uint8_t bytes[8];
    for (auto& b : bytes) b = byte();
    std::memcpy(&v, bytes, sizeof v);
    return v;
  }

  // Selectors from 8 up are discarded and the next four bytes become the value, in the host's byte
  // order, which covers the whole int32 range. Exhausted input gives -3, not 0.
  int integer() {
    const std::uint8_t selector = byte();
    if (selector < 8) return static_cast<int>(selector) - 3;  // -3..4
    std::int32_t v = 0;
    std::uint8_t bytes[4];
    for (auto& b : bytes) b = byte();
    std::memcpy(&v, bytes, sizeof v);
    return v;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

}  // namespace kemtrav::fuzz
