// A reference table of a published model, read at run time: a CSV file with a
// header row, cells quoted when they hold commas (a doubled quote inside a
// quoted cell is one quote).  Cells by column name; numbers printed with
// %.17g read back exactly, an empty cell or "nan" is not a number.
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

class ReferenceTable {
 public:
  struct Row {
    const ReferenceTable* table;
    std::vector<std::string> cells;

    const std::string& text(const std::string& column) const { return cells.at(table->column(column)); }
    double number(const std::string& column) const {
      const std::string& t = text(column);
      if (t.empty() || t == "nan") return std::nan("");
      char* end = nullptr;
      const double v = std::strtod(t.c_str(), &end);
      if (end != t.c_str() + t.size()) throw std::runtime_error("not a number in column " + column + ": " + t);
      return v;
    }
  };

  ReferenceTable(const ReferenceTable&) = delete;
  ReferenceTable& operator=(const ReferenceTable&) = delete;

  explicit ReferenceTable(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot open " + path);
    std::string line;
    if (!std::getline(in, line)) throw std::runtime_error("empty table " + path);
    const std::vector<std::string> header = split(line);
    for (std::size_t i = 0; i < header.size(); ++i) columns_[header[i]] = i;
    while (std::getline(in, line)) {
      if (line.empty()) continue;
      Row row{this, split(line)};
      if (row.cells.size() != header.size())
        throw std::runtime_error(path + ": a row with " + std::to_string(row.cells.size()) + " cells, header has " +
                                 std::to_string(header.size()));
      rows_.push_back(std::move(row));
    }
  }

  const std::vector<Row>& rows() const { return rows_; }
  std::size_t column(const std::string& name) const {
    const auto it = columns_.find(name);
    if (it == columns_.end()) throw std::runtime_error("no column " + name);
    return it->second;
  }

  // One CSV line into its cells.
  static std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> cells;
    std::string cell;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      if (quoted) {
        if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
          cell += '"';
          ++i;
        } else if (c == '"') {
          quoted = false;
        } else {
          cell += c;
        }
      } else if (c == '"') {
        quoted = true;
      } else if (c == ',') {
        cells.push_back(std::move(cell));
        cell.clear();
      } else if (c != '\r') {
        cell += c;
      }
    }
    cells.push_back(std::move(cell));
    return cells;
  }

 private:
  std::map<std::string, std::size_t> columns_;
  std::vector<Row> rows_;
};

}  // namespace kemtrav::test
