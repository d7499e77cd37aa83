// The output quantities, in one table: for each its name, unit and meaning,
// the library's result field it is formed from, and, for those the batch
// program writes, its field of the fixed-width row (position, width,
// decimals).
//
// The batch program's row writer, its findings on a row, the Python
// package's columns (through the bindings), the browser page's and the
// documentation's table of the row are all read from kOutputColumns.  A new
// output quantity is one entry here plus its computation.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace kemtrav {

// A field of the batch program's row: Fw.d, one blank between two fields.
struct RowField {
  int position = 0;  // 1 for the first field of the row; 0: not in the row
  int width = 0;
  int decimals = 0;
  std::string_view label;  // how the run's findings name the field ("pressure, MPa")
};

struct OutputColumn {
  std::string_view name;  // the unit in the name: P_MPa, CO2_melt_ppm, rho_melt_kgm3
  // MPa, bar, C (degrees C), K, wt%, ppm, mol%, vol%, fraction, kg/m3,
  // "log10 Pa s", "text", or "" for a number without unit.
  std::string_view unit;
  // The library's result field (SI units and fractions: Pa, K, weight and
  // mole fractions, kg/m3, Pa s) the column is formed from by its unit alone,
  // "fluid." and "properties." for those of a result's fluid and properties;
  // empty for a column the tables form themselves.
  std::string_view field;
  std::string_view meaning;
  // What the column shows, the same for columns of one quantity in different
  // units (P_MPa and P_bar: P); empty: the name.
  std::string_view quantity = {};
  // A name of the batch program's own, for a quantity the tables name in
  // another unit (CO2_total_wt is CO2_total_ppm in wt %).
  bool batch_name = false;
  RowField row = {};
};

inline constexpr std::string_view kLog10PaS = "log10 Pa s";
inline constexpr std::string_view kText = "text";

// In the order the package lists them.  The fields of an entry: name, unit,
// library field, meaning, quantity, batch name, row field {position, width,
// decimals, label}.
// clang-format off
inline constexpr std::array kOutputColumns = std::to_array<OutputColumn>({
    // Conditions.
    {"P_MPa", "MPa", "pressure_Pa", "pressure (given, or the saturation pressure found)", "P", false,
     {1, 6, 1, "pressure, MPa"}},
    {"P_bar", "bar", "pressure_Pa", "pressure (given, or the saturation pressure found)", "P"},
    {"T_C", "C", "temperature_K", "temperature", "T"},
    {"T_K", "K", "temperature_K", "temperature", "T", false,
     {2, 5, 0, "temperature, K"}},
    // Contents of the melt and of melt plus fluid.
    {"H2O_wt", "wt%", "h2o_dissolved_wt_fraction", "dissolved H2O of a saturation pressure (the analysis')"},
    {"CO2_ppm", "ppm", "co2_dissolved_wt_fraction", "dissolved CO2 of a saturation pressure (the analysis')"},
    {"H2O_total_wt", "wt%", "h2o_total_wt_fraction", "H2O of melt plus fluid", {}, false,
     {3, 7, 4, "total H2O, wt%"}},
    {"CO2_total_ppm", "ppm", "co2_total_wt_fraction", "CO2 of melt plus fluid", "CO2_total"},
    {"H2O_melt_wt", "wt%", "h2o_dissolved_wt_fraction", "H2O dissolved in the melt", {}, false,
     {5, 5, 2, "dissolved H2O, wt%"}},
    {"CO2_melt_ppm", "ppm", "co2_dissolved_wt_fraction", "CO2 dissolved in the melt", {}, false,
     {6, 7, 0, "dissolved CO2, ppm"}},
    // The fluid.
    {"XH2O_fluid", "fraction", "fluid.h2o_mole_fraction",
     "H2O mole fraction of the fluid (of a saturation pressure: its incipient fluid; NaN for a state without fluid)"},
    {"XCO2_fluid", "fraction", "fluid.co2_mole_fraction",
     "CO2 mole fraction of the fluid (of a saturation pressure: its incipient fluid; NaN for a state without fluid)",
     "XCO2_fluid"},
    {"fluid_wt_frac", "fraction", "properties.fluid_weight_fraction", "fluid weight fraction of melt plus fluid",
     "fluid_wt"},
    {"gas_vol_frac", "fraction", "properties.fluid_volume_fraction", "fluid volume fraction of melt plus fluid",
     "fluid_vol"},
    // Properties.
    {"rho_melt_kgm3", "kg/m3", "properties.melt_density_kg_m3", "density of the melt", {}, false,
     {11, 7, 2, "melt density, kg/m3"}},
    {"rho_fluid_kgm3", "kg/m3", "properties.fluid_density_kg_m3",
     "density of the fluid (of a melt without fluid holding one volatile: the pure fluid that would form; NaN "
     "without a fluid composition)", {}, false,
     {12, 7, 2, "fluid density, kg/m3"}},
    {"rho_mix_kgm3", "kg/m3", "properties.mixture_density_kg_m3", "density of melt plus fluid", {}, false,
     {13, 7, 2, "magma density, kg/m3"}},
    {"log10_visc_melt_Pas", kLog10PaS, "properties.melt_viscosity_Pa_s", "viscosity of the melt"},
    {"log10_visc_magma_Pas", kLog10PaS, "properties.magma_viscosity_Pa_s", "viscosity of melt plus fluid", {}, false,
     {15, 12, 3, "log10 magma viscosity, Pa s"}},
    // The checks of dissolved contents at a fluid.
    {"P_check_MPa", "MPa", "check_pressure_Pa", "saturation pressure of the dissolved contents found", "P_check"},
    {"P_check_bar", "bar", "check_pressure_Pa", "saturation pressure of the dissolved contents found", "P_check"},
    {"XH2O_fluid_check", "fraction", "check_fluid_h2o_mole_fraction", "fluid H2O at that saturation pressure"},
    // Monte Carlo: the saturation pressure without errors; the percentiles are P_MPa_p{q}.
    {"P_MPa_nominal", "MPa", "pressure_Pa", "saturation pressure without errors", "P_nominal"},
    {"P_bar_nominal", "bar", "pressure_Pa", "saturation pressure without errors", "P_nominal"},
    {"ok_fraction", "fraction", {}, "fraction of the draws whose status is ok"},
    // Validation against the experiments.
    {"P_model_MPa", "MPa", "pressure_Pa", "the model's saturation pressure of an experiment"},
    {"ln_ratio", "", {}, "ln(P_model_MPa / P_MPa) of an experiment"},
    // Formed by the tables; the outcome of each row.
    {"coverage_distance", "", {}, "distance from the published experiments (kemtrav.coverage)"},
    {"status", kText, "status", "the library's status name, or a published model's outcome"},
    {"messages", kText, "messages", "the model's message lines (why, for an outcome that is not ok)"},
    {"warnings", kText, {}, "findings about the inputs and results, joined with '; ' (kemtrav.checks)"},
    // The long tables of paths and curves, and the tables of several models stacked.
    {"row", "", {}, "the index of the analysis in the table given"},
    {"step", "", {}, "the step of a path, from 0"},
    {"point", "", {}, "the point of a curve, from 0"},
    {"model", kText, {}, "the model of the rows (paths and curves of several models)"},
    {"calibrated", "", {}, "whether an experiment lies inside the model's calibration ranges (validation)"},
    // The batch program's own names, in its units.
    {"CO2_total_wt", "wt%", "co2_total_wt_fraction", "CO2 of melt plus fluid", "CO2_total", true,
     {4, 7, 4, "total CO2, wt%"}},
    {"CO2_fluid_wt", "wt%", "fluid.co2_weight_fraction", "CO2 weight fraction of the fluid", {}, true,
     {7, 6, 2, "fluid CO2, wt%"}},
    {"CO2_fluid_mol", "mol%", "fluid.co2_mole_fraction", "CO2 mole fraction of the fluid", "XCO2_fluid", true,
     {8, 6, 2, "fluid CO2, mol%"}},
    {"gas_wt", "wt%", "properties.fluid_weight_fraction", "fluid weight fraction", "fluid_wt", true,
     {9, 5, 2, "fluid, wt%"}},
    {"gas_vol", "vol%", "properties.fluid_volume_fraction", "fluid volume fraction", "fluid_vol", true,
     {10, 5, 2, "fluid, vol%"}},
    {"log10_visc_crystals_Pas", kLog10PaS, {},
     "viscosity of melt plus crystals (the batch program's; its melts have no crystals: the melt's)", {}, true,
     {14, 12, 3, "log10 viscosity of melt and crystals, Pa s"}},
});
// clang-format on

