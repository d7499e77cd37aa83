// The saturation pressure, the saturation state or the dissolved contents at
// a fluid of every analysis of a table, as the Python package's `satp`,
// `state` and `fluid` commands make their result tables: the columns
// recognised by their names, aliases and units, the same checks and error
// texts, the library's results beside the inputs, and the warnings of each
// row.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "coverage.hpp"
#include "csv.hpp"

namespace kemtrav::web {

// The calculations of a table: the commands satp, state and fluid.
enum class Calculation { saturation_pressure, saturation_state, dissolved_at_fluid, decompression_path, isobars };

struct Options {
  Calculation calculation = Calculation::saturation_pressure;
  std::optional<double> P_MPa, P_bar;  // the pressure of every analysis, else the column P_MPa, P_bar or P_Pa
  std::optional<double> xh2o;          // the fluid of every analysis, else the column XH2O_fluid
  // A decompression path: its start (else each analysis' saturation pressure) and the fraction of the
  // fluid removed at each step.
  std::optional<double> P_start_MPa, P_start_bar;
  double open_fraction = 0.0;
  // Isobars: their pressures, in the output's unit, and the fluids of each (from pure H2O to pure CO2).
  std::vector<double> isobar_pressures;
  int isobar_points = 21;
  std::optional<double> T_C, T_K;  // the temperature of every analysis, else the column T_C or T_K
  std::optional<double> fe3_over_fe_total;
  std::vector<std::string> ignore;  // columns left out
  bool bar = false;                 // pressures written in bar (else MPa)
  bool kelvin = false;              // temperatures written in K (else degrees C)
  std::string model;                // a model's name, "all", or "" for the library's own
};

class TableCalculation {
 public:
  // Checks the table and makes every melt; throws TableError.
  TableCalculation(Table table, const Options& options, const Coverage& coverage);
  ~TableCalculation();
  std::size_t rows() const;
  // The calculations of rows start .. stop - 1, of every model chosen.
  void calculate(std::size_t start, std::size_t stop);
  // The result table (every row calculated) as CSV; a path's, a row per step.
  std::string csv() const;
  // The rows of the result table.
  std::size_t result_rows() const;
  // Its columns.
  std::vector<OutColumn> columns() const;
  // One line per kind of warning of the result table ("3 of 8 rows: ..."),
  // as the command line writes them after the table; the rows' own
  // warnings are in the column warnings.
  std::vector<std::string> summary() const;

  struct Part;

 private:
  // The columns, and the summary's lines where `summary` is not null.
  std::vector<OutColumn> build(std::vector<std::string>* summary) const;
  std::vector<OutColumn> path_columns(std::vector<std::string>* summary) const;
  std::vector<OutColumn> model_path_columns(std::vector<std::string>* summary) const;
  std::vector<OutColumn> curve_columns(std::vector<std::string>* summary) const;

  Table table_;
  Options options_;
  const Coverage& coverage_;
  std::vector<std::unique_ptr<Part>> parts_;
};

// Every model name, the library's own first.
std::vector<std::string> model_names();

}  // namespace kemtrav::web
