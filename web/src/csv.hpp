// Tables of analyses read from CSV text as the Python package reads them
// (fields separated by commas, semicolons with decimal points or commas, or
// tabs; a column of numbers is read to the last bit as written), and result
// tables written as its CSV files.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kemtrav::web {

// A table the calculations cannot take; the text names the line and the
// column, and the command line's flags where it names an option.
class TableError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Column {
  enum class Kind { integer, number, text };
  std::string name;
  Kind kind = Kind::text;
  std::vector<std::string> cells;  // as read (text columns)
  std::vector<double> numbers;     // integer and number columns; NaN for an empty cell
  std::vector<bool> empty;         // no value (an empty cell, NA, NaN)
};

// Where the rows of a table come from, for the messages that name them.
struct Source {
  std::string name;                  // the file's name
  std::optional<std::string> sheet;  // the sheet of a workbook
  std::vector<std::string> sheets;   // every sheet of the workbook
  std::vector<int> skipped;          // lines left out (no cell), 1-based, ascending
};

struct Table {
  Source source;
  std::size_t rows = 0;
  std::vector<Column> columns;
};

// `text`: the whole file.  Throws TableError for a file that is no table.
Table read_csv(const std::string& text, const std::string& name);

// The cells of a sheet of a workbook (rows of text, the first the header; a
// number as the workbook writes it), read as read_csv reads a file's fields;
// rows without any cell are left out, the others keep their row numbers.
Table read_cells(const std::vector<std::vector<std::string>>& rows, Source source);

// A number as a CSV cell may write it (decimal point or comma), or nothing.
std::optional<double> parse_number(const std::string& cell, char decimal = '.');

// One column of a result table.
struct OutColumn {
  std::string name;
  const Column* input = nullptr;   // a column of the table given, written as read
  std::vector<std::size_t> rows;   // of a long table: the table's row each row repeats (empty: the same row)
  std::vector<double> numbers;     // or numbers (NaN: an empty cell)
  std::vector<std::string> texts;  // or texts
  bool is_text = false;
  bool as_written = false;  // an input column the calculations do not read: its cells as written
};

std::string write_csv(const std::vector<OutColumn>& columns, std::size_t rows);

}  // namespace kemtrav::web
