#include "csv.hpp"

#include <cerrno>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <regex>
#include <string_view>
#include <set>

#include "text.hpp"

namespace kemtrav::web {
namespace {

// The cells that stand for no value, as the reader of the Python package takes them.
const std::set<std::string> kNoValue = {"",     "#N/A",   "#N/A N/A", "#NA",  "-1.#IND", "-1.#QNAN", "-NaN",
                                        "-nan", "1.#IND", "1.#QNAN",  "<NA>", "N/A",     "NA",       "NULL",
                                        "NaN",  "None",   "n/a",      "nan",  "null"};

// Lines as str.splitlines() cuts them (\n, \r\n, \r).
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n' || c == '\r') {
      lines.push_back(line);
      line.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

struct Format {
  char separator = ',';
  char decimal = '.';
};

// The separator and decimal mark from the first lines: commas, or semicolons
// (with decimal commas when the numbers have them), or tabs.
Format format_of(const std::vector<std::string>& all) {
  std::vector<std::string> lines;
  for (const std::string& l : all) {
    if (!stripped(l).empty()) lines.push_back(l);
    if (lines.size() == 20) break;
  }
  Format f;
  if (lines.empty()) return f;
  const std::string& header = lines[0];
  const char order[] = {',', ';', '\t'};
  char best = ',';
  long most = -1;
  for (const char sep : order) {
    const long n = static_cast<long>(std::count(header.begin(), header.end(), sep));
    if (n > most) {
      most = n;
      best = sep;
    }
  }
  if (most == 0 || best == ',') return f;
  f.separator = best;
  if (best == ';') {
    static const std::regex comma(R"((^|;)\s*[-+]?\d+,\d+\s*(;|$))");
    for (std::size_t i = 1; i < lines.size(); ++i) {
      if (std::regex_search(lines[i], comma)) {
        f.decimal = ',';
        break;
      }
    }
  }
  return f;
}

struct Record {
  std::vector<std::string> fields;
  int line = 0;  // 1-based, of its first line
};

// The fields of the records, from the lines not left out; a quoted field may
// hold separators, doubled quotes and line ends.
std::vector<Record> records_of(const std::vector<std::string>& lines, const std::set<int>& skip, char sep) {
  std::vector<Record> out;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (skip.count(static_cast<int>(k))) continue;
    Record r;
    r.line = static_cast<int>(k) + 1;
    std::string text = lines[k];
    std::string field;
    std::size_t i = 0;
    bool at_start = true, in_quotes = false;
    for (;;) {
      if (i >= text.size()) {
        if (in_quotes && k + 1 < lines.size()) {
          field += '\n';
          text = lines[++k];
          i = 0;
          continue;
        }
        r.fields.push_back(field);
        break;
      }
      const char c = text[i++];
      if (in_quotes) {
        if (c == '"') {
          if (i < text.size() && text[i] == '"') {
            field += '"';
            ++i;
          } else {
            in_quotes = false;
          }
        } else {
          field += c;
        }
      } else if (c == sep) {
        r.fields.push_back(field);
        field.clear();
        at_start = true;
        continue;
      } else if (at_start && c == ' ') {
        continue;  // spaces after a separator are left out
      } else if (at_start && c == '"') {
        in_quotes = true;
      } else {
        field += c;
      }
      at_start = false;
    }
    out.push_back(std::move(r));
  }
  return out;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether a cell is written as a whole number: blanks, a sign, digits, blanks.
bool integer_text(const std::string& cell) {
  std::size_t i = 0, n = cell.size();
  while (i < n && is_space(cell[i])) ++i;
  if (i < n && (cell[i] == '-' || cell[i] == '+')) ++i;
  const std::size_t digits = i;
  while (i < n && is_digit(cell[i])) ++i;
  if (i == digits) return false;
  while (i < n && is_space(cell[i])) ++i;
  return i == n;
}

// Whether text is a decimal number: blanks, a sign, digits with a point,
// an exponent, blanks; or inf, infinity, nan in any case.
bool number_text(const std::string& text) {
  std::size_t i = 0, n = text.size();
  while (i < n && is_space(text[i])) ++i;
  while (n > i && is_space(text[n - 1])) --n;
  if (i < n && (text[i] == '-' || text[i] == '+')) ++i;
  const std::string word = lower(text.substr(i, n - i));
  if (word == "inf" || word == "infinity" || word == "nan") return true;
  std::size_t digits = 0;
  while (i < n && is_digit(text[i])) ++i, ++digits;
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && is_digit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < n && (text[i] == '-' || text[i] == '+')) ++i;
    std::size_t exponent = 0;
    while (i < n && is_digit(text[i])) ++i, ++exponent;
    if (exponent == 0) return false;
  }
  return i == n;
}

