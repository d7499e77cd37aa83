// A reference table of a published model: a CSV file with a header row,
// cells quoted where they hold commas, numbers written with %.17g ("nan" or
// an empty cell for no value).  Read at run time from the source tree.
#pragma once

#include <cstdlib>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "kemtrav/models/solubility_model.hpp"

namespace kemtrav::test {

class ReferenceTable {
 public:
  // Reads the whole file; throws std::runtime_error when it cannot be read
  // or a row has another number of cells than the header.
  explicit ReferenceTable(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<std::vector<std::string>> records = parse(text.str());
    if (records.empty()) throw std::runtime_error(path + " has no header");
    header_ = std::move(records.front());
    for (std::size_t i = 0; i < header_.size(); ++i) columns_[header_[i]] = i;
    for (std::size_t r = 1; r < records.size(); ++r) {
      if (records[r].size() != header_.size())
        throw std::runtime_error(path + ": row " + std::to_string(r) + " has " + std::to_string(records[r].size()) +
                                 " cells, the header " + std::to_string(header_.size()));
      rows_.push_back(std::move(records[r]));
    }
  }

  std::size_t size() const { return rows_.size(); }

  // One row, its cells by column name.
  struct Row {
    const ReferenceTable* table;
    std::size_t r;
    const std::string& text(const std::string& column) const { return table->text(r, column); }
    double number(const std::string& column) const { return table->number(r, column); }
    bool has_number(const std::string& column) const { return !std::isnan(number(column)); }
  };
  std::vector<Row> rows() const {
    std::vector<Row> out;
    for (std::size_t r = 0; r < rows_.size(); ++r) out.push_back({this, r});
    return out;
  }
  bool has_column(const std::string& name) const { return columns_.count(name) != 0; }

  // The cell of row r in the named column; throws for an unknown column.
  const std::string& text(std::size_t r, const std::string& column) const { return rows_.at(r).at(index(column)); }

  // The cell as a number: NaN for "nan" or an empty cell; throws when the
  // cell is not a number.
  double number(std::size_t r, const std::string& column) const {
    const std::string& cell = text(r, column);
    if (cell.empty() || cell == "nan" || cell == "NaN") return std::numeric_limits<double>::quiet_NaN();
    char* end = nullptr;
    const double v = std::strtod(cell.c_str(), &end);
    if (end != cell.c_str() + cell.size()) throw std::runtime_error("not a number in " + column + ": " + cell);
    return v;
  }

 private:
  std::size_t index(const std::string& column) const {
    const auto it = columns_.find(column);
    if (it == columns_.end()) throw std::runtime_error("no column " + column);
    return it->second;
  }

  // Records of comma-separated cells; a cell in double quotes may hold commas,
  // line breaks and doubled quotes.  Blank lines are skipped.
  static std::vector<std::vector<std::string>> parse(const std::string& s) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string cell;
    bool quoted = false, any = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
      const char ch = s[i];
      if (quoted) {
        if (ch == '"' && i + 1 < s.size() && s[i + 1] == '"') {
          cell += '"';
          ++i;
        } else if (ch == '"') {
          quoted = false;
        } else {
          cell += ch;
        }
      } else if (ch == '"') {
        quoted = true;
        any = true;
      } else if (ch == ',') {
        record.push_back(std::move(cell));
        cell.clear();
        any = true;
      } else if (ch == '\n' || ch == '\r') {
        if (ch == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
        if (any || !cell.empty()) {
          record.push_back(std::move(cell));
          records.push_back(std::move(record));
        }
        record.clear();
        cell.clear();
        any = false;
      } else {
        cell += ch;
        any = true;
      }
    }
    if (any || !cell.empty()) {
      record.push_back(std::move(cell));
      records.push_back(std::move(record));
    }
    return records;
  }

  std::vector<std::string> header_;
  std::map<std::string, std::size_t> columns_;
  std::vector<std::vector<std::string>> rows_;
};

using ReferenceRow = ReferenceTable::Row;

// The melt of row r of a reference table: its oxides (wt %) and the H2O (wt %)
// and CO2 (ppm, carried as wt %) it holds.
inline kemtrav::models::MeltComposition melt_composition(const ReferenceTable& t, std::size_t r) {
  kemtrav::models::MeltComposition m;
  m.SiO2 = t.number(r, "SiO2");
  m.TiO2 = t.number(r, "TiO2");
  m.Al2O3 = t.number(r, "Al2O3");
  m.Fe2O3 = t.number(r, "Fe2O3");
  m.FeO = t.number(r, "FeO");
  m.MnO = t.number(r, "MnO");
  m.MgO = t.number(r, "MgO");
  m.CaO = t.number(r, "CaO");
  m.Na2O = t.number(r, "Na2O");
  m.K2O = t.number(r, "K2O");
  m.P2O5 = t.number(r, "P2O5");
  m.H2O = t.number(r, "H2O_wt");
  m.CO2 = t.number(r, "CO2_ppm") / 1e4;
  return m;
}
inline kemtrav::models::MeltComposition melt_composition(const ReferenceRow& row) {
  return melt_composition(*row.table, row.r);
}

}  // namespace kemtrav::test
