#include "table.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <regex>
#include <set>

#include "kemtrav/engine/path.hpp"
#include "kemtrav/kemtrav.hpp"
#include "text.hpp"

namespace kemtrav::web {
namespace {

const std::vector<std::string> kOxides = {"SiO2", "TiO2", "Al2O3", "Fe2O3", "FeO", "MnO", "MgO", "CaO", "Na2O", "K2O"};
// The oxides the published models take beyond the library's own.
const std::vector<std::string> kExtraOxides = {"P2O5"};
const char* const kTotalIronNames[] = {"feot", "feo*", "feo_t", "feotot", "feo_tot"};
// As lower case; the Greek capital sigma also as written, which the lower case here leaves.
const char* const kRatioNames[] = {"fe3+/fet",  "fe3/fet",           "fe3_fet",     "fe3+/fe_t",     "fe3/fe",
                                   "fe3+/fe",   "fe3_over_fe_total", "fe3+/sumfe",  "fe3/sumfe",     "fe3+/σfe",
                                   "fe3/σfe",   "fe3+/Σfe",          "fe3/Σfe",     "fe3+/∑fe",      "fe3+/fetot",
                                   "fe3/fetot", "fe3+/fetotal",      "fe3+/fe_tot", "fe3+/fe total", "fe3+/fe_total"};
const char* const kH2ONames[] = {"h2o", "h2o_wt", "h2o_wt%", "h2o (wt%)"};
const char* const kCO2Names[] = {"co2", "co2_ppm", "co2 (ppm)"};
const char* const kSampleColumns[] = {"sample", "sample name", "sample_name", "sample id", "sample_id", "name",
                                      "id",     "label",       "inclusion",   "analysis",  "spot"};
constexpr double kZeroCelsius_K = 273.15;
constexpr double kPpmPerWtPercent = 1e6 / 100.0;

// The package's thresholds of its warnings (see the Python package's checks).
constexpr double kLeastCO2_ppm = 5.0, kMostCO2_ppm = 30000.0;
constexpr double kLeastH2O_wt = 0.1, kMostH2O_wt = 15.0;
constexpr double kLeastTotal_wt = 90.0, kMostTotal_wt = 102.0;
constexpr double kMaxTemperature_K = 1673.15;  // 1400 degrees C: a temperature in K typed as degrees C lies above
// A temperature this far (K) outside those of the experiments on melts of its composition class.
constexpr double kClassMargin_K = 100.0;

// Header names with the canonical name each gives.
using Known = std::vector<std::pair<std::string, std::string>>;

Known known_names(bool extra) {
  Known k;
  auto add = [&](const std::string& lower_name, const std::string& canonical) {
    for (auto& [n, c] : k) {
      if (n == lower_name) {
        c = canonical;
        return;
      }
    }
    k.emplace_back(lower_name, canonical);
  };
  for (const auto& ox : kOxides) add(lower(ox), ox);
  for (const char* n : kTotalIronNames) add(n, "FeOT");
  for (const char* n : kRatioNames) add(n, "Fe3_FeT");
  for (const char* n : kH2ONames) add(n, "H2O");
  for (const char* n : kCO2Names) add(n, "CO2");
  if (extra) {
    for (const auto& ox : kExtraOxides) add(lower(ox), ox);
  }
  return k;
}

const std::string* find_known(const Known& known, const std::string& name) {
  for (const auto& [n, c] : known) {
    if (n == name) return &c;
  }
  return nullptr;
}

// The similarity of two texts: twice the characters of their matching
// blocks over their lengths (the longest common block first, then the same
// on either side of it).
std::size_t matching_characters(const std::string& a, std::size_t alo, std::size_t ahi, const std::string& b,
                                std::size_t blo, std::size_t bhi) {
  if (alo >= ahi || blo >= bhi) return 0;
  std::size_t besti = alo, bestj = blo, bestsize = 0;
  std::map<std::size_t, std::size_t> j2len;
  for (std::size_t i = alo; i < ahi; ++i) {
    std::map<std::size_t, std::size_t> next;
    for (std::size_t j = blo; j < bhi; ++j) {
      if (b[j] != a[i]) continue;
      const auto prev = j > 0 ? j2len.find(j - 1) : j2len.end();
      const std::size_t k = (prev == j2len.end() ? 0 : prev->second) + 1;
      next[j] = k;
      if (k > bestsize) {
        besti = i + 1 - k;
        bestj = j + 1 - k;
        bestsize = k;
      }
    }
    j2len = std::move(next);
  }
  if (bestsize == 0) return 0;
  return bestsize + matching_characters(a, alo, besti, b, blo, bestj) +
         matching_characters(a, besti + bestsize, ahi, b, bestj + bestsize, bhi);
}

double similarity(const std::string& a, const std::string& b) {
  const std::size_t total = a.size() + b.size();
  if (total == 0) return 1.0;
  return 2.0 * static_cast<double>(matching_characters(a, 0, a.size(), b, 0, b.size())) / static_cast<double>(total);
}

// The known name closest to `word`, if one is close enough (0.75).
std::optional<std::string> close_match(const std::string& word, const Known& known) {
  std::optional<std::pair<double, std::string>> best;
  for (const auto& [name, canonical] : known) {
    const double r = similarity(name, word);
    if (r >= 0.75 && (!best || r > best->first || (r == best->first && name > best->second))) best = {{r, name}};
  }
  if (!best) return std::nullopt;
  return best->second;
}

const std::set<std::string>& elements() {
  static const std::set<std::string> e = [] {
    std::set<std::string> s;
    const std::string all =
        "li be b na mg al si p k ca sc ti v cr mn fe co ni cu zn ga ge as se rb sr y zr nb mo "
        "ru rh pd ag cd in sn sb te cs ba la ce pr nd sm eu gd tb dy ho er tm yb lu hf ta w re os ir pt au hg "
        "tl pb bi th u";
    std::size_t at = 0;
    while (at < all.size()) {
      const std::size_t end = all.find(' ', at);
      s.insert(all.substr(at, end == std::string::npos ? std::string::npos : end - at));
      if (end == std::string::npos) break;
      at = end + 1;
    }
    return s;
  }();
  return e;
}

// Whether a header is written like an oxide: element symbols with counts, and oxygen.
bool looks_like_oxide(const std::string& name) {
  static const std::regex oxide_like(R"(^(?:[a-z]{1,2}\d*)+o\d*(?:\*|t|_t|tot)?$)");
  if (!std::regex_match(name, oxide_like)) return false;
  const std::string before = name.substr(0, name.rfind('o'));
  static const std::regex symbol(R"(([a-z]{1,2})\d*)");
  bool any = false;
  for (auto it = std::sregex_iterator(before.begin(), before.end(), symbol); it != std::sregex_iterator(); ++it) {
    any = true;
    const std::string s = (*it)[1];
    bool fine = elements().count(s) > 0;
    if (!fine) {
      fine = true;
      for (const char c : s) fine = fine && elements().count(std::string(1, c)) > 0;
    }
    if (!fine) return false;
  }
  return any;
}

std::string join(const std::vector<std::string>& parts, const std::string& sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? sep : "") + parts[i];
  return out;
}

// The canonical name a header gives and the factor from its unit to the
// column's unit; a unit that cannot be read is an error naming it.
std::optional<std::pair<std::string, double>> header(const std::string& name, const Known& known) {
  const std::string low = lower(name);
  if (const std::string* c = find_known(known, low)) return std::make_pair(*c, 1.0);
  static const std::regex unit_re(
      R"(^(.+?)\s*(?:[_ ]\s*)?[(\[]?\s*(wt\.?\s*%|wt\.?|wt_?pct|ppmw?|ppm\s*wt|mol\.?\s*%|mol|mol_?frac|fraction|frac|ppb|mg/kg|g/kg|%)\s*[)\]]?$)");
  std::smatch m;
  if (!std::regex_match(low, m, unit_re)) return std::nullopt;
  const std::string* found = find_known(known, stripped(m[1].str()));
  if (found == nullptr) return std::nullopt;
  const std::string canonical = *found;
  std::string unit;
  for (const char c : m[2].str()) {
    if (!is_space(c)) unit += c;
  }
  const std::string own = canonical == "CO2" ? "ppm" : "wt";
  static const std::map<std::string, std::string> words = {
      {"wt.%", "wt%"}, {"wt%", "wt%"}, {"wt", "wt%"},   {"wt.", "wt%"},   {"wtpct", "wt%"},  {"wt_pct", "wt%"},
      {"%", "wt%"},    {"ppm", "ppm"}, {"ppmw", "ppm"}, {"ppmwt", "ppm"}, {"mg/kg", "mg/kg"}};
  const auto word = words.find(unit);
  const bool readable = word != words.end() && canonical != "Fe3_FeT";
  if (!readable) {
    const std::string wanted = canonical == "CO2" ? "ppm (or wt%)" : canonical == "H2O" ? "wt% (or ppm)" : "wt%";
    throw TableError("column " + quoted(name) + ": the unit " + quoted(m[2].str()) + " is not read; give " + canonical +
                     " in " + wanted + ", with the unit in the header, e.g. '" + canonical + " (" +
                     wanted.substr(0, wanted.find(' ')) + ")'");
  }
  if (canonical != "H2O" && canonical != "CO2" && word->second != "wt%") {
    throw TableError("column " + quoted(name) + ": oxides are read in wt%, not " + quoted(m[2].str()));
  }
  const bool in_wt = word->second == "wt%";
  double factor = 1.0;
  if (in_wt && own == "ppm") factor = kPpmPerWtPercent;
  if (!in_wt && own == "wt") factor = 1.0 / kPpmPerWtPercent;
  return std::make_pair(canonical, factor);
}

// Whether a header (lower case) names the analytical errors of a column the
// calculations read (SiO2_err, CO2_ppm_sd, H2O (1σ)): kept as it is, never
// read as that column.
bool error_column(const std::string& low, const Known& known) {
  static const std::regex suffix(
      R"(^(.+?)[\s_-]*[(\[]?\s*(?:err|error|sd|1sd|2sd|se|sigma|1sigma|2sigma|σ|1σ|2σ|±|unc|uncertainty)\s*[)\]]?$)");
  std::smatch m;
  if (!std::regex_match(low, m, suffix)) return false;
  try {
    return header(stripped(m[1].str()), known).has_value();
  } catch (const TableError&) {
    return false;  // a unit that cannot be read: no column of the calculations
  }
}

// The usual further components of an analysis that no model of the library
// has a term for (P2O5 aside, which the published models take).
const std::vector<std::string> kAccompanying = {"P2O5", "Cr2O3", "NiO", "CoO", "ZnO", "V2O3", "Li2O", "BaO",
                                                "SrO",  "SO3",   "SO2", "S",   "Cl",  "F",    "LOI"};

// The further component a header names (lower case), also with a unit ("P2O5 (wt%)", "Cl ppm"), or null.
const std::string* further_component(const std::string& low) {
  const auto named = [](const std::string& n) -> const std::string* {
    for (const std::string& c : kAccompanying) {
      if (lower(c) == n) return &c;
    }
    return nullptr;
  };
  if (const std::string* c = named(low)) return c;
  static const std::regex unit_re(
      R"(^(.+?)\s*(?:[_ ]\s*)?[(\[]?\s*(wt\.?\s*%|wt\.?|wt_?pct|ppmw?|ppm\s*wt|mol\.?\s*%|mol|mol_?frac|fraction|frac|ppb|mg/kg|g/kg|%)\s*[)\]]?$)");
  std::smatch m;
  if (!std::regex_match(low, m, unit_re)) return nullptr;
  return named(stripped(m[1].str()));
}

std::vector<std::string> names_of(const std::vector<std::string>& given) {
  std::vector<std::string> out;
  for (const std::string& item : given) {
    std::size_t at = 0;
    while (at <= item.size()) {
      const std::size_t end = std::min(item.find(',', at), item.size());
      const std::string v = stripped(item.substr(at, end - at));
      if (!v.empty()) out.push_back(v);
      at = end + 1;
    }
  }
  return out;
}

// The sample column of a table, if any.
const Column* sample_column(const Table& t) {
  for (const char* name : kSampleColumns) {
    for (const Column& c : t.columns) {
      if (lower(stripped(c.name)) == name) return &c;
    }
  }
  return nullptr;
}

std::string cell_as_text(const Column& c, std::size_t i) {
  if (c.kind == Column::Kind::integer) return fixed(c.numbers[i], 0);
  if (c.kind == Column::Kind::number) return shortest(c.numbers[i]);
  return c.cells[i];
}

}  // namespace

