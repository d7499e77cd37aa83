/*
 * Scales the ten features of a melt and its conditions by their spread over a table of
 * experiments, then finds the nearest experiment by scanning them all. The constructor does the
 * preparation, and its order matters: features, then scales, then scaled points, then the
 * threshold. The const queries must go through the same features() and scale_ as the stored
 * points, or the distances mean nothing. points_ and classes_ run in parallel, one entry per table
 * row.
 */
#include "coverage.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "csv.hpp"

namespace kemtrav::web {
namespace {

// FeO of the iron of Fe2O3: 2 M(FeO) / M(Fe2O3).
constexpr double kFeOPerFe2O3 = 2.0 * 71.846 / 159.69;

// Slots 0 to 7 hold the oxides, 8 the temperature and 9 the log pressure (1e8 Pa gives 2);
// composition_class relies on that order. Oxides summing to zero give NaN, which the queries
// catch.
std::array<double, 10> features(const std::array<double, 10>& ox, double temperature_K, double pressure_Pa) {
  const double feot = ox[4] + kFeOPerFe2O3 * ox[3];
  // As the Python package's numpy sums: the seven oxides one after the other.
  const double total = (feot + ox[5]) + ((((((ox[0] + ox[1]) + ox[2]) + ox[6]) + ox[7]) + ox[8]) + ox[9]);
  const double scale = 100.0 / total;
  return {ox[0] * scale, ox[1] * scale, ox[2] * scale, feot * scale,  ox[6] * scale,
          ox[7] * scale, ox[8] * scale, ox[9] * scale, temperature_K, std::log10(pressure_Pa / 1e6)};
}

// The Euclidean distance, its ten squares summed as numpy sums ten numbers
// (pairwise: the first eight in pairs, then the last two one by one), so
// that the page's distances are the Python package's to the last bit.
double distance_between(const std::array<double, 10>& a, const std::array<double, 10>& b) {
  std::array<double, 10> d;
  for (int k = 0; k < 10; ++k) d[k] = (a[k] - b[k]) * (a[k] - b[k]);
  const double eight = ((d[0] + d[1]) + (d[2] + d[3])) + ((d[4] + d[5]) + (d[6] + d[7]));
  return std::sqrt((eight + d[8]) + d[9]);
}

}  // namespace

Coverage::Coverage(const std::string& experiments) {
  const Table t = read_csv(experiments, "experiments.csv");
  auto column = [&](const std::string& name) -> const Column& {
    for (const Column& c : t.columns) {
      if (c.name == name) return c;
    }
    throw TableError("experiments.csv: no column " + name);
  };
  const char* oxides[] = {"SiO2", "TiO2", "Al2O3", "Fe2O3", "FeO", "MnO", "MgO", "CaO", "Na2O", "K2O"};
  const Column& T = column("T_K");
  const Column& P = column("P_MPa");
  std::vector<std::array<double, 10>> ox(t.rows), raw(t.rows);
  for (int k = 0; k < 10; ++k) {
    const Column& c = column(oxides[k]);
    for (std::size_t i = 0; i < t.rows; ++i) ox[i][k] = c.numbers[i];
  }
  for (std::size_t i = 0; i < t.rows; ++i) raw[i] = features(ox[i], T.numbers[i], P.numbers[i] * 1e6);
  const double n = static_cast<double>(t.rows);
  for (int k = 0; k < 10; ++k) {
    double sum = 0.0;
    for (const auto& r : raw) sum += r[k];
    const double mean = sum / n;
    double squares = 0.0;
    for (const auto& r : raw) squares += (r[k] - mean) * (r[k] - mean);
    scale_[k] = std::sqrt(squares / n);
  }
  const Column& names = column("comp_class");
  for (std::size_t i = 0; i < t.rows; ++i) {
    // A column without any value is read as numbers, not text, so its experiments all get the
    // class "".
    const std::string c = names.kind == Column::Kind::text ? names.cells[i] : std::string();
    classes_.push_back(c);
    auto [at, fresh] = class_t_.emplace(c, std::make_pair(T.numbers[i], T.numbers[i]));
    if (!fresh) {
      at->second.first = std::min(at->second.first, T.numbers[i]);
      at->second.second = std::max(at->second.second, T.numbers[i]);
    }
  }
  points_ = raw;
  for (auto& p : points_) {
    // The mean is not subtracted, since it would cancel in the differences between points.
    for (int k = 0; k < 10; ++k) p[k] /= scale_[k];
  }
  // The melt of each experiment: the same ten oxides as published.
  std::map<std::array<double, 10>, int> melts;
  std::vector<int> melt(t.rows);
  // The size is read before the insertion, so new melts are numbered 0, 1, 2 and a repeated one
  // keeps its first number.
  for (std::size_t i = 0; i < t.rows; ++i) melt[i] = melts.emplace(ox[i], static_cast<int>(melts.size())).first->second;
  std::vector<double> nearest(t.rows, std::numeric_limits<double>::infinity());
  for (std::size_t i = 0; i < t.rows; ++i) {
    for (std::size_t j = 0; j < t.rows; ++j) {
      if (melt[j] != melt[i]) nearest[i] = std::min(nearest[i], distance_between(points_[i], points_[j]));
    }
  }
  std::sort(nearest.begin(), nearest.end());
  // The 95th percentile, interpolated linearly between the two experiments around it.
  const double q = 0.95;
  // Zero-based position in the sorted distances, (n - 1) q rearranged: 11 experiments give about
  // 9.5, halfway between the tenth and eleventh.
  const double at = (n * q + (1.0 - q)) - 1.0;
  const auto below = static_cast<std::size_t>(std::floor(at));
  const double part = at - std::floor(at);
  const double a = nearest[below], b = nearest[std::min(below + 1, nearest.size() - 1)];
  // Both forms are the same line, measured from the nearer end; they can differ in rounding.
  threshold_ = part >= 0.5 ? b - (b - a) * (1.0 - part) : a + (b - a) * part;
}

double Coverage::distance(const std::array<double, 10>& oxides, double temperature_K, double pressure_Pa) const {
  std::array<double, 10> x = features(oxides, temperature_K, pressure_Pa);
  for (int k = 0; k < 10; ++k) {
    x[k] /= scale_[k];
    // Without this exit a NaN would lose every comparison in std::min and the result would be
    // infinity.
    if (!std::isfinite(x[k])) return std::nan("");
  }
  double best = std::numeric_limits<double>::infinity();
  for (const auto& p : points_) best = std::min(best, distance_between(x, p));
  return best;
}

std::string Coverage::composition_class(const std::array<double, 10>& oxides) const {
  // The temperature and pressure are placeholders, as only the first eight slots are compared.
  std::array<double, 10> x = features(oxides, 1.0, 1e6);
  for (int k = 0; k < 8; ++k) {
    x[k] /= scale_[k];
    if (!std::isfinite(x[k])) return "";
  }
  double best = std::numeric_limits<double>::infinity();
  std::size_t nearest = 0;
  for (std::size_t j = 0; j < points_.size(); ++j) {
    double sum = 0.0;
    for (int k = 0; k < 8; ++k) sum += (x[k] - points_[j][k]) * (x[k] - points_[j][k]);
    // Squared distances rank like distances, so no root is needed; on a tie the earlier row wins.
    if (sum < best) {
      best = sum;
      nearest = j;
    }
  }
  return classes_[nearest];
}

std::pair<double, double> Coverage::class_temperatures(const std::string& name) const {
  const auto at = class_t_.find(name);
  // Comparisons with NaN are false, so the class temperature check in table.cpp reports nothing
  // for an unknown class.
  if (at == class_t_.end()) return {std::nan(""), std::nan("")};
  return at->second;
}

}  // namespace kemtrav::web
