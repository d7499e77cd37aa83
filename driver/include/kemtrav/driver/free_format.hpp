// Free-format (list-directed) reading of the settings and records files.
//
// One read fills a list of items (reals or integers) from a text stream:
// values are separated by blanks, tabs, commas or line ends; a read takes as
// many values as it needs over as many lines as needed, and after its last
// value the rest of that line is skipped, so the next read starts on the
// following line.  Conveniences of old input files are understood as well:
// repeat counts (`12*0.0`, and `3*` for three null values), a null value
// between two commas (the item keeps its previous value) and a slash, which
// ends the read early and leaves the remaining items as they were.
#pragma once

#include <cstddef>
#include <istream>
#include <span>
#include <string>
#include <variant>

namespace kemtrav::driver {

// Where one value goes: a real or an integer variable of the caller.
using ReadTarget = std::variant<double*, int*>;

struct ReadResult {
  enum class Status {
    ok,           // every item was read (or left as it was by a null value or a slash)
    end_of_file,  // the stream ended before the read was complete
    bad_value     // a value could not be read as the kind its item needs
  };
  Status status = Status::ok;
  std::size_t item = 0;      // bad_value: 1-based number of the item within this read
  std::string text;          // bad_value: the offending text as it stands in the file
  std::size_t filled = 0;    // items filled (or left as they were by null values) before the read ended
  long long first_line = 0;  // line of the first value of the read (1-based; 0: no value)
  long long last_line = 0;   // line of the last value of the read
  std::string rest;          // ok: the start of what stood after the last value on its line, skipped
};

class FreeFormatReader {
 public:
  explicit FreeFormatReader(std::istream& in);

  // Reads one list of items.  Items already assigned before an end of file
  // or a bad value keep what was read into them.
  ReadResult read(std::span<const ReadTarget> items);

 private:
  std::istream& in_;
  long long line_ = 1;  // line the stream stands on
};

}  // namespace kemtrav::driver