// A row as the user sees it: the line of the file (header on line 1) or the
// row of the sheet, with the sample's name when the table has a column of them.
std::string place(const Table& t, std::size_t row) {
  std::size_t line = row + 2;
  std::string where;
  for (const int skipped : t.source.skipped) line += static_cast<std::size_t>(skipped) <= line;
  if (!t.source.sheet) {
    where = t.source.name + " line " + std::to_string(line);
  } else {
    where = t.source.name + " sheet " + quoted(*t.source.sheet) + " row " + std::to_string(line);
  }
  if (const Column* c = sample_column(t); c != nullptr && !c->empty[row]) {
    where += " (" + c->name + " " + cell_as_text(*c, row) + ")";
  }
  return safe(where);
}

namespace {

// The cells of a column as numbers; a text or empty cell is an error.
std::vector<double> number_column(const Table& t, const Column& c) {
  std::vector<double> out(t.rows);
  for (std::size_t i = 0; i < t.rows; ++i) {
    std::optional<double> x;
    if (!c.empty[i]) x = c.kind == Column::Kind::text ? parse_number(c.cells[i]) : c.numbers[i];
    if (!x) {
      std::string what;
      if (c.empty[i] || stripped(c.cells[i]).empty()) {
        what = "an empty cell";
      } else {
        what = "text " + quoted(c.cells[i]);
        static const std::regex comma(R"(\s*[-+]?\d+,\d*\s*)");
        if (std::regex_match(c.cells[i], comma)) {
          what +=
              " (a decimal comma: write 50.5, or read the file with read_table, which takes ';' CSVs with decimal "
              "commas)";
        }
      }
      throw TableError(place(t, i) + ", column " + quoted(c.name) + ": " + what + " where a number is needed");
    }
    out[i] = *x;
  }
  return out;
}

// The columns of a table of analyses, recognised and checked.
struct Analyses {
  const Table& t;
  std::vector<std::pair<std::string, const Column*>> columns;  // canonical name -> column, in the table's order
  std::map<std::string, double> factors;
  std::map<std::string, const Column*> extra;  // p_mpa, t_c, ...: the conditions
  bool total_iron = false;
  std::vector<std::pair<std::string, std::vector<double>>> values;
  std::vector<double> given_temperature;
  std::string given_unit;

  const Column* column(const std::string& canonical) const {
    for (const auto& [n, c] : columns) {
      if (n == canonical) return c;
    }
    return nullptr;
  }
  const std::vector<double>* find(const std::string& canonical) const {
    for (const auto& [n, v] : values) {
      if (n == canonical) return &v;
    }
    return nullptr;
  }
  const std::vector<double>& value(const std::string& canonical) const { return *find(canonical); }

  bool need_volatiles = true;
  std::vector<std::string> left_out;  // the columns of further components the model has no term for

  Analyses(const Table& table, const Options& o, const std::vector<std::string>& ignore, bool extra_oxides,
           bool volatiles)
      : t(table), need_volatiles(volatiles) {
    const Known known = known_names(extra_oxides);
    std::set<std::string> ignored;
    for (const std::string& n : names_of(ignore)) ignored.insert(lower(n));
    static const std::set<std::string> conditions = {"p_mpa", "p_bar", "p_pa", "t_c", "t_k"};
    for (const Column& c : t.columns) {
      const std::string name = stripped(c.name);
      const std::string low = lower(name);
      if (ignored.count(low)) continue;
      if (conditions.count(low)) {
        extra[low] = &c;
        continue;
      }
      if (const std::string* further = further_component(low); further != nullptr) {
        if (!extra_oxides || std::find(kExtraOxides.begin(), kExtraOxides.end(), *further) == kExtraOxides.end()) {
          left_out.push_back(c.name);  // a further component the model has no term for: left out
          continue;
        }
      }
      const auto h = header(name, known);
      if (!h) {
        if (error_column(low, known)) continue;  // the errors of a column read: kept as they are
        static const std::regex iron_ratio(R"(^fe\s*(?:3\+?|iii)\s*[/_:])");
        if (std::regex_search(low, iron_ratio)) {
          throw TableError("column " + quoted(name) +
                           " is not read: the iron's oxidation is read from a column Fe3+/FeT (or Fe3+/SumFe), the "
                           "share of the iron that is ferric, 0 to 1 (from r = Fe3+/Fe2+: r / (1 + r)); leave it out "
                           "with --ignore " +
                           name);
        }
        // A zero where the letter O belongs: "Na20", "H20".
        if (low.find('0') != std::string::npos) {
          std::string with_o = low;
          std::replace(with_o.begin(), with_o.end(), '0', 'o');
          std::optional<std::pair<std::string, double>> meant;
          try {
            meant = header(with_o, known);
          } catch (const TableError&) {
          }
          if (meant) {
            const std::string what = meant->first == "H2O" || meant->first == "CO2" ? "a column" : "an oxide";
            throw TableError("column " + quoted(name) + " is not " + what + " of the model (did you mean " +
                             meant->first + "? a zero where the letter O belongs); leave it out with --ignore " + name);
          }
        }
        const auto close = close_match(low, known);
        if (looks_like_oxide(low) || close) {
          const std::string hint = close ? " (did you mean " + *find_known(known, *close) + "?)" : "";
          throw TableError("column " + quoted(name) + " is not an oxide of the model" + hint + "; the oxides are " +
                           join(kOxides, " ") + " (or FeOT for total iron); leave it out with --ignore " + name);
        }
        continue;
      }
      if (const Column* before = column(h->first)) {
        throw TableError("columns " + quoted(before->name) + " and " + quoted(name) + " both give " + h->first);
      }
      columns.emplace_back(h->first, &c);
      factors[h->first] = h->second;
    }
    total_iron = column("FeOT") != nullptr;
    if (total_iron && (column("FeO") || column("Fe2O3")))
      throw TableError("give the iron either as total iron (FeOT) or as Fe2O3 and FeO, not both");
    if (column("FeO") && !column("Fe2O3"))
      throw TableError("FeO without Fe2O3: give Fe2O3 too, or name the column FeOT for total iron");
    std::vector<std::string> required;
    for (const auto& ox : kOxides) {
      if (!(total_iron && (ox == "Fe2O3" || ox == "FeO"))) required.push_back(ox);
    }
    if (total_iron) required.insert(required.begin() + 3, "FeOT");
    if (need_volatiles) {
      required.push_back("H2O");
      required.push_back("CO2");
    }
    std::vector<std::string> missing;
    for (const auto& r : required) {
      if (!column(r)) missing.push_back(r);
    }
    if (!missing.empty()) {
      std::string hint;
      if (t.source.sheet && t.source.sheets.size() > 1 && columns.size() < 3) {
        std::string other;
        for (const auto& s : t.source.sheets) {
          if (s != *t.source.sheet) {
            other = s;
            break;
          }
        }
        hint = "; the sheet " + quoted(*t.source.sheet) + " of " + t.source.name +
               " has no analyses: choose another with --sheet " + other +
               " (the workbook's sheets: " + join(t.source.sheets, ", ") + ")";
      } else if (t.columns.size() == 1 && t.columns[0].name.find_first_of(";\t|") != std::string::npos) {
        hint = "; the table has one column whose header holds ';', tabs or '|': read the file with read_table";
      }
      throw TableError(std::string("missing column") + (missing.size() > 1 ? "s" : "") + ": " + join(missing, " ") +
                       hint);
    }
    if (column("Fe3_FeT") && !total_iron) throw TableError("an Fe3+/FeT column goes with total iron (FeOT)");
    if (column("Fe3_FeT") && o.fe3_over_fe_total)
      throw TableError("Fe3+/FeT is given both as a column and as an argument");
    if (total_iron && !column("Fe3_FeT") && !o.fe3_over_fe_total) {
      throw TableError("total iron (" + column("FeOT")->name +
                       ") needs Fe3+/FeT, the share of the iron that is ferric: give a column Fe3+/FeT or --fe3-fet "
                       "(e.g. 0.15 for a basalt near the QFM buffer, 0 for all iron ferrous). It splits total iron "
                       "into FeO and Fe2O3 and changes the results (a basaltic inclusion: 27, 61 and 96 MPa for 0, "
                       "0.15 and 0.3)");
    }
    for (const auto& [name, c] : columns) {
      std::vector<double> v = number_column(t, *c);
      const double f = factors[name];
      if (f != 1.0) {
        for (double& x : v) x *= f;
      }
      values.emplace_back(name, std::move(v));
    }
    if (total_iron && !find("Fe3_FeT"))
      values.emplace_back("Fe3_FeT", std::vector<double>(t.rows, *o.fe3_over_fe_total));
    check_contents();
  }

  // Contents that no unit makes right: negative or not finite, H2O and CO2
  // that leave no melt, a ratio Fe3+/FeT outside 0..1.
  void check_contents() const {
    for (const auto& [name, v] : values) {
      if ((name == "H2O" || name == "CO2") && !need_volatiles) continue;
      for (std::size_t i = 0; i < t.rows; ++i) {
        bool bad = !(std::isfinite(v[i]) && v[i] >= 0);
        if (name == "Fe3_FeT") bad = bad || v[i] > 1;
        if (!bad) continue;
        const Column* c = column(name);
        const std::string what = c ? "column " + quoted(c->name) : "--fe3-fet";
        const std::string unit = name == "CO2" ? " ppm" : name == "Fe3_FeT" ? "" : " wt%";
        const std::string limit = name == "Fe3_FeT" ? "between 0 and 1" : "a number 0 or above";
        throw TableError(place(t, i) + ", " + what + ": " + general(v[i]) + unit + " is not " + limit);
      }
    }
    if (!need_volatiles) return;
    const auto& h2o = value("H2O");
    const auto& co2 = value("CO2");
    for (std::size_t i = 0; i < t.rows; ++i) {
      const double total = h2o[i] / 100.0 + co2[i] / 1e6;
      if (!(total < 1.0)) {
        throw TableError(place(t, i) + ": H2O " + general(h2o[i]) + " wt% and CO2 " + general(co2[i]) +
                         " ppm leave no melt (together 100 wt% or more)");
      }
    }
  }

