// A reference table of a published model (tests/models/reference/*.csv): a
// header row of column names, then one row per case.  Cells may be quoted
// ("a, b" with "" for a quote); an empty cell or "nan" is a missing number.
#pragma once

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace kemtrav::test {

// Splits one CSV line into its cells.
inline std::vector<std::string> split_csv_line(const std::string& line) {
  std::vector<std::string> cells(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char ch = line[i];
    if (quoted) {
      if (ch == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        cells.back() += '"';
        ++i;
      } else if (ch == '"') {
        quoted = false;
      } else {
        cells.back() += ch;
      }
    } else if (ch == '"') {
      quoted = true;
    } else if (ch == ',') {
      cells.emplace_back();
    } else if (ch != '\r') {
      cells.back() += ch;
    }
  }
  return cells;
}

class ReferenceRow {
 public:
  ReferenceRow(const std::map<std::string, std::size_t>* columns, std::vector<std::string> cells)
      : columns_(columns), cells_(std::move(cells)) {}

  const std::string& text(const std::string& column) const {
    const auto it = columns_->find(column);
    if (it == columns_->end()) throw std::out_of_range("no column " + column);
    return cells_.at(it->second);
  }
  // The number in a cell; NaN when it is empty or "nan".
  double number(const std::string& column) const {
    const std::string& t = text(column);
    if (t.empty() || t == "nan") return std::nan("");
    std::size_t used = 0;
    const double v = std::stod(t, &used);
    if (used != t.size()) throw std::invalid_argument("not a number in " + column + ": " + t);
    return v;
  }
  bool has_number(const std::string& column) const { return !std::isnan(number(column)); }

 private:
  const std::map<std::string, std::size_t>* columns_;
  std::vector<std::string> cells_;
};

class ReferenceTable {
 public:
  explicit ReferenceTable(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::string line;
    std::getline(in, line);
    const std::vector<std::string> header = split_csv_line(line);
    for (std::size_t i = 0; i < header.size(); ++i) columns_[header[i]] = i;
    while (std::getline(in, line)) {
      if (line.empty() || line == "\r") continue;
      std::vector<std::string> cells = split_csv_line(line);
      if (cells.size() != header.size())
        throw std::runtime_error(path + ": a row with " + std::to_string(cells.size()) + " cells, not " +
                                 std::to_string(header.size()));
      rows_.emplace_back(&columns_, std::move(cells));
    }
  }
  ReferenceTable(const ReferenceTable&) = delete;
  ReferenceTable& operator=(const ReferenceTable&) = delete;

  const std::vector<ReferenceRow>& rows() const { return rows_; }

 private:
  std::map<std::string, std::size_t> columns_;
  std::vector<ReferenceRow> rows_;
};

}  // namespace kemtrav::test