// Every name once.
consteval bool names_unique() {
  for (std::size_t i = 0; i < kOutputColumns.size(); ++i) {
    for (std::size_t j = i + 1; j < kOutputColumns.size(); ++j) {
      if (kOutputColumns[i].name == kOutputColumns[j].name) return false;
    }
  }
  return true;
}
static_assert(names_unique(), "two output columns of one name");

// ---------------------------------------------------------------------------
// The batch program's row, from the entries with a row field.

// The number of fields of the row.
consteval std::size_t row_field_count() {
  std::size_t n = 0;
  for (const OutputColumn& c : kOutputColumns) n += c.row.position > 0 ? 1 : 0;
  return n;
}
inline constexpr std::size_t kRowFieldCount = row_field_count();

// The entries of the row's fields, in row order.
consteval std::array<const OutputColumn*, kRowFieldCount> row_columns() {
  std::array<const OutputColumn*, kRowFieldCount> fields{};
  for (const OutputColumn& c : kOutputColumns) {
    if (c.row.position <= 0) continue;
    const auto k = static_cast<std::size_t>(c.row.position - 1);
    // Two entries for one position, or a position beyond the count (a gap),
    // do not compile.
    if (k >= kRowFieldCount || fields[k] != nullptr) throw "row positions must be 1, 2, ... without gaps";
    if (c.row.width <= 0 || c.row.decimals < 0 || c.row.decimals >= c.row.width) throw "bad row field format";
    fields[k] = &c;
  }
  return fields;
}
inline constexpr std::array<const OutputColumn*, kRowFieldCount> kRowColumns = row_columns();

// The characters of a row before its line end: the widths and a blank
// between every two fields.
consteval std::size_t row_width() {
  std::size_t width = kRowFieldCount - 1;
  for (const OutputColumn* c : kRowColumns) width += static_cast<std::size_t>(c->row.width);
  return width;
}
inline constexpr std::size_t kRowWidth = row_width();

// The index (0-based) of a column's field in the row; does not compile for a
// name without a row field.
consteval std::size_t row_index(std::string_view name) {
  for (std::size_t k = 0; k < kRowFieldCount; ++k) {
    if (kRowColumns[k]->name == name) return k;
  }
  throw "no row field of that name";
}

// The entry of a name; does not compile for a name not in the table.
consteval const OutputColumn& output_column(std::string_view name) {
  for (const OutputColumn& c : kOutputColumns) {
    if (c.name == name) return c;
  }
  throw "no output column of that name";
}

}  // namespace kemtrav