  // The pressures in Pa of every row, the same in the output's unit, and
  // whether the table has them under the output's name.
  struct Pressures {
    std::vector<double> pa, shown;
    bool in_table = false;
  };
  Pressures pressures(const Options& o) const {
    const std::string unit = o.bar ? "bar" : "MPa";
    const double factor = o.bar ? 1e5 : 1e6;
    auto check = [&](const std::vector<double>& pa, const std::vector<double>& shown, const std::string& shown_unit,
                     const Column* c) {
      for (std::size_t i = 0; i < t.rows; ++i) {
        if (pa[i] >= kMinPressure_Pa && pa[i] <= kMaxPressure_Pa) continue;
        const std::string where =
            c ? place(t, i) + ", column " + quoted(c->name) : std::string("the pressure (--P-MPa or --P-bar)");
        throw TableError(where + ": " + general(shown[i]) + " " + shown_unit +
                         " is no pressure the model takes (1 Pa to 1e12 Pa, 1e-5 to 1e7 bar)");
      }
    };
    Pressures out;
    if (o.P_MPa || o.P_bar) {
      // A pressure given in the other unit is converted in decimal, from the number as typed.
      const double given =
          o.P_MPa ? (o.bar ? decimal_shift(*o.P_MPa, 1) : *o.P_MPa) : (o.bar ? *o.P_bar : decimal_shift(*o.P_bar, -1));
      out.shown.assign(t.rows, given);
      out.pa.assign(t.rows, given * factor);
      check(out.pa, out.shown, unit, nullptr);
      return out;
    }
    static const std::vector<std::pair<std::string, double>> names = {{"p_mpa", 1e6}, {"p_bar", 1e5}, {"p_pa", 1.0}};
    std::vector<std::pair<std::string, double>> found;
    for (const auto& n : names) {
      if (extra.count(n.first)) found.push_back(n);
    }
    if (found.empty()) throw TableError("missing pressure: give --P-MPa or --P-bar, or one column P_MPa or P_bar");
    if (found.size() > 1) {
      std::vector<std::string> headers;
      for (const auto& n : found) headers.push_back(extra.at(n.first)->name);
      throw TableError("several pressure columns: " + join(headers, " "));
    }
    const Column& c = *extra.at(found[0].first);
    const std::vector<double> values = number_column(t, c);
    out.pa = values;
    for (double& v : out.pa) v *= found[0].second;
    const std::string shown_unit = found[0].first == "p_mpa" ? "MPa" : found[0].first.substr(2);
    check(out.pa, values, shown_unit, &c);
    if (found[0].second == factor) {
      out.shown = values;
      out.in_table = c.name == "P_" + unit;
    } else {
      out.shown = out.pa;
      for (double& v : out.shown) v /= factor;
    }
    return out;
  }

  // The H2O mole fraction of the fluid of every row, and whether the table gave it.
  std::pair<std::vector<double>, bool> fluids(const Options& o) const {
    std::vector<double> x;
    bool in_table = false;
    if (o.xh2o) {
      x.assign(t.rows, *o.xh2o);
    } else {
      std::vector<const Column*> found;
      for (const Column& c : t.columns) {
        if (lower(stripped(c.name)) == "xh2o_fluid") found.push_back(&c);
      }
      if (found.size() != 1) throw TableError("missing fluid composition: give --xh2o or one column XH2O_fluid");
      x = number_column(t, *found[0]);
      in_table = true;
    }
    for (std::size_t i = 0; i < t.rows; ++i) {
      if (x[i] >= 0 && x[i] <= 1) continue;
      const std::string where = in_table ? place(t, i) + ", column 'XH2O_fluid'" : std::string("--xh2o");
      throw TableError(where + ": " + general(x[i]) + " is no H2O mole fraction of the fluid (0 to 1)");
    }
    return {x, in_table};
  }

  // The temperatures in K of every row, the given ones remembered.
  std::vector<double> temperatures(const Options& o) {
    if (o.T_C || o.T_K) {
      given_unit = o.T_C ? "C" : "K";
      const double given = o.T_C ? *o.T_C : *o.T_K;
      const double kelvin = o.T_C ? given + kZeroCelsius_K : given;
      if (!(std::isfinite(kelvin) && kelvin > 0)) {
        throw TableError("the temperature (--T-C or --T-K): " + general(given) + (o.T_C ? " °C" : " K") +
                         " is no temperature (at or below absolute zero)");
      }
      given_temperature.assign(t.rows, given);
      return std::vector<double>(t.rows, kelvin);
    }
    std::vector<std::string> found;
    for (const char* n : {"t_c", "t_k"}) {
      if (extra.count(n)) found.push_back(n);
    }
    if (found.empty()) throw TableError("missing temperature: give --T-C or --T-K, or one column T_C or T_K");
    if (found.size() > 1)
      throw TableError("several temperature columns: " + extra.at("t_c")->name + " " + extra.at("t_k")->name);
    const Column& c = *extra.at(found[0]);
    given_unit = found[0] == "t_c" ? "C" : "K";
    given_temperature = number_column(t, c);
    std::vector<double> kelvin = given_temperature;
    if (given_unit == "C") {
      for (double& k : kelvin) k += kZeroCelsius_K;
    }
    for (std::size_t i = 0; i < t.rows; ++i) {
      if (!(std::isfinite(kelvin[i]) && kelvin[i] > 0)) {
        throw TableError(place(t, i) + ", column " + quoted(c.name) + ": " + general(given_temperature[i]) +
                         (given_unit == "C" ? " °C" : " K") + " is no temperature (at or below absolute zero)");
      }
    }
    return kelvin;
  }

  // The temperatures in the output's unit: as given when in that unit.
  std::vector<double> temperature_shown(const Options& o, const std::vector<double>& kelvin) const {
    const std::string unit = o.kelvin ? "K" : "C";
    if (given_unit == unit) return given_temperature;
    std::vector<double> out = kelvin;
    if (unit == "C") {
      for (double& k : out) k -= kZeroCelsius_K;
    }
    return out;
  }

  // The output's temperature column, unless the table has it under that name.
  std::optional<std::vector<double>> temperature_column(const Options& o, const std::vector<double>& kelvin) const {
    const std::string unit = o.kelvin ? "K" : "C";
    if (!o.T_C && !o.T_K) {
      const Column& c = *extra.at(given_unit == "C" ? "t_c" : "t_k");
      if (given_unit == unit && c.name == "T_" + unit) return std::nullopt;
    }
    if (given_unit == unit) return given_temperature;
    std::vector<double> out = kelvin;
    if (unit == "C") {
      for (double& k : out) k -= kZeroCelsius_K;
    }
    return out;
  }

  // The ten oxides of a row in the library's order (total iron: FeOT in the FeO place, Fe2O3 0).
  std::array<double, 10> oxides(std::size_t i) const {
    std::array<double, 10> m{};
    for (std::size_t k = 0; k < kOxides.size(); ++k) {
      if (total_iron && kOxides[k] == "FeO") {
        m[k] = value("FeOT")[i];
      } else if (!(total_iron && kOxides[k] == "Fe2O3")) {
        m[k] = value(kOxides[k])[i];
      }
    }
    return m;
  }
};

// The oxide total of a row, summed as the package sums it.
double oxide_total(const std::array<double, 10>& a) {
  const double r = ((a[1] + a[2]) + (a[3] + a[4])) + ((a[5] + a[6]) + (a[7] + a[8]));
  return a[0] + (r + a[9]);
}

// The findings of the rows of a table, each row's in the order found, and
// the rows of each kind of finding (in the order the kinds were found), for
// the table's summary: "3 of 8 rows: ...".  A kind of one model's own is
// "kind:model".
struct Findings {
  std::vector<std::vector<std::string>> rows;
  std::string word = "rows";
  std::vector<std::string> kinds;                       // in the order found
  std::map<std::string, std::set<std::size_t>> marked;  // kind -> its rows
  std::map<std::string, std::string> notes;  // kind -> the summary's text of a finding said once, not on rows
  // kind -> (analyses with it, analyses): the findings of a long table's analyses.
  std::map<std::string, std::pair<std::size_t, std::size_t>> of_analyses;