std::string header_names_unique(std::vector<std::string>& names) {
  std::set<std::string> seen;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i].empty()) names[i] = "Unnamed: " + std::to_string(i);
    std::string name = names[i];
    for (int k = 1; seen.count(name); ++k) name = names[i] + "." + std::to_string(k);
    names[i] = name;
    seen.insert(name);
  }
  return {};
}

// A column from its cells: integers when every cell is one, numbers when
// every cell with a value is one, else text.
Column column_of(std::string name, std::vector<std::string> cells, std::vector<bool> given, char decimal) {
  Column c;
  c.name = std::move(name);
  const std::size_t n = cells.size();
  c.empty.assign(n, false);
  bool all_integers = true, all_numbers = true;
  std::vector<double> numbers(n, std::nan(""));
  for (std::size_t i = 0; i < n; ++i) {
    if (!given[i] || kNoValue.count(cells[i])) {
      c.empty[i] = true;
      all_integers = false;
      continue;
    }
    if (!integer_text(cells[i])) all_integers = false;
    const auto x = parse_number(cells[i], decimal);
    if (!x) {
      all_numbers = false;
    } else {
      numbers[i] = *x;
    }
  }
  if (all_numbers) {
    c.kind = all_integers ? Column::Kind::integer : Column::Kind::number;
    c.numbers = std::move(numbers);
  } else {
    c.kind = Column::Kind::text;
  }
  c.cells = std::move(cells);
  return c;
}

Table table_of(const std::vector<Record>& records, char decimal, Source source) {
  Table t;
  t.source = std::move(source);
  if (records.empty()) throw TableError("No columns to parse from file");
  std::vector<std::string> names = records[0].fields;
  header_names_unique(names);
  const std::size_t width = names.size();
  t.rows = records.size() - 1;
  std::vector<std::vector<std::string>> cells(width, std::vector<std::string>(t.rows));
  std::vector<std::vector<bool>> given(width, std::vector<bool>(t.rows, false));
  for (std::size_t r = 1; r < records.size(); ++r) {
    const auto& f = records[r].fields;
    if (f.size() > width) {
      throw TableError(safe(t.source.name) + " line " + std::to_string(records[r].line) + ": " +
                       std::to_string(f.size()) + " fields where the header has " + std::to_string(width) +
                       " (a decimal comma in a comma-separated file? separate the fields by ';' there)");
    }
    for (std::size_t k = 0; k < f.size(); ++k) {
      cells[k][r - 1] = f[k];
      given[k][r - 1] = true;
    }
  }
  for (std::size_t k = 0; k < width; ++k) t.columns.push_back(column_of(names[k], cells[k], given[k], decimal));
  return t;
}

}  // namespace

std::optional<double> parse_number(const std::string& cell, char decimal) {
  std::string text = cell;
  if (decimal != '.') {
    if (text.find('.') != std::string::npos) return std::nullopt;
    for (char& c : text) {
      if (c == decimal) c = '.';
    }
  }
  if (!number_text(text)) return std::nullopt;
  return std::strtod(text.c_str(), nullptr);
}