  explicit Findings(std::size_t n) : rows(n) {}
  void add(std::size_t i, std::string text, const std::string& kind) {
    rows[i].push_back(std::move(text));
    mark(kind, i);
  }
  void mark(const std::string& kind, std::size_t i) {
    auto [at, fresh] = marked.try_emplace(kind);
    if (fresh) kinds.push_back(kind);
    at->second.insert(i);
  }
  // A finding about the rows marked said once, in the summary, not in the rows' warnings.
  void note(const std::string& kind, const std::vector<bool>& rows_with, std::string text) {
    bool any = false;
    for (std::size_t i = 0; i < rows_with.size(); ++i) {
      if (rows_with[i]) {
        mark(kind, i);
        any = true;
      }
    }
    if (any) notes[kind] = std::move(text);
  }
  std::vector<std::string> column() const {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(join(r, "; "));
    return out;
  }
  // The findings of the analyses behind the rows of a long table: row r is analysis owner[r]'s.
  static Findings repeated(const Findings& analyses, const std::vector<std::size_t>& owner) {
    Findings f(owner.size());
    for (std::size_t r = 0; r < owner.size(); ++r) f.rows[r] = analyses.rows[owner[r]];
    f.notes = analyses.notes;
    for (const std::string& kind : analyses.kinds) {
      const std::set<std::size_t>& with = analyses.marked.at(kind);
      f.of_analyses[kind] = {with.size(), analyses.rows.size()};
      for (std::size_t r = 0; r < owner.size(); ++r) {
        if (with.count(owner[r])) f.mark(kind, r);
      }
    }
    return f;
  }
};

// What each kind of finding says in the summary of a table (after "k of n
// rows: "), as the command line says it.
const std::map<std::string, std::string> kKindTexts = {
    {"co2_low", "CO2 below 5 ppm — is the CO2 column in wt%? (it is read as ppm; a header 'CO2 (wt%)' reads wt%)"},
    {"co2_high", "CO2 above 30000 ppm (3 wt%), more than any published experiment — is the CO2 column's unit right?"},
    {"h2o_low",
     "H2O below 0.1 wt% on every row — is the H2O column a weight fraction? (it is read as wt%: 2.5, not 0.025)"},
    {"h2o_high", "H2O above 15 wt%, more than any published experiment — is the H2O column's unit right?"},
    {"t_high",
     "temperature above 1400 °C, hotter than erupted magmas and all but 2 published experiments — a temperature "
     "in K given as °C?"},
    {"t_low", "temperature below 550 °C, colder than every published experiment — a temperature in °C given as K?"},
    {"t_kelvin_like", "temperature in °C ending in .15, as a temperature in K converted from °C does — is it in K?"},
    {"t_class",
     "temperature more than 100 K outside the temperatures of the published experiments on melts of its "
     "composition class — a temperature in °C given as K, or in K given as °C?"},
    {"total",
     "oxide total (anhydrous, as given) outside 90–102 wt% — an oxide missing or doubled, or not in wt%? (the "
     "model renormalises it to 100)"},
    {"p_high", "pressure above 1000 MPa, the highest of the published experiments"},
    {"coverage",
     "melt and conditions far from every published experiment (coverage_distance above the distance of 95 % of "
     "the experiments from those on other melts)"},
    {"qualified", "result whose status qualifies ok (see the library's statuses)"},
    {"dropped", "a volatile below the model's absent threshold dropped from the calculation"},
    {"result", "values no magma can have, or a viscosity its law does not give: NaN (see the row's warnings)"},
    {"calibration", "outside the model's calibration ranges (see the row's warnings)"},
    {"left_out", "a component left out of the model, which has no term for it"},
    {"other_volatile", "a volatile left out by a model of the other volatile alone (see the row's warnings)"},
};

// The kinds of a model's own among several: their summary lines name the model.
const std::set<std::string> kModelKinds = {"calibration", "qualified", "dropped", "left_out", "other_volatile"};

// One line of the summary per kind of finding.
struct SummaryCount {
  std::size_t count, total;
  std::string word;
};

void gather(std::vector<std::pair<std::string, SummaryCount>>& counts, std::map<std::string, std::string>& notes,
            const Findings& f, std::size_t rows, const std::string& model, bool several) {
  auto set = [&](const std::string& key, const SummaryCount& c, bool replace) {
    for (auto& [k, v] : counts) {
      if (k == key) {
        if (replace) v = c;
        return;
      }
    }
    counts.emplace_back(key, c);
  };
  for (const std::string& kind : f.kinds) {
    SummaryCount c{f.marked.at(kind).size(), rows, f.word};
    if (const auto a = f.of_analyses.find(kind); a != f.of_analyses.end())
      c = {a->second.first, a->second.second, "analyses"};
    std::string key = kind;
    if (several && kind.find(':') == std::string::npos && kModelKinds.count(kind)) key = kind + ":" + model;
    set(key, c, key.find(':') != std::string::npos);
    if (const auto n = f.notes.find(kind); n != f.notes.end()) notes[key] = n->second;
  }
}

std::vector<std::string> summary_lines(const std::vector<std::pair<std::string, SummaryCount>>& counts,
                                       const std::map<std::string, std::string>& notes) {
  std::vector<std::string> lines;
  // A note of several models alike is one line naming them.
  std::vector<std::pair<std::string, std::pair<std::vector<std::string>, std::size_t>>> said;
  for (const auto& [key, c] : counts) {
    const std::size_t colon = key.find(':');
    const std::string kind = key.substr(0, colon);
    const std::string model = colon == std::string::npos ? "" : key.substr(colon + 1);
    const auto known = kKindTexts.find(kind);
    std::string text = known == kKindTexts.end() ? kind : known->second;
    const auto note = notes.find(key);
    if (note != notes.end()) text = note->second;
    const std::string head = std::to_string(c.count) + " of " + std::to_string(c.total) + " " + c.word + ": ";
    if (!model.empty() && note != notes.end()) {
      const std::string same = kind + "\x1f" + head + text;
      auto at = std::find_if(said.begin(), said.end(), [&](const auto& s) { return s.first == same; });
      if (at != said.end()) {
        at->second.first.push_back(model);
        lines[at->second.second] = head + join(at->second.first, ", ") + ": " + text;
        continue;
      }
      said.push_back({same, {{model}, lines.size()}});
    }
    if (!model.empty()) text = model + ": " + text;
    lines.push_back(head + text);
  }
  return lines;
}

// The summary of a table of one model (a long table: its rows, those of
// its analyses' findings counted in analyses).
std::vector<std::string> one_model_summary(const Findings& f, std::size_t rows, const std::string& model) {
  std::vector<std::pair<std::string, SummaryCount>> counts;
  std::map<std::string, std::string> notes;
  gather(counts, notes, f, rows, model, false);
  return summary_lines(counts, notes);
}

std::string temperature_said(double value, const std::string& unit) {
  return "T " + general(value) + (unit == "C" ? " °C" : " K");
}

std::string pressure_high(double p_Pa) {
  return "P " + beyond(p_Pa / 1e6, std::nullopt, kTestedMaxPressure_Pa / 1e6) + " MPa above 1000 MPa";
}

// The findings about the inputs: contents most likely in another unit (when
// the calculation takes the contents), an oxide total far from 100,
// temperatures most likely in the other unit, pressures given above every
// experiment.
Findings input_findings(const Analyses& a, const std::vector<double>& kelvin, const std::vector<double>* pressure_Pa,
                        const Coverage& coverage) {
  const std::size_t n = a.t.rows;
  Findings f(n);
  // One kind after the other, each over every row.
  auto kind = [&](const std::string& name, auto test) {
    for (std::size_t i = 0; i < n; ++i) {
      std::optional<std::string> t = test(i);
      if (t) f.add(i, *t, name);
    }
  };
  if (a.need_volatiles) {
    const auto& co2 = a.value("CO2");
    const auto& h2o = a.value("H2O");
    kind("co2_low", [&](std::size_t i) -> std::optional<std::string> {
      if (co2[i] > 0 && co2[i] < kLeastCO2_ppm)
        return "CO2 " + beyond(co2[i], kLeastCO2_ppm, std::nullopt) + " ppm below 5 ppm: in wt%?";
      return std::nullopt;
    });
    kind("co2_high", [&](std::size_t i) -> std::optional<std::string> {
      if (co2[i] > kMostCO2_ppm) return "CO2 " + beyond(co2[i], std::nullopt, kMostCO2_ppm) + " ppm above 30000 ppm";
      return std::nullopt;
    });
    bool any_wet = false, all_dry_fraction = true;
    for (std::size_t i = 0; i < n; ++i) {
      if (h2o[i] > 0) {
        any_wet = true;
        all_dry_fraction = all_dry_fraction && h2o[i] < kLeastH2O_wt;
      }
    }
    if (any_wet && all_dry_fraction) {
      kind("h2o_low", [&](std::size_t i) -> std::optional<std::string> {
        if (h2o[i] > 0)
          return "H2O " + beyond(h2o[i], kLeastH2O_wt, std::nullopt) + " wt% below 0.1 wt% on every row: a fraction?";
        return std::nullopt;
      });
    }
    kind("h2o_high", [&](std::size_t i) -> std::optional<std::string> {
      if (h2o[i] > kMostH2O_wt) return "H2O " + beyond(h2o[i], std::nullopt, kMostH2O_wt) + " wt% above 15 wt%";
      return std::nullopt;
    });
  }
  kind("total", [&](std::size_t i) -> std::optional<std::string> {
    const double total = oxide_total(a.oxides(i));
    if (!(total >= kLeastTotal_wt && total <= kMostTotal_wt))
      return "oxide total " + beyond(total, kLeastTotal_wt, kMostTotal_wt, 4) + " wt% outside 90-102 wt%";
    return std::nullopt;
  });
  const auto& given = a.given_temperature;
  kind("t_high", [&](std::size_t i) -> std::optional<std::string> {
    if (kelvin[i] > kMaxTemperature_K) return temperature_said(given[i], a.given_unit) + " above 1400 °C: in K?";
    return std::nullopt;
  });
  kind("t_low", [&](std::size_t i) -> std::optional<std::string> {
    if (kelvin[i] < kTestedMinTemperature_K) return temperature_said(given[i], a.given_unit) + " below 550 °C: in °C?";
    return std::nullopt;
  });
  if (a.given_unit == "C") {
    kind("t_kelvin_like", [&](std::size_t i) -> std::optional<std::string> {
      const double fraction = given[i] - std::floor(given[i]);
      if (std::abs(fraction - 0.15) < 1e-6 && given[i] > 500)
        return temperature_said(given[i], a.given_unit) + " ends in .15: in K?";
      return std::nullopt;
    });
  }
  // Far outside the temperatures of the experiments on melts of its
  // composition class, where its number read in the other unit lies among
  // them: a temperature in the wrong unit.
  kind("t_class", [&](std::size_t i) -> std::optional<std::string> {
    const std::string name = coverage.composition_class(a.oxides(i));
    const auto [low, high] = coverage.class_temperatures(name);
    const double t = kelvin[i];
    const double other = given[i] + (a.given_unit == "K" ? kZeroCelsius_K : 0.0);
    double off = t < low ? t - low : t > high ? t - high : 0.0;
    if (!(other >= low && other <= high) || std::isnan(off)) off = 0.0;
    if (!(std::abs(off) > kClassMargin_K)) return std::nullopt;
    return temperature_said(given[i], a.given_unit) + " " + fixed(std::abs(off), 0) + " K " +
           (off < 0 ? "below" : "above") + " the " + fixed(low - kZeroCelsius_K, 0) + "-" +
           fixed(high - kZeroCelsius_K, 0) + " °C of the experiments on " + name +
           " melts: " + (off < 0 ? "in °C?" : "in K?");
  });
  if (pressure_Pa != nullptr) {
    kind("p_high", [&](std::size_t i) -> std::optional<std::string> {
      if ((*pressure_Pa)[i] > kTestedMaxPressure_Pa) return pressure_high((*pressure_Pa)[i]);
      return std::nullopt;
    });
  }
  if (!a.left_out.empty()) {
    // Said once, in the summary: the rows where a component left out is given (not 0 or empty).
    std::vector<bool> given(n, false);
    for (const Column& c : a.t.columns) {
      if (std::find(a.left_out.begin(), a.left_out.end(), c.name) == a.left_out.end()) continue;
      for (std::size_t i = 0; i < n; ++i) {
        const double x = c.kind == Column::Kind::text ? parse_number(c.cells[i]).value_or(std::nan("")) : c.numbers[i];
        if (!std::isnan(x) && x != 0.0) given[i] = true;
      }
    }
    std::vector<std::string> names;
    for (const Column& c : a.t.columns) {
      if (std::find(a.left_out.begin(), a.left_out.end(), c.name) != a.left_out.end()) names.push_back(c.name);
    }
    f.note("left_out", given,
           join(names, ", ") + " left out: the model has no term for " + (names.size() == 1 ? "it" : "them"));
  }
  return f;
}

// The name of a result column: that of an entry of the library's table of
// output quantities (kemtrav/output_columns.hpp), as the Python package names
// it; a name not in the table does not compile.
struct ResultName {
  consteval ResultName(const char* given) : name(kemtrav::output_column(given).name) {}
  std::string_view name;
};

// A column of results, as a number per row or a text per row.
OutColumn numbers(ResultName column, std::vector<double> v) {
  OutColumn c;
  c.name = std::string(column.name);
  c.numbers = std::move(v);
  return c;
}
OutColumn texts(ResultName column, std::vector<std::string> v) {
  OutColumn c;
  c.name = std::string(column.name);
  c.texts = std::move(v);
  c.is_text = true;
  return c;
}

// Whether a column of the table holds exactly these numbers (NaN where they are NaN).
bool same_numbers(const Column& c, const OutColumn& out, std::size_t n) {
  if (out.is_text) return false;
  for (std::size_t i = 0; i < n; ++i) {
    double a = std::nan("");
    if (!c.empty[i]) {
      if (c.kind == Column::Kind::text) {
        const auto x = parse_number(c.cells[i]);
        if (!x) return false;
        a = *x;
      } else {
        a = c.numbers[i];
      }
    }
    const double b = out.numbers[i];
    if (!(a == b || (std::isnan(a) && std::isnan(b)))) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> model_names() { return kemtrav::model_names(); }

// The calculation of one model over the table.
struct TableCalculation::Part {
  std::string model;
  bool own = false;
  std::unique_ptr<Analyses> a;
  std::vector<double> kelvin;
  Analyses::Pressures pressures;  // of a state or of dissolved contents
  std::vector<double> fluids;     // of dissolved contents: the H2O mole fraction of the fluid
  bool fluids_in_table = false;
  std::vector<std::string> left_out;  // columns the library's own model leaves out among several
  std::vector<Melt> melts;
  std::vector<models::MeltComposition> compositions;
  // The library's own model's results, or a published model's, of the calculation.
  std::vector<SaturationPressure> own_pressures;
  std::vector<SaturationState> own_states;
  std::vector<DissolvedAtFluid> own_dissolved;
  std::vector<std::vector<SaturationState>> own_paths;       // each analysis' steps (none without a start)
  std::vector<std::vector<engine::MagmaState>> model_paths;  // a published model's, by the engine
  std::vector<std::vector<DissolvedAtFluid>> own_curves;     // each analysis' isobars, one after the other
  std::vector<models::SaturationPressureResult> pressure_results;
  std::vector<models::StateResult> state_results;
  std::vector<models::DissolvedResult> dissolved_results;
  const models::SolubilityModel* published = nullptr;
};

TableCalculation::TableCalculation(Table table, const Options& options, const Coverage& coverage)
    : table_(std::move(table)), options_(options), coverage_(coverage) {
  const std::vector<std::string> known = kemtrav::model_names();
  std::vector<std::string> chosen;
  const std::string model = stripped(options.model);
  if (model.empty()) {
    chosen = {std::string(kDefaultModel)};
  } else if (model == "all") {
    chosen = kemtrav::model_names_of_all();
  } else {
    chosen = names_of({model});
    for (const std::string& name : chosen) {
      if (std::find(known.begin(), known.end(), name) == known.end())
        throw TableError("unknown model " + quoted(name) + " (the models are " + join(known, ", ") + ", or 'all')");
    }
  }
  const bool several = chosen.size() > 1 || model == "all";
  const std::size_t n = table_.rows;
  const Calculation kind = options.calculation;
  if (kind == Calculation::decompression_path && several) {
    throw TableError(
        "the page calculates the decompression paths of one model at a time; those of several models one "
        "after the other are the Python package's (python3 -m kemtrav path --model all)");
  }
  if (kind == Calculation::isobars && (several || chosen[0] != kDefaultModel)) {
    throw TableError(
        "the page calculates the isobars of a table by the library's own model, kemtrav; those of the "
        "published models are the Python package's (python3 -m kemtrav isobars --model NAME), and the "
        "form draws any model's");
  }
  for (const std::string& name : chosen) {
    auto part = std::make_unique<Part>();
    part->model = name;
    part->own = name == kDefaultModel;
    std::vector<std::string> ignore = names_of(options.ignore);
    if (part->own && several) {
      // The library's own model leaves out the oxides only the published models have.
      std::set<std::string> ignored;
      for (const auto& i : ignore) ignored.insert(lower(i));
      for (const Column& c : table_.columns) {
        const std::string low = lower(stripped(c.name));
        for (const auto& ox : kExtraOxides) {
          if (low == lower(ox) && !ignored.count(low)) part->left_out.push_back(c.name);
        }
      }
      ignore.insert(ignore.end(), part->left_out.begin(), part->left_out.end());
    }
    part->a = std::make_unique<Analyses>(table_, options, ignore, !part->own,
                                         kind != Calculation::dissolved_at_fluid && kind != Calculation::isobars);
    // The library's own model among several leaves those oxides out as it leaves out any it has no term for.
    part->a->left_out.insert(part->a->left_out.end(), part->left_out.begin(), part->left_out.end());
    if (kind == Calculation::saturation_state || kind == Calculation::dissolved_at_fluid) {
      part->pressures = part->a->pressures(options);
    }
    part->kelvin = part->a->temperatures(options);
    if (kind == Calculation::decompression_path && (options.P_start_MPa || options.P_start_bar)) {
      Options start = options;
      start.P_MPa = options.P_start_MPa;
      start.P_bar = options.P_start_bar;
      part->pressures = part->a->pressures(start);
    }
    if (kind == Calculation::dissolved_at_fluid) {
      auto [x, in_table] = part->a->fluids(options);
      part->fluids = std::move(x);
      part->fluids_in_table = in_table;
    }
    if (part->own) {
      // Every melt made before any is calculated: a melt the library refuses names its row.
      part->melts.reserve(n);
      for (std::size_t i = 0; i < n; ++i) {
        const std::array<double, 10> c = part->a->oxides(i);
        try {
          if (part->a->total_iron) {
            const OxidesTotalIron o{.SiO2 = c[0],
                                    .TiO2 = c[1],
                                    .Al2O3 = c[2],
                                    .FeOT = c[4],
                                    .MnO = c[5],
                                    .MgO = c[6],
                                    .CaO = c[7],
                                    .Na2O = c[8],
                                    .K2O = c[9]};
            part->melts.push_back(Melt::from_wt_percent_total_iron(o, part->a->value("Fe3_FeT")[i]));
          } else {
            part->melts.push_back(Melt::from_wt_percent(Oxides::from_array(c)));
          }
        } catch (const std::invalid_argument& e) {
          throw TableError(place(table_, i) + ": " + safe(e.what()));
        }
      }
      part->own_pressures.resize(kind == Calculation::saturation_pressure ? n : 0);
      part->own_states.resize(kind == Calculation::saturation_state ? n : 0);
      part->own_dissolved.resize(kind == Calculation::dissolved_at_fluid ? n : 0);
      part->own_paths.resize(kind == Calculation::decompression_path ? n : 0);
      part->own_curves.resize(kind == Calculation::isobars ? n : 0);
      if (kind == Calculation::isobars && options.isobar_points < 2)
        throw TableError("an isobar has at least 2 points");
    } else {
      try {
        part->published = &solubility_model(name);
      } catch (const std::invalid_argument& e) {
        throw TableError("model " + name + ": " + e.what());
      }
      part->compositions.resize(n);
      const auto* p2o5 = part->a->find("P2O5");
      const auto* h2o = part->a->find("H2O");
      const auto* co2 = part->a->find("CO2");
      for (std::size_t i = 0; i < n; ++i) {
        std::array<double, 10> c = part->a->oxides(i);
        if (part->a->total_iron) {
          // Total iron split by moles of iron, as the library splits it.
          const double ratio = part->a->value("Fe3_FeT")[i];
          const double total = c[4];
          c[3] = ratio * total * (kMolarMassFe2O3 / 2.0) / kMolarMassFeO;
          c[4] = (1.0 - ratio) * total;
        }
        // Dissolved contents at a fluid carry the table's H2O and CO2 (wt %) into the melt.
        const bool carried = kind == Calculation::dissolved_at_fluid;
        part->compositions[i] = {c[0],
                                 c[1],
                                 c[2],
                                 c[3],
                                 c[4],
                                 c[5],
                                 c[6],
                                 c[7],
                                 c[8],
                                 c[9],
                                 p2o5 ? (*p2o5)[i] : 0.0,
                                 carried && h2o ? (*h2o)[i] : 0.0,
                                 carried && co2 ? (*co2)[i] / kPpmPerWtPercent : 0.0};
      }
      part->pressure_results.resize(kind == Calculation::saturation_pressure ? n : 0);
      part->model_paths.resize(kind == Calculation::decompression_path ? n : 0);
      part->state_results.resize(kind == Calculation::saturation_state ? n : 0);
      part->dissolved_results.resize(kind == Calculation::dissolved_at_fluid ? n : 0);
    }
    parts_.push_back(std::move(part));
  }
}

TableCalculation::~TableCalculation() = default;

std::size_t TableCalculation::rows() const { return table_.rows; }

void TableCalculation::calculate(std::size_t start, std::size_t stop) {
  stop = std::min(stop, table_.rows);
  const Calculation kind = options_.calculation;
  for (auto& part : parts_) {
    const auto* h2o = part->a->find("H2O");
    const auto* co2 = part->a->find("CO2");
    for (std::size_t i = start; i < stop; ++i) {
      const double T = part->kelvin[i];
      if (kind == Calculation::isobars) {
        const double factor = options_.bar ? 1e5 : 1e6;
        auto& curve = part->own_curves[i];
        curve.clear();
        try {
          for (const double p : options_.isobar_pressures) {
            for (auto& point : isobar(part->melts[i], p * factor, T, options_.isobar_points)) {
              curve.push_back(std::move(point));
            }
          }
        } catch (const std::invalid_argument& e) {
          throw TableError(place(table_, i) + ": " + safe(e.what()));
        }
        continue;
      }
      if (kind == Calculation::dissolved_at_fluid) {
        const double P = part->pressures.pa[i], x = part->fluids[i];
        if (part->own) {
          part->own_dissolved[i] = dissolved_at_fluid(part->melts[i], P, T, x);
        } else {
          part->dissolved_results[i] = part->published->dissolved_at_fluid(part->compositions[i], P, T, x);
        }
        continue;
      }
      const double h = (*h2o)[i] / 100.0, c = (*co2)[i] / 1e6;
      if (kind == Calculation::decompression_path) {
        // Over the library's schedule from the start given, else from the analysis' saturation pressure, the
        // first step the melt saturated with no fluid yet (no saturation pressure: an empty path).
        try {
          if (!part->own) {
            // The engine's path of the published model, over the same schedule.
            const engine::Removal removal = engine::Removal::open_fraction(options_.open_fraction);
            if (part->pressures.pa.empty()) {
              part->model_paths[i] = engine::decompression_from_saturation(
                  *part->published, part->compositions[i], T, {h, c}, removal, {}, &kemtrav::path_pressures);
            } else if (!std::isnan(part->pressures.pa[i])) {
              const std::vector<double> ps = kemtrav::path_pressures(part->pressures.pa[i]);
              const std::vector<double> ts(ps.size(), T);
              part->model_paths[i] = engine::path(*part->published, part->compositions[i], {ps, ts}, {h, c}, removal);
            }
          } else if (part->pressures.pa.empty()) {
            part->own_paths[i] = decompression_path_from_saturation(part->melts[i], T, h, c, options_.open_fraction);
          } else if (!std::isnan(part->pressures.pa[i])) {
            part->own_paths[i] = decompression_path(part->melts[i], T, h, c, path_pressures(part->pressures.pa[i]),
                                                    options_.open_fraction);
          }
        } catch (const std::invalid_argument& e) {
          throw TableError(place(table_, i) + ": " + safe(e.what()));
        }
        continue;
      }
      if (kind == Calculation::saturation_state) {
        const double P = part->pressures.pa[i];
        if (part->own) {
          part->own_states[i] = saturation_state(part->melts[i], P, T, h, c);
        } else {
          part->state_results[i] = part->published->saturation_state(part->compositions[i], P, T, h, c);
        }
      } else if (part->own) {
        part->own_pressures[i] = saturation_pressure(part->melts[i], T, h, c);
      } else {
        part->pressure_results[i] = part->published->saturation_pressure(part->compositions[i], T, h, c);
      }
    }
  }
}

namespace {

// The columns of one model's table: the inputs with the results beside them
// (a result whose name an input column has gets the suffix _calc, unless it
// holds the input's own numbers) and the warnings last.
// Whether the calculations read a column of this header as numbers (an oxide,
// a volatile, a condition, the iron's ratio; a further component the models
// have no term for is left out); any other column is written as it was given.
bool read_header(const std::string& given) {
  static const Known known = known_names(true);
  static const std::set<std::string> conditions = {"p_mpa", "p_bar", "p_pa", "t_c", "t_k"};
  const std::string name = stripped(given), low = lower(name);
  if (conditions.count(low)) return true;
  if (const std::string* further = further_component(low); further != nullptr && *further != "P2O5") return false;
  try {
    return header(name, known).has_value();
  } catch (const TableError&) {
    return false;
  }
}

std::vector<OutColumn> joined(const Table& t, std::vector<OutColumn> results) {
  std::vector<OutColumn> out;
  for (const Column& c : t.columns) {
    OutColumn o;
    o.name = c.name;
    o.input = &c;
    o.as_written = !read_header(c.name);
    out.push_back(std::move(o));
  }
  for (OutColumn& r : results) {
    const Column* same = nullptr;
    for (const Column& c : t.columns) {
      if (c.name == r.name) same = &c;
    }
    if (same != nullptr && same_numbers(*same, r, t.rows)) continue;
    if (same != nullptr) r.name += "_calc";
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<double> pressures_in(const std::vector<double>& pa, bool bar) {
  std::vector<double> out(pa.size());
  for (std::size_t i = 0; i < pa.size(); ++i) out[i] = pa[i] / (bar ? 1e5 : 1e6);
  return out;
}

}  // namespace

namespace {

// The library's statuses that qualify ok, as findings, by name.
template <class Result>
void status_findings(Findings& f, const std::vector<Result>& r) {
  std::set<std::string> names;
  for (const auto& ri : r) names.insert(std::string(to_string(ri.status)));
  for (const std::string& s : names) {
    std::string text;
    // ok_after_fallback is a solution like ok, told apart only as a
    // diagnostic in the status column: no finding.
    if (s == "ok_after_fallback") {
      continue;
    } else if (s.rfind("ok_", 0) == 0) {
      text = s.find("dropped") != std::string::npos
                 ? "a volatile below the model's absent threshold dropped from the calculation"
                 : "result whose status qualifies ok";
    } else {
      continue;
    }
    for (std::size_t i = 0; i < r.size(); ++i) {
      if (to_string(r[i].status) == s)
        f.add(i, "status " + s + ": " + text, s.find("dropped") != std::string::npos ? "dropped" : "qualified");
    }
  }
}

// NaN where a state has no fluid (a fluid weight fraction of 0).
std::vector<double> without_fluid_nan(std::vector<double> v, const std::vector<double>& fluid_wt_fraction) {
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (fluid_wt_fraction[i] == 0.0) v[i] = std::nan("");
  }
  return v;
}

double log10_of(double v) { return v > 0 ? std::log10(v) : (v == 0 ? -INFINITY : std::nan("")); }

// A column of the field of every result.
template <class Result, class Get>
std::vector<double> field(const std::vector<Result>& r, Get get) {
  std::vector<double> out(r.size());
  for (std::size_t i = 0; i < r.size(); ++i) out[i] = get(r[i]);
  return out;
}

std::vector<double> times(std::vector<double> v, double factor) {
  for (double& x : v) x *= factor;
  return v;
}

// A content exactly as given reads as the table's own number (1.8, not 1.8000000000000003).
std::vector<double> as_given(const std::vector<double>& fraction, const std::vector<double>& given, double per) {
  std::vector<double> out(fraction.size());
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = fraction[i] == given[i] / per ? given[i] : fraction[i] * per;
  return out;
}

}  // namespace

namespace {

// The analysis' own columns of a long table: not an oxide, a volatile or a
// condition the calculation reads, each row repeating its analysis'.
std::vector<OutColumn> identity_columns(const Table& table_, const Analyses& a, const std::vector<std::size_t>& owner) {
  std::set<const Column*> used;
  for (const auto& [name, c] : a.columns) used.insert(c);
  for (const auto& [name, c] : a.extra) used.insert(c);
  std::vector<OutColumn> cols;
  for (const Column& c : table_.columns) {
    if (used.count(&c)) continue;
    OutColumn o;
    o.name = c.name;
    o.input = &c;
    o.rows = owner;
    cols.push_back(std::move(o));
  }
  return cols;
}

// The coverage distance of row r (its melt's oxides at T and P), with the
// finding where it lies far from the experiments.
double coverage_distance(Findings& f, std::size_t r, const Coverage& coverage, const std::array<double, 10>& oxides,
                         double temperature_K, double pressure_Pa) {
  const double d = coverage.distance(oxides, temperature_K, pressure_Pa);
  if (d > coverage.threshold()) {
    f.add(r,
          "coverage distance " +
              beyond(d, std::nullopt, std::strtod(fixed(coverage.threshold(), 2).c_str(), nullptr), 3) + " above " +
              fixed(coverage.threshold(), 2) + ": far from the experiments",
          "coverage");
  }
  return d;
}

// Each analysis' results one after another: the analysis of each and its
// number within the analysis' results.
template <class Result>
void one_after_another(const std::vector<std::vector<Result>>& per_analysis, std::vector<std::size_t>& owner,
                       std::vector<Result>& results, std::vector<double>& number) {
  for (std::size_t i = 0; i < per_analysis.size(); ++i) {
    for (std::size_t k = 0; k < per_analysis[i].size(); ++k) {
      owner.push_back(i);
      results.push_back(per_analysis[i][k]);
      number.push_back(static_cast<double>(k));
    }
  }
}

// The rows of a long table (paths, curves): each analysis' results one
// after another, the analysis of each row and its number within it, the
// findings of each row (its analysis' inputs, its status, a pressure above
// the experiments', the coverage distance far from them) and its coverage
// distance.
template <class Result>
struct LongRows {
  std::vector<std::size_t> owner;
  std::vector<Result> results;
  std::vector<double> number;
  std::vector<double> distance;
  Findings findings;
};

template <class Result>
LongRows<Result> long_rows(const Analyses& a, const std::vector<std::vector<Result>>& per_analysis,
                           const std::vector<double>& kelvin, const Coverage& coverage) {
  std::vector<std::size_t> owner;
  std::vector<Result> results;
  std::vector<double> number;
  one_after_another(per_analysis, owner, results, number);
  const std::size_t m = results.size();
  const Findings inputs = input_findings(a, kelvin, nullptr, coverage);
  Findings f = Findings::repeated(inputs, owner);
  status_findings(f, results);
  for (std::size_t r = 0; r < m; ++r) {
    if (results[r].pressure_Pa > kTestedMaxPressure_Pa) f.add(r, pressure_high(results[r].pressure_Pa), "p_high");
  }
  std::vector<double> distance(m);
  for (std::size_t r = 0; r < m; ++r) {
    distance[r] =
        coverage_distance(f, r, coverage, a.oxides(owner[r]), results[r].temperature_K, results[r].pressure_Pa);
  }
  return {std::move(owner), std::move(results), std::move(number), std::move(distance), std::move(f)};
}

}  // namespace

// The long table of a published model's decompression paths, as the
// Python package's: each analysis' own columns, its row and step, the
// step's conditions, totals, dissolved contents, fluid, status and
// messages, the coverage distance and the warnings (those of the analysis'
// inputs, the coverage distance far from the experiments, the model's
// calibration warnings, a trace set to 0 after the fluid's removal).
std::vector<OutColumn> TableCalculation::model_path_columns(std::vector<std::string>* summary) const {
  const Part& part = *parts_[0];
  const Analyses& a = *part.a;
  std::vector<std::size_t> owner;
  std::vector<engine::MagmaState> steps;
  std::vector<double> step_number;
  one_after_another(part.model_paths, owner, steps, step_number);
  const std::size_t m = steps.size();
  Findings f = Findings::repeated(input_findings(a, part.kelvin, nullptr, coverage_), owner);
  std::vector<double> distance(m);
  for (std::size_t r = 0; r < m; ++r) {
    distance[r] = coverage_distance(f, r, coverage_, a.oxides(owner[r]), steps[r].temperature_K, steps[r].pressure_Pa);
  }
  for (std::size_t r = 0; r < m; ++r) {
    if (!steps[r].diagnostics.warnings.empty())
      f.add(r, join(steps[r].diagnostics.warnings, "; "), "calibration:" + part.model);
  }
  for (std::size_t r = 0; r < m; ++r) {
    if (steps[r].h2o_set_to_zero || steps[r].co2_set_to_zero)
      f.add(r, engine::absent_note(steps[r], engine::kAbsentWtFraction), "dropped");
  }
  std::vector<OutColumn> cols = identity_columns(table_, a, owner);
  std::vector<double> row(m);
  for (std::size_t r = 0; r < m; ++r) row[r] = static_cast<double>(owner[r]);
  cols.push_back(numbers("row", row));
  cols.push_back(numbers("step", step_number));
  const std::vector<double> kelvin = field(steps, [](const auto& x) { return x.temperature_K; });
  std::vector<double> t_out = kelvin;
  if (!options_.kelvin) {
    for (double& t : t_out) t -= kZeroCelsius_K;
  }
  cols.push_back(numbers(options_.bar ? ResultName("P_bar") : ResultName("P_MPa"),
                         pressures_in(field(steps, [](const auto& x) { return x.pressure_Pa; }), options_.bar)));
  cols.push_back(numbers(options_.kelvin ? ResultName("T_K") : ResultName("T_C"), t_out));
  cols.push_back(numbers("H2O_total_wt", times(field(steps, [](const auto& x) { return x.total.h2o; }), 100.0)));
  cols.push_back(numbers("CO2_total_ppm", times(field(steps, [](const auto& x) { return x.total.co2; }), 1e6)));
  cols.push_back(
      numbers("H2O_melt_wt", times(field(steps, [](const auto& x) { return x.h2o_dissolved_wt_fraction; }), 100.0)));
  cols.push_back(
      numbers("CO2_melt_ppm", times(field(steps, [](const auto& x) { return x.co2_dissolved_wt_fraction; }), 1e6)));
  // A step without fluid has no fluid composition; the first step of a path from the saturation pressure, the
  // melt saturated with no fluid yet, has that of the incipient fluid.
  std::vector<double> xh2o(m), xco2(m);
  for (std::size_t r = 0; r < m; ++r) {
    const bool incipient = part.pressures.pa.empty() && step_number[r] == 0.0;
    const bool no_fluid = steps[r].fluid_wt_fraction == 0.0 && !incipient;
    const double x = steps[r].fluid_h2o_mole_fraction;
    xh2o[r] = no_fluid ? std::nan("") : x;
    xco2[r] = no_fluid ? std::nan("") : 1.0 - x;
  }
  cols.push_back(numbers("XH2O_fluid", xh2o));
  cols.push_back(numbers("XCO2_fluid", xco2));
  cols.push_back(numbers("fluid_wt_frac", field(steps, [](const auto& x) { return x.fluid_wt_fraction; })));
  std::vector<std::string> status(m), messages(m);
  for (std::size_t r = 0; r < m; ++r) {
    status[r] = std::string(models::to_string(steps[r].diagnostics.outcome));
    messages[r] = steps[r].diagnostics.detail;
  }
  cols.push_back(texts("status", status));
  cols.push_back(texts("messages", messages));
  cols.push_back(numbers("coverage_distance", distance));
  cols.push_back(texts("warnings", f.column()));
  if (summary != nullptr) *summary = one_model_summary(f, m, part.model);
  return cols;
}

// The long table of the decompression paths of the library's own model: each analysis' own columns that
// the calculation does not read, its row and step, the step's state, its
// coverage distance and warnings (those of the analysis' inputs, then the
// step's).
std::vector<OutColumn> TableCalculation::path_columns(std::vector<std::string>* summary) const {
  if (!parts_[0]->own) return model_path_columns(summary);
  const Part& part = *parts_[0];
  const Analyses& a = *part.a;
  const ResultName P = options_.bar ? ResultName("P_bar") : ResultName("P_MPa");
  const ResultName T = options_.kelvin ? ResultName("T_K") : ResultName("T_C");
  const LongRows<SaturationState> rows = long_rows(a, part.own_paths, part.kelvin, coverage_);
  const std::vector<std::size_t>& owner = rows.owner;
  const std::vector<SaturationState>& steps = rows.results;
  const std::vector<double>& step_number = rows.number;
  const std::vector<double>& distance = rows.distance;
  Findings f = rows.findings;
  const std::size_t m = steps.size();
  std::vector<OutColumn> cols = identity_columns(table_, a, owner);
  std::vector<double> row(m);
  for (std::size_t r = 0; r < m; ++r) row[r] = static_cast<double>(owner[r]);
  cols.push_back(numbers("row", row));
  cols.push_back(numbers("step", step_number));
  // A content or temperature exactly the analysis' own reads as the table's number.
  auto given = [&](auto get, const std::vector<double>& table_values, double per) {
    std::vector<double> out(m);
    for (std::size_t r = 0; r < m; ++r) {
      const double fraction = get(steps[r]), own = table_values[owner[r]];
      out[r] = fraction == own / per ? own : fraction * per;
    }
    return out;
  };
  const auto& h2o = a.value("H2O");
  const auto& co2 = a.value("CO2");
  const std::vector<double> own_shown = a.temperature_shown(options_, part.kelvin);
  std::vector<double> t_out(m);
  for (std::size_t r = 0; r < m; ++r) {
    const double k = steps[r].temperature_K;
    t_out[r] = k == part.kelvin[owner[r]] ? own_shown[owner[r]] : (options_.kelvin ? k : k - kZeroCelsius_K);
  }
  cols.push_back(numbers(P, pressures_in(field(steps, [](const auto& x) { return x.pressure_Pa; }), options_.bar)));
  cols.push_back(numbers(T, t_out));
  cols.push_back(numbers("H2O_total_wt", given([](const auto& x) { return x.h2o_total_wt_fraction; }, h2o, 100.0)));
  cols.push_back(numbers("CO2_total_ppm", given([](const auto& x) { return x.co2_total_wt_fraction; }, co2, 1e6)));
  cols.push_back(numbers("H2O_melt_wt", given([](const auto& x) { return x.h2o_dissolved_wt_fraction; }, h2o, 100.0)));
  cols.push_back(numbers("CO2_melt_ppm", given([](const auto& x) { return x.co2_dissolved_wt_fraction; }, co2, 1e6)));
  // A step without fluid has no fluid composition; the first step of a path from the saturation pressure, the
  // melt saturated with no fluid yet, has that of the incipient fluid.
  std::vector<double> fluid = field(steps, [](const auto& x) { return x.properties.fluid_weight_fraction; });
  if (part.pressures.pa.empty()) {
    for (std::size_t r = 0; r < m; ++r) {
      if (step_number[r] == 0.0) fluid[r] = 1.0;
    }
  }
  cols.push_back(numbers(
      "XH2O_fluid", without_fluid_nan(field(steps, [](const auto& x) { return x.fluid.h2o_mole_fraction; }), fluid)));
  cols.push_back(numbers(
      "XCO2_fluid", without_fluid_nan(field(steps, [](const auto& x) { return x.fluid.co2_mole_fraction; }), fluid)));
  cols.push_back(
      numbers("fluid_wt_frac", field(steps, [](const auto& x) { return x.properties.fluid_weight_fraction; })));
  cols.push_back(
      numbers("gas_vol_frac", field(steps, [](const auto& x) { return x.properties.fluid_volume_fraction; })));
  cols.push_back(numbers("rho_melt_kgm3", field(steps, [](const auto& x) { return x.properties.melt_density_kg_m3; })));
  cols.push_back(
      numbers("rho_fluid_kgm3", field(steps, [](const auto& x) { return x.properties.fluid_density_kg_m3; })));
  cols.push_back(
      numbers("rho_mix_kgm3", field(steps, [](const auto& x) { return x.properties.mixture_density_kg_m3; })));
  cols.push_back(numbers("log10_visc_melt_Pas",
                         field(steps, [](const auto& x) { return log10_of(x.properties.melt_viscosity_Pa_s); })));
  cols.push_back(numbers("log10_visc_magma_Pas",
                         field(steps, [](const auto& x) { return log10_of(x.properties.magma_viscosity_Pa_s); })));
  std::vector<std::string> status(m), messages(m);
  for (std::size_t r = 0; r < m; ++r) {
    status[r] = std::string(to_string(steps[r].status));
    messages[r] = stripped(steps[r].messages);
  }
  cols.push_back(texts("status", status));
  cols.push_back(texts("messages", messages));
  cols.push_back(numbers("coverage_distance", distance));
  cols.push_back(texts("warnings", f.column()));
  if (summary != nullptr) *summary = one_model_summary(f, m, part.model);
  return cols;
}

// The long table of the isobars: each analysis' own columns, its row and
// point, the point's pressure, temperature, fluid and dissolved contents and
// status, its coverage distance and warnings.
std::vector<OutColumn> TableCalculation::curve_columns(std::vector<std::string>* summary) const {
  const Part& part = *parts_[0];
  const Analyses& a = *part.a;
  const LongRows<DissolvedAtFluid> rows = long_rows(a, part.own_curves, part.kelvin, coverage_);
  const std::vector<std::size_t>& owner = rows.owner;
  const std::vector<DissolvedAtFluid>& points = rows.results;
  const std::vector<double>& point_number = rows.number;
  const std::vector<double>& distance = rows.distance;
  Findings f = rows.findings;
  const std::size_t m = points.size();
  std::vector<OutColumn> cols = identity_columns(table_, a, owner);
  std::vector<double> row(m);
  for (std::size_t r = 0; r < m; ++r) row[r] = static_cast<double>(owner[r]);
  cols.push_back(numbers("row", row));
  cols.push_back(numbers("point", point_number));
  cols.push_back(numbers(options_.bar ? ResultName("P_bar") : ResultName("P_MPa"),
                         pressures_in(field(points, [](const auto& x) { return x.pressure_Pa; }), options_.bar)));
  std::vector<double> t(m);
  for (std::size_t r = 0; r < m; ++r) {
    t[r] = options_.kelvin ? points[r].temperature_K : points[r].temperature_K - kZeroCelsius_K;
  }
  cols.push_back(numbers(options_.kelvin ? ResultName("T_K") : ResultName("T_C"), t));
  cols.push_back(numbers("XH2O_fluid", field(points, [](const auto& x) { return x.fluid.h2o_mole_fraction; })));
  cols.push_back(
      numbers("H2O_melt_wt", times(field(points, [](const auto& x) { return x.h2o_dissolved_wt_fraction; }), 100.0)));
  cols.push_back(
      numbers("CO2_melt_ppm", times(field(points, [](const auto& x) { return x.co2_dissolved_wt_fraction; }), 1e6)));
  std::vector<std::string> status(m);
  for (std::size_t r = 0; r < m; ++r) status[r] = std::string(to_string(points[r].status));
  cols.push_back(texts("status", status));
  cols.push_back(numbers("coverage_distance", distance));
  cols.push_back(texts("warnings", f.column()));
  if (summary != nullptr) *summary = one_model_summary(f, m, part.model);
  return cols;
}

std::size_t TableCalculation::result_rows() const {
  std::size_t m = 0;
  if (options_.calculation == Calculation::decompression_path) {
    for (const auto& p : parts_[0]->own_paths) m += p.size();
    for (const auto& p : parts_[0]->model_paths) m += p.size();
  } else if (options_.calculation == Calculation::isobars) {
    for (const auto& c : parts_[0]->own_curves) m += c.size();
  } else {
    m = table_.rows;
  }
  return m;
}

std::vector<OutColumn> TableCalculation::columns() const { return build(nullptr); }

std::vector<std::string> TableCalculation::summary() const {
  std::vector<std::string> lines;
  build(&lines);
  return lines;
}

std::vector<OutColumn> TableCalculation::build(std::vector<std::string>* summary) const {
  if (options_.calculation == Calculation::decompression_path) return path_columns(summary);
  if (options_.calculation == Calculation::isobars) return curve_columns(summary);
  const bool several = parts_.size() > 1 || stripped(options_.model) == "all";
  std::vector<std::pair<std::string, SummaryCount>> counts;
  std::map<std::string, std::string> notes;
  const std::size_t n = table_.rows;
  const ResultName P = options_.bar ? ResultName("P_bar") : ResultName("P_MPa");
  const ResultName T = options_.kelvin ? ResultName("T_K") : ResultName("T_C");
  const Calculation kind = options_.calculation;
  std::vector<std::vector<OutColumn>> tables;
  for (const auto& part : parts_) {
    const Analyses& a = *part->a;
    const bool given_pressure = kind != Calculation::saturation_pressure;
    Findings f = input_findings(a, part->kelvin, given_pressure ? &part->pressures.pa : nullptr, coverage_);
    std::vector<double> pressure = given_pressure ? part->pressures.pa : std::vector<double>(n);
    std::vector<double> distance(n);
    std::vector<std::string> status(n), messages(n);
    std::vector<OutColumn> cols;
    auto coverage = [&]() {
      for (std::size_t i = 0; i < n; ++i) {
        distance[i] = coverage_distance(f, i, coverage_, a.oxides(i), part->kelvin[i], pressure[i]);
      }
    };
    // The conditions: the pressure (unless the table has it under the output's name) and the temperature.
    auto conditions = [&](const std::vector<double>& shown_pressure, bool pressure_in_table) {
      if (!pressure_in_table) cols.push_back(numbers(P, shown_pressure));
      if (auto t = a.temperature_column(options_, part->kelvin)) cols.push_back(numbers(T, *t));
    };
    auto calibration = [&](const auto& r) {
      // The model's notices (a volatile a one-volatile model left out), then its calibration warnings.
      for (std::size_t i = 0; i < n; ++i) {
        if (!r[i].diagnostics.notices.empty())
          f.add(i, join(r[i].diagnostics.notices, "; "), "other_volatile:" + part->model);
      }
      for (std::size_t i = 0; i < n; ++i) {
        if (!r[i].diagnostics.warnings.empty())
          f.add(i, join(r[i].diagnostics.warnings, "; "), "calibration:" + part->model);
        status[i] = std::string(models::to_string(r[i].diagnostics.outcome));
        messages[i] = r[i].diagnostics.detail;
      }
    };
    auto outcome = [&](const auto& r) {
      for (std::size_t i = 0; i < n; ++i) {
        status[i] = std::string(to_string(r[i].status));
        messages[i] = stripped(r[i].messages);
      }
    };
    const std::vector<double> shown_pressure = given_pressure ? part->pressures.shown : std::vector<double>();
    const bool pressure_in_table = given_pressure && part->pressures.in_table;
    if (kind == Calculation::saturation_pressure && part->own) {
      const auto& r = part->own_pressures;
      pressure = field(r, [](const auto& x) { return x.pressure_Pa; });
      status_findings(f, r);
      for (std::size_t i = 0; i < n; ++i) {
        if (pressure[i] > kTestedMaxPressure_Pa) f.add(i, pressure_high(pressure[i]), "p_high");
      }
      coverage();
      outcome(r);
      conditions(pressures_in(pressure, options_.bar), false);
      cols.push_back(numbers("H2O_wt", as_given(field(r, [](const auto& x) { return x.h2o_dissolved_wt_fraction; }),
                                                a.value("H2O"), 100.0)));
      cols.push_back(numbers("CO2_ppm", as_given(field(r, [](const auto& x) { return x.co2_dissolved_wt_fraction; }),
                                                 a.value("CO2"), 1e6)));
      cols.push_back(numbers("XH2O_fluid", field(r, [](const auto& x) { return x.fluid.h2o_mole_fraction; })));
      cols.push_back(numbers("XCO2_fluid", field(r, [](const auto& x) { return x.fluid.co2_mole_fraction; })));
      cols.push_back(numbers("rho_melt_kgm3", field(r, [](const auto& x) { return x.properties.melt_density_kg_m3; })));
      cols.push_back(numbers("log10_visc_melt_Pas",
                             field(r, [](const auto& x) { return log10_of(x.properties.melt_viscosity_Pa_s); })));
    } else if (kind == Calculation::saturation_pressure) {
      const auto& r = part->pressure_results;
      pressure = field(r, [](const auto& x) { return x.pressure_Pa; });
      coverage();
      calibration(r);
      const std::vector<double> x = field(r, [](const auto& y) { return y.fluid_h2o_mole_fraction; });
      conditions(pressures_in(pressure, options_.bar), false);
      cols.push_back(numbers("H2O_wt", a.value("H2O")));
      cols.push_back(numbers("CO2_ppm", a.value("CO2")));
      cols.push_back(numbers("XH2O_fluid", x));
      std::vector<double> xco2(n);
      for (std::size_t i = 0; i < n; ++i) xco2[i] = 1.0 - x[i];
      cols.push_back(numbers("XCO2_fluid", xco2));
    } else if (kind == Calculation::saturation_state && part->own) {
      const auto& r = part->own_states;
      status_findings(f, r);
      coverage();
      outcome(r);
      conditions(shown_pressure, pressure_in_table);
      cols.push_back(numbers(
          "H2O_melt_wt",
          as_given(field(r, [](const auto& x) { return x.h2o_dissolved_wt_fraction; }), a.value("H2O"), 100.0)));
      cols.push_back(
          numbers("CO2_melt_ppm",
                  as_given(field(r, [](const auto& x) { return x.co2_dissolved_wt_fraction; }), a.value("CO2"), 1e6)));
      // A state without fluid has no fluid composition.
      const std::vector<double> fluid = field(r, [](const auto& x) { return x.properties.fluid_weight_fraction; });
      cols.push_back(numbers(
          "XH2O_fluid", without_fluid_nan(field(r, [](const auto& x) { return x.fluid.h2o_mole_fraction; }), fluid)));
      cols.push_back(numbers(
          "XCO2_fluid", without_fluid_nan(field(r, [](const auto& x) { return x.fluid.co2_mole_fraction; }), fluid)));
      cols.push_back(numbers("fluid_wt_frac", fluid));
      cols.push_back(
          numbers("gas_vol_frac", field(r, [](const auto& x) { return x.properties.fluid_volume_fraction; })));
      cols.push_back(numbers("rho_melt_kgm3", field(r, [](const auto& x) { return x.properties.melt_density_kg_m3; })));
      cols.push_back(
          numbers("rho_fluid_kgm3", field(r, [](const auto& x) { return x.properties.fluid_density_kg_m3; })));
      cols.push_back(
          numbers("rho_mix_kgm3", field(r, [](const auto& x) { return x.properties.mixture_density_kg_m3; })));
      cols.push_back(numbers("log10_visc_melt_Pas",
                             field(r, [](const auto& x) { return log10_of(x.properties.melt_viscosity_Pa_s); })));
      cols.push_back(numbers("log10_visc_magma_Pas",
                             field(r, [](const auto& x) { return log10_of(x.properties.magma_viscosity_Pa_s); })));
    } else if (kind == Calculation::saturation_state) {
      const auto& r = part->state_results;
      coverage();
      calibration(r);
      conditions(shown_pressure, pressure_in_table);
      const std::vector<double> x = field(r, [](const auto& y) { return y.fluid_h2o_mole_fraction; });
      cols.push_back(
          numbers("H2O_melt_wt", times(field(r, [](const auto& y) { return y.h2o_dissolved_wt_fraction; }), 100.0)));
      cols.push_back(
          numbers("CO2_melt_ppm", times(field(r, [](const auto& y) { return y.co2_dissolved_wt_fraction; }), 1e6)));
      cols.push_back(numbers("XH2O_fluid", x));
      std::vector<double> xco2(n);
      for (std::size_t i = 0; i < n; ++i) xco2[i] = 1.0 - x[i];
      cols.push_back(numbers("XCO2_fluid", xco2));
      cols.push_back(numbers("fluid_wt_frac", field(r, [](const auto& y) { return y.fluid_wt_fraction; })));
    } else if (part->own) {
      const auto& r = part->own_dissolved;
      status_findings(f, r);
      coverage();
      outcome(r);
      conditions(shown_pressure, pressure_in_table);
      if (!part->fluids_in_table) cols.push_back(numbers("XH2O_fluid", part->fluids));
      cols.push_back(
          numbers("H2O_melt_wt", times(field(r, [](const auto& x) { return x.h2o_dissolved_wt_fraction; }), 100.0)));
      cols.push_back(
          numbers("CO2_melt_ppm", times(field(r, [](const auto& x) { return x.co2_dissolved_wt_fraction; }), 1e6)));
      cols.push_back(numbers(options_.bar ? ResultName("P_check_bar") : ResultName("P_check_MPa"),
                             pressures_in(field(r, [](const auto& x) { return x.check_pressure_Pa; }), options_.bar)));
      cols.push_back(
          numbers("XH2O_fluid_check", field(r, [](const auto& x) { return x.check_fluid_h2o_mole_fraction; })));
    } else {
      const auto& r = part->dissolved_results;
      coverage();
      calibration(r);
      conditions(shown_pressure, pressure_in_table);
      if (!part->fluids_in_table) cols.push_back(numbers("XH2O_fluid", part->fluids));
      cols.push_back(numbers("H2O_melt_wt", times(field(r, [](const auto& x) { return x.h2o_wt_fraction; }), 100.0)));
      cols.push_back(numbers("CO2_melt_ppm", times(field(r, [](const auto& x) { return x.co2_wt_fraction; }), 1e6)));
    }
    cols.push_back(numbers("coverage_distance", distance));
    cols.push_back(texts("status", status));
    cols.push_back(texts("messages", messages));
    // The columns the library's own model leaves out among several are said once for the table (as the
    // command line's summary says them), not in the rows' warnings.
    const std::vector<std::string> warnings = f.column();
    cols.push_back(texts("warnings", warnings));
    tables.push_back(joined(table_, std::move(cols)));
    gather(counts, notes, f, n, part->model, several);
  }
  if (summary != nullptr) *summary = summary_lines(counts, notes);
  if (!several) return tables[0];
  // One column set per model, each named with the model; the conditions given (and the coverage distance
  // of a state or of dissolved contents, at the pressure given) once; the warnings last.
  std::set<std::string> shared = {"T_C", "T_K"};
  if (kind != Calculation::saturation_pressure) shared.insert({"P_MPa", "P_bar", "coverage_distance"});
  if (kind == Calculation::dissolved_at_fluid) shared.insert("XH2O_fluid");
  std::vector<OutColumn> out, warnings;
  std::set<std::string> taken;
  for (const Column& c : table_.columns) {
    OutColumn o;
    o.name = c.name;
    o.input = &c;
    o.as_written = !read_header(c.name);
    out.push_back(std::move(o));
    taken.insert(c.name);
  }
  for (std::size_t k = 0; k < parts_.size(); ++k) {
    for (OutColumn& c : tables[k]) {
      if (c.input != nullptr) continue;
      if (shared.count(c.name)) {
        if (!taken.count(c.name)) {
          taken.insert(c.name);
          out.push_back(c);
        }
        continue;
      }
      const bool is_warnings = c.name == "warnings";
      c.name += "_" + parts_[k]->model;
      (is_warnings ? warnings : out).push_back(c);
    }
  }
  out.insert(out.end(), warnings.begin(), warnings.end());
  return out;
}

std::string TableCalculation::csv() const { return write_csv(columns(), result_rows()); }

}  // namespace kemtrav::web