Table read_csv(const std::string& whole, const std::string& name) {
  std::string text = whole;
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  const std::vector<std::string> lines = lines_of(text);
  std::vector<std::string> head_lines = lines_of(text.substr(0, 65536));
  const Format f = format_of(head_lines);
  // Lines without any cell (blank, or only separators: the trailing ',,,,'
  // rows of spreadsheets) are left out.
  Source source;
  source.name = name;
  std::set<int> skip;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    std::string rest;
    for (const char c : lines[k]) {
      if (c != f.separator && c != '"') rest += c;
    }
    if (stripped(rest).empty()) {
      skip.insert(static_cast<int>(k));
      source.skipped.push_back(static_cast<int>(k) + 1);
    }
  }
  return table_of(records_of(lines, skip, f.separator), f.decimal, std::move(source));
}

Table read_cells(const std::vector<std::vector<std::string>>& rows, Source source) {
  // The header as wide as the widest row (its missing names are "Unnamed: k");
  // rows without any cell are left out, the sheet's row numbers kept.
  std::size_t width = 0;
  for (const auto& r : rows) width = std::max(width, r.size());
  std::vector<Record> records;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    bool any = r == 0;
    for (const std::string& c : rows[r]) any = any || !c.empty();
    if (!any) {
      source.skipped.push_back(static_cast<int>(r) + 1);
      continue;
    }
    records.push_back({rows[r], static_cast<int>(r) + 1});
  }
  if (!records.empty()) records[0].fields.resize(width);
  return table_of(records, '.', std::move(source));
}

namespace {

// Whether a spreadsheet would read a text cell as a formula: it begins with
// = + - @ (or, hiding one behind blank space, a tab or carriage return) and
// is not a number (-1.5, +3e2, -inf).
bool formula_like(const std::string& s) {
  if (s.empty() || std::string_view("=+-@\t\r").find(s[0]) == std::string_view::npos) return false;
  static const std::regex number(R"([+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?|[+-]?(inf|infinity|nan))", std::regex::icase);
  const std::size_t first = s.find_first_not_of(" \t\n\r\f\v");
  const std::size_t last = s.find_last_not_of(" \t\n\r\f\v");
  const std::string trimmed = first == std::string::npos ? "" : s.substr(first, last - first + 1);
  return !std::regex_match(trimmed, number);
}

// A text cell as written: a cell a spreadsheet would read as a formula after
// a single quote, so that it stays text; quoted where it holds a separator,
// a quote or a line end.
std::string cell_text(const std::string& given) {
  const std::string s = formula_like(given) ? "'" + given : given;
  if (s.find_first_of(",\"\n\r") == std::string::npos) return s;
  std::string out = "\"";
  for (const char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string integer_of(double x) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.0f", x);
  return buf;
}

}  // namespace

std::string write_csv(const std::vector<OutColumn>& columns, std::size_t rows) {
  std::string out;
  for (std::size_t k = 0; k < columns.size(); ++k) {
    out += (k ? "," : "") + cell_text(columns[k].name);
  }
  out += '\n';
  for (std::size_t i = 0; i < rows; ++i) {
    std::string line;
    for (std::size_t k = 0; k < columns.size(); ++k) {
      const OutColumn& c = columns[k];
      std::string cell;
      if (c.input != nullptr) {
        const Column& in = *c.input;
        const std::size_t r = c.rows.empty() ? i : c.rows[i];
        if (in.empty[r]) {
          cell = "";
        } else if (c.as_written) {
          cell = cell_text(in.cells[r]);
        } else if (in.kind == Column::Kind::integer) {
          cell = integer_of(in.numbers[r]);
        } else if (in.kind == Column::Kind::number) {
          cell = shortest(in.numbers[r]);
        } else {
          cell = cell_text(in.cells[r]);
        }
      } else if (c.is_text) {
        cell = cell_text(c.texts[i]);
      } else {
        cell = std::isnan(c.numbers[i]) ? "" : shortest(c.numbers[i]);
      }
      line += (k ? "," : "") + cell;
    }
    if (columns.size() == 1 && line.empty()) line = "\"\"";
    out += line + '\n';
  }
  return out;
}

}  // namespace kemtrav::web
