// The extension module _kemtrav: the library's melts, calculations and
// results for Python, in the library's units (Pa, K, weight fractions).  The
// package kemtrav builds its table functions and units on top of it.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "kemtrav/kemtrav.hpp"
#include "interruptible.hpp"
#include "model_bindings.hpp"

namespace py = pybind11;
using namespace kemtrav;

namespace {

// The positions are a contract with the code below. contents_from stores an oxide at its index
// here, total_iron_oxides reads fixed places (3 is Fe2O3, 4 is FeO), and the rows given to
// melts_from_array follow the same order, which Python sees as OXIDES. A name moved here alone
// would put contents under the wrong oxide without an error.
constexpr std::array<const char*, Melt::kOxides> kOxideNames = {"SiO2", "TiO2", "Al2O3", "Fe2O3", "FeO",
                                                                "MnO",  "MgO",  "CaO",   "Na2O",  "K2O"};

// "Type(a=..., b=...)" of attributes of a result as Python writes them; with
// `lines` one attribute a line, so that print() of a result reads as a list.
std::string fields_repr(const py::handle& self, const char* type, std::initializer_list<const char*> fields,
                        bool lines) {
  // Every field is written with a comma behind it, and the last comma is taken off at the end. For
  // type T with a=1 and b=2 the text grows from "T(" over "T(a=1," to "T(a=1, b=2," and ends as
  // "T(a=1, b=2)".
  std::string s = std::string(type) + "(";
  bool first = true;
  for (const char* field : fields) {
    // With lines the first field also starts on a new line; without, a space goes only between
    // fields.
    s += lines ? "\n    " : (first ? "" : " ");
    first = false;
    // The values are read as Python attributes, not from the C++ struct, so a nested fluid or
    // properties object prints through its own __repr__ and the status prints as its name. Each
    // name in the list must therefore be a bound attribute of the class; a misspelt one raises
    // AttributeError when the object is printed.
    s += std::string(field) + "=" + py::repr(self.attr(field)).cast<std::string>() + ",";
  }
  // Without any field there is no trailing comma, and the pop would take the opening parenthesis
  // instead.
  if (!first) s.pop_back();
  return s + ")";
}

// Oxide contents from a mapping of oxide names to numbers; names must be
// exactly those of the model (SiO2 ... K2O, and FeOT with total_iron).
std::array<double, Melt::kOxides> contents_from(const py::dict& given, bool total_iron) {
  // The braces set all ten contents to 0, so an oxide the mapping does not name counts as absent
  // and raises no error.
  std::array<double, Melt::kOxides> contents{};
  for (const auto& [key, value] : given) {
    const std::string name = py::cast<std::string>(key);
    int index = -1;
    for (int i = 0; i < Melt::kOxides; ++i) {
      // The comparison is exact and respects case: "sio2" matches nothing and ends in the
      // unknown-oxide error below.
      if (name == kOxideNames[i]) index = i;
    }
    // FeO would land in the same place as FeOT, where whichever came later in the mapping would
    // win, and Fe2O3 would go to a place that total_iron_oxides does not read. Both are refused so
    // that no iron is overwritten or dropped unnoticed.
    if (total_iron && (name == "Fe2O3" || name == "FeO")) {
      throw py::value_error("total iron is given as FeOT: " + name + " does not go with it");
    }
    // Total iron borrows the FeO place, from which total_iron_oxides takes it. Without total_iron
    // the name FeOT keeps index -1 and is refused as unknown.
    if (total_iron && name == "FeOT") index = 4;
    if (index < 0) {
      throw py::value_error(
          "unknown oxide '" + name +
          "' (the oxides are SiO2 TiO2 Al2O3 Fe2O3 FeO MnO MgO CaO Na2O K2O, or FeOT for total iron)");
    }
    contents[index] = py::cast<double>(value);
  }
  return contents;
}

// Contents for a melt with FeO and Fe2O3 given separately: total_iron is false, so a mapping with
// FeOT fails in contents_from before a Melt is made.
Melt melt_from(const py::dict& given, bool weight_fractions) {
  const auto c = contents_from(given, false);
  const Oxides oxides = Oxides::from_array(c);
  return weight_fractions ? Melt::from_weight_fractions(oxides) : Melt::from_wt_percent(oxides);
}

// Total-iron oxides from ten contents in the order of OXIDES, FeOT in the FeO place.
OxidesTotalIron total_iron_oxides(const double* c) {
  // c must point to ten values. c[3], the Fe2O3 place, is not read, so callers have to make sure
  // nothing is lost there: contents_from refuses the name Fe2O3 with total iron, and
  // melts_from_array refuses a column value other than 0.
  return {.SiO2 = c[0],
          .TiO2 = c[1],
          .Al2O3 = c[2],
          .FeOT = c[4],
          .MnO = c[5],
          .MgO = c[6],
          .CaO = c[7],
          .Na2O = c[8],
          .K2O = c[9]};
}

// The ratio goes on to the library as given; this function makes no check of its own on its range.
Melt melt_from_total_iron(const py::dict& given, double fe3_over_fe_total, bool weight_fractions) {
  const auto c = contents_from(given, true);
  const OxidesTotalIron oxides = total_iron_oxides(c.data());
  return weight_fractions ? Melt::from_weight_fractions_total_iron(oxides, fe3_over_fe_total)
                          : Melt::from_wt_percent_total_iron(oxides, fe3_over_fe_total);
}

// Melt(SiO2=..., ...), Melt(FeOT=..., fe3_over_fe_total=..., ...), in weight percent.
Melt melt_from_kwargs(const py::kwargs& kwargs) {
  // The keyword arguments are sorted into the oxides, which keep their names for contents_from to
  // check, and the one argument that is not an oxide. The decision between the two kinds of melt
  // waits until all are read, because keywords may come in any order.
  py::dict oxides;
  bool total_iron = false;
  bool has_ratio = false;
  double ratio = 0.0;
  for (const auto& [key, value] : kwargs) {
    const std::string name = py::cast<std::string>(key);
    if (name == "fe3_over_fe_total") {
      has_ratio = true;
      ratio = py::cast<double>(value);
    } else {
      // FeOT stays in the oxides as well; the flag only selects the path on which contents_from
      // accepts the name.
      if (name == "FeOT") total_iron = true;
      oxides[key] = value;
    }
  }
  // The split of total iron changes every result (a saturation pressure by
  // tens of per cent between Fe3+/FeT 0 and 0.3): it is never taken as 0 unsaid.
  if (total_iron && !has_ratio) {
    // An explicit 0 passes, because has_ratio and not the value of ratio records that the argument
    // was given.
    throw py::value_error(
        "total iron (FeOT) needs fe3_over_fe_total=, the ratio Fe3+/FeT (e.g. 0.15 for a basalt near QFM): it "
        "splits FeOT into FeO and Fe2O3 and changes the results; give 0 for all iron ferrous");
  }
  if (total_iron) return melt_from_total_iron(oxides, ratio, false);
  // Without FeOT there is nothing to split, and the ratio would otherwise be ignored silently.
  if (has_ratio) throw py::value_error("fe3_over_fe_total goes with total iron (FeOT)");
  return melt_from(oxides, false);
}

// The keys go in by index, and a Python dict keeps insertion order, so iterating over the result
// gives the oxides in the order of OXIDES.
py::dict contents_dict(const Melt::Contents& contents) {
  py::dict d;
  for (int i = 0; i < Melt::kOxides; ++i) d[kOxideNames[i]] = contents[i];
  return d;
}

std::string status_name(Status s) { return std::string(to_string(s)); }

// The warnings of a result as one text, "; " between them ("" for none).
std::string joined(const std::vector<std::string>& warnings) {
  // The separator depends on the text so far, so none leads or trails: the warnings "a" and "b"
  // give "a; b", and a single "a" stays "a".
  std::string text;
  for (const std::string& w : warnings) text += (text.empty() ? "" : "; ") + w;
  return text;
}

// A 1-d array of doubles of the batch length (a scalar stands for every entry).
std::vector<double> column(const py::handle& values, std::size_t n, const char* name) {
  // ensure gives an empty object instead of raising when the conversion fails, which the next line
  // turns into an error naming the argument. forcecast lets lists and integer arrays in, and
  // c_style makes the values contiguous even for a strided slice; the pointer range copied at the
  // end relies on that.
  auto a = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(values);
  if (!a) throw py::type_error(std::string(name) + ": not an array of numbers");
  // A Python number arrives as an array of no dimensions and is repeated n times, so the callers
  // can index every column with i.
  if (a.ndim() == 0) return std::vector<double>(n, *a.data());
  // Only a scalar is spread. An array of length 1 is an array like any other: [1473.0] for a batch
  // of 3 is refused with "1 values for 3 melts".
  if (a.ndim() != 1 || static_cast<std::size_t>(a.shape(0)) != n) {
    throw py::value_error(std::string(name) + ": " + std::to_string(a.size()) + " values for " + std::to_string(n) +
                          " melts");
  }
  return std::vector<double>(a.data(), a.data() + n);
}

// A bare Melt becomes a vector of one, so from here on it is treated exactly like a list holding
// one melt: batch_length and melt_at both let that single melt stand for every entry.
std::vector<Melt> melts_of(const py::handle& melts) {
  if (py::isinstance<Melt>(melts)) return {py::cast<Melt>(melts)};
  return py::cast<std::vector<Melt>>(melts);
}

// The batch length: that of the melts, or of the longest array with a single melt.
std::size_t batch_length(const std::vector<Melt>& melts, std::initializer_list<py::handle> arrays) {
  // Several melts, or an empty list, fix the length by themselves, and column then refuses arrays
  // that differ from it. A single melt takes the longest array: with 5 pressures, a scalar
  // temperature and 3 water contents the length is 5, and column reports the water contents as 3
  // values for 5 melts.
  if (melts.size() != 1) return melts.size();
  std::size_t n = 1;
  for (const auto& h : arrays) {
    auto a = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(h);
    // Input that is no array of numbers, or has more than one dimension, is passed over here
    // because column meets it next and can name the argument in its error. An empty array leaves
    // the length at 1 and is refused there too.
    if (a && a.ndim() == 1) n = std::max<std::size_t>(n, a.shape(0));
  }
  return n;
}

// Unless there is exactly one melt, i must be below melts.size(). That holds because n comes from
// batch_length or from melts.size(), and the loops run below n.
const Melt& melt_at(const std::vector<Melt>& melts, std::size_t i) { return melts.size() == 1 ? melts[0] : melts[i]; }

// The inputs of the batch calculations: melt i (one melt stands for all)
// with entry i of each array (a scalar stands for every entry).
std::vector<StateInput> state_inputs(const std::vector<Melt>& melts, std::size_t n, const py::handle& p,
                                     const py::handle& t, const py::handle& h2o, const py::handle& co2) {
  // All columns are brought to length n before the loop, which is what makes the unchecked
  // indexing below valid. The names are those of the Python arguments, since they appear in the
  // error messages. The braces in the loop fill StateInput by position, so their order has to
  // follow its fields.
  const auto pv = column(p, n, "pressure_Pa"), tv = column(t, n, "temperature_K");
  const auto hv = column(h2o, n, "h2o_total_wt_fraction"), cv = column(co2, n, "co2_total_wt_fraction");
  std::vector<StateInput> in;
  in.reserve(n);
  for (std::size_t i = 0; i < n; ++i) in.push_back({melt_at(melts, i), pv[i], tv[i], hv[i], cv[i]});
  return in;
}

std::vector<PressureInput> pressure_inputs(const std::vector<Melt>& melts, std::size_t n, const py::handle& t,
                                           const py::handle& h2o, const py::handle& co2) {
  // Same scheme as state_inputs, but without a pressure, which is the unknown of this calculation,
  // and with dissolved contents instead of totals.
  const auto tv = column(t, n, "temperature_K");
  const auto hv = column(h2o, n, "h2o_dissolved_wt_fraction"), cv = column(co2, n, "co2_dissolved_wt_fraction");
  std::vector<PressureInput> in;
  in.reserve(n);
  for (std::size_t i = 0; i < n; ++i) in.push_back({melt_at(melts, i), tv[i], hv[i], cv[i]});
  return in;
}

std::vector<FluidInput> fluid_inputs(const std::vector<Melt>& melts, std::size_t n, const py::handle& p,
                                     const py::handle& t, const py::handle& x) {
  const auto pv = column(p, n, "pressure_Pa"), tv = column(t, n, "temperature_K");
  // The composition of the fluid takes the place of the volatile contents here; it is one number
  // per entry, the mole fraction of H2O.
  const auto xv = column(x, n, "fluid_h2o_mole_fraction");
  std::vector<FluidInput> in;
  in.reserve(n);
  for (std::size_t i = 0; i < n; ++i) in.push_back({melt_at(melts, i), pv[i], tv[i], xv[i]});
  return in;
}

// Melts from an (n, 10) array of contents in the order of OXIDES (weight
// percent, or weight fractions).  With total iron, column 5 (FeO) holds FeOT
// and column 4 (Fe2O3) must be 0; fe3 is the ratio Fe3+/FeT of each row.
std::vector<Melt> melts_from_array(const py::handle& oxides_in, bool total_iron, const py::handle& fe3_in,
                                   bool weight_fractions) {
  // The conversion accepts nested lists and other number types and yields contiguous rows, which
  // the pointer walk below depends on.
  auto a = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(oxides_in);
  // One melt still needs two dimensions: an array of shape (10,) is refused, and (1, 10) is
  // accepted. An array of shape (0, 10) passes and gives no melts.
  if (!a || a.ndim() != 2 || a.shape(1) != Melt::kOxides) {
    throw py::value_error("oxides: an array of shape (n, 10), the oxides in the order of OXIDES");
  }
  const std::size_t n = a.shape(0);
  // The ratio is checked and spread even without total iron, where it is not used; the default 0.0
  // of the bindings becomes n zeros.
  const std::vector<double> fe3 = column(fe3_in, n, "fe3_over_fe_total");
  const double* c = a.data();
  std::vector<Melt> melts;
  melts.reserve(n);
  // The pointer moves ten values a row in step with i, so row 2 starts at element 20 of the array
  // and belongs to fe3[2].
  for (std::size_t i = 0; i < n; ++i, c += Melt::kOxides) {
    try {
      if (total_iron) {
        // The test comes before the conversion because total_iron_oxides skips this column and a
        // value in it would vanish. A NaN also differs from 0 and is refused.
        if (c[3] != 0.0)
          throw std::invalid_argument("with total iron the Fe2O3 column must be 0 (FeOT is in the FeO column)");
        const OxidesTotalIron t = total_iron_oxides(c);
        melts.push_back(weight_fractions ? Melt::from_weight_fractions_total_iron(t, fe3[i])
                                         : Melt::from_wt_percent_total_iron(t, fe3[i]));
      } else {
        std::array<double, Melt::kOxides> row;
        std::copy(c, c + Melt::kOxides, row.begin());
        const Oxides o = Oxides::from_array(row);
        melts.push_back(weight_fractions ? Melt::from_weight_fractions(o) : Melt::from_wt_percent(o));
      }
    } catch (const std::invalid_argument& e) {
      // A MeltError (a ValueError) with the melt's position and the reason
      // as attributes, so that the table functions name the row of their
      // table; its text is "melt <i>: <reason>".
      const py::object error_type = py::module_::import("kemtrav._kemtrav").attr("MeltError");
      // Rows count from 0, so the text for the third row begins with "melt 2: ". The first refused
      // row ends the whole call, and no partial list of melts is returned.
      const py::object error = error_type("melt " + std::to_string(i) + ": " + e.what());
      error.attr("row") = i;
      error.attr("reason") = std::string(e.what());
      // The finished exception object is set as the pending Python error first, because
      // error_already_set picks up the error that is pending when it is constructed. Raising it
      // this way keeps the attributes row and reason, which a C++ exception translated from its
      // text alone would not carry.
      PyErr_SetObject(error_type.ptr(), error.ptr());
      throw py::error_already_set();
    }
  }
  return melts;
}

// Columns of results as numpy arrays: a name and a field of each result.
template <class Result>
class ResultColumns {
 public:
  // Only a reference to the results is kept, so the vector has to outlive this object. The callers
  // hold it in a local variable for that reason; passing a temporary would leave the reference
  // dangling.
  explicit ResultColumns(const std::vector<Result>& results) : results_(results) {}

  // One column is one pass over the results, writing get(r) into a new array, so the dict does not
  // refer to the results afterwards. Adding a name a second time replaces the earlier column.
  // Columns appear in the dict in the order of the calls.
  template <class Get>
  void add(const char* name, Get get) {
    py::array_t<double> out(results_.size());
    double* d = out.mutable_data();
    for (const Result& r : results_) *d++ = get(r);
    dict_[name] = out;
  }

  // The fluid and magma-property fields every result kind carries.
  void add_fluid() {
    // The nested fluid is flattened into columns with the prefix fluid_, while the properties
    // below keep their bare names. Both sets share one dict with the columns of the caller, so
    // names must not collide.
    add("fluid_h2o_mole_fraction", [](const Result& r) { return r.fluid.h2o_mole_fraction; });
    add("fluid_co2_mole_fraction", [](const Result& r) { return r.fluid.co2_mole_fraction; });
    add("fluid_h2o_weight_fraction", [](const Result& r) { return r.fluid.h2o_weight_fraction; });
    add("fluid_co2_weight_fraction", [](const Result& r) { return r.fluid.co2_weight_fraction; });
  }
  void add_properties() {
    // Member functions of a class template are compiled only where they are called. A result kind
    // without properties can therefore use this class as long as it leaves this call out, as
    // dissolved_at_fluid_arrays does.
    add("fluid_weight_fraction", [](const Result& r) { return r.properties.fluid_weight_fraction; });
    add("fluid_volume_fraction", [](const Result& r) { return r.properties.fluid_volume_fraction; });
    add("melt_density_kg_m3", [](const Result& r) { return r.properties.melt_density_kg_m3; });
    add("fluid_density_kg_m3", [](const Result& r) { return r.properties.fluid_density_kg_m3; });
    add("mixture_density_kg_m3", [](const Result& r) { return r.properties.mixture_density_kg_m3; });
    add("melt_viscosity_Pa_s", [](const Result& r) { return r.properties.melt_viscosity_Pa_s; });
    add("magma_viscosity_Pa_s", [](const Result& r) { return r.properties.magma_viscosity_Pa_s; });
  }

  // status: the status codes (indices into STATUS_NAMES); messages, when asked for: a list of str.
  py::dict finish(bool messages) {
    // Codes are stored in one byte each, which holds values up to 127. STATUS_NAMES is built from
    // the same enum values starting at 0, so STATUS_NAMES[code] gives the name.
    py::array_t<std::int8_t> codes(results_.size());
    std::int8_t* c = codes.mutable_data();
    for (const Result& r : results_) *c++ = static_cast<std::int8_t>(r.status);
    dict_["status"] = codes;
    // The texts need three Python strings for each result, which is noticeable work for large
    // batches. When they are not wanted the keys messages, warnings and result_warnings are
    // missing from the dict altogether, not empty.
    if (messages) {
      py::list texts;
      for (const Result& r : results_) texts.append(py::str(r.messages));
      dict_["messages"] = texts;
      py::list warnings;
      for (const Result& r : results_) warnings.append(py::str(joined(r.warnings)));
      dict_["warnings"] = warnings;
      py::list result_warnings;
      for (const Result& r : results_) result_warnings.append(py::str(joined(r.result_warnings)));
      dict_["result_warnings"] = result_warnings;
    }
    return dict_;
  }

 private:
  const std::vector<Result>& results_;
  py::dict dict_;
};

template <class Fn>
auto without_gil(Fn&& fn) {
  // The lock is taken back when release goes out of scope, also when fn throws. Until then fn must
  // not touch Python objects: it may use only C++ values that were converted beforehand, and its
  // result is converted after the return, with the lock held again.
  py::gil_scoped_release release;
  return fn();
}

// The library's batches, as interruptible_batch takes them (one overload each).
constexpr auto saturation_state_batch_of = [](std::span<const StateInput> in, int threads) {
  return saturation_state_batch(in, threads);
};
constexpr auto saturation_pressure_batch_of = [](std::span<const PressureInput> in, int threads) {
  return saturation_pressure_batch(in, threads);
};
constexpr auto dissolved_at_fluid_batch_of = [](std::span<const FluidInput> in, int threads) {
  return dissolved_at_fluid_batch(in, threads);
};

// A batch over all inputs that Ctrl-C stops (KeyboardInterrupt).
template <class Batch, class Input>
auto interruptible(Batch batch, const std::vector<Input>& in, int threads) {
  // The span does not own its inputs, so the vector must live until the call returns. It is built
  // here by name because a template cannot deduce a span from a vector.
  return kemtrav_python::interruptible_batch(std::span<const Input>(in), threads, batch);
}

}  // namespace

// Classes are registered before the functions that take or return them, so that pybind11 can write
// their Python names into the signatures. The module name has to match the import path
// "kemtrav._kemtrav" through which melts_from_array looks up MeltError.
PYBIND11_MODULE(_kemtrav, m) {
  m.doc() = "H2O-CO2 saturation of silicate melts: the kemtrav library (units Pa, K, weight fractions)";

  m.attr("__version__") = std::string(kemtrav::version());
  // A melt of an array the library refuses: .row its position, .reason why.
  m.attr("MeltError") = py::reinterpret_steal<py::object>(
      PyErr_NewExceptionWithDoc("_kemtrav.MeltError", "A melt the library refuses (.row: its position, .reason: why).",
                                PyExc_ValueError, nullptr));
  m.attr("OXIDES") = py::cast(std::vector<std::string>(kOxideNames.begin(), kOxideNames.end()));
  // The molar masses the library splits total iron with (g/mol), for the published models' melts.
  m.attr("MOLAR_MASS_FE2O3") = kMolarMassFe2O3;
  m.attr("MOLAR_MASS_FEO") = kMolarMassFeO;
  m.attr("MIN_PRESSURE_PA") = kMinPressure_Pa;
  m.attr("MAX_PRESSURE_PA") = kMaxPressure_Pa;
  // The conditions of the published experiments beyond which results are warned of.
  m.attr("TESTED_MIN_TEMPERATURE_K") = kTestedMinTemperature_K;
  m.attr("TESTED_MAX_TEMPERATURE_K") = kTestedMaxTemperature_K;
  m.attr("TESTED_MAX_PRESSURE_PA") = kTestedMaxPressure_Pa;
  {
    // The status names in the order of their codes in the array results.
    std::vector<std::string> names;
    // The loop includes kLastStatus and relies on the codes running from 0 without gaps, so that
    // the position in the list equals the code.
    for (int s = 0; s <= static_cast<int>(kemtrav::kLastStatus); ++s) {
      names.emplace_back(to_string(static_cast<Status>(s)));
    }
    m.attr("STATUS_NAMES") = py::cast(names);
  }

  // The constructor takes keywords only and reads weight percent; weight fractions need one of the
  // static functions. Those take a dict and differ only in the unit and in whether iron is given
  // as FeOT with a ratio. Nothing here can change a melt once it is made.
  py::class_<Melt>(m, "Melt",
                   "A melt composition: ten oxides in weight percent, as given.\n"
                   "Melt(SiO2=50.5, TiO2=1.5, ...), or with total iron Melt(FeOT=..., fe3_over_fe_total=0.2, ...).")
      .def(py::init(&melt_from_kwargs))
      .def_static(
          "from_wt_percent", [](const py::dict& d) { return melt_from(d, false); }, py::arg("oxides"))
      .def_static(
          "from_weight_fractions", [](const py::dict& d) { return melt_from(d, true); }, py::arg("oxides"))
      .def_static(
          "from_wt_percent_total_iron", [](const py::dict& d, double r) { return melt_from_total_iron(d, r, false); },
          py::arg("oxides"), py::arg("fe3_over_fe_total"))
      .def_static(
          "from_weight_fractions_total_iron",
          [](const py::dict& d, double r) { return melt_from_total_iron(d, r, true); }, py::arg("oxides"),
          py::arg("fe3_over_fe_total"))
      .def_property_readonly("contents", [](const Melt& melt) { return contents_dict(melt.contents()); })
      .def_property_readonly("weight_fractions",
                             [](const Melt& melt) { return contents_dict(melt.weight_fractions()); })
      .def_property_readonly("fe3_over_fe_total", &Melt::fe3_over_fe_total)
      .def("__repr__", [](const Melt& melt) {
        // Going through a Python float gives the shortest digits that read back as the same
        // number, where std::to_string would cut to six decimals.
        std::string s = "Melt(";
        for (int i = 0; i < Melt::kOxides; ++i) {
          s += std::string(i ? ", " : "") + kOxideNames[i] + "=" +
               py::repr(py::float_(melt.contents()[i])).cast<std::string>();
        }
        return s + ")";
      });

  // No constructor is bound, so Python code gets a Fluid only as part of a result, and all its
  // fields are read-only.
  py::class_<Fluid>(m, "Fluid", "Composition of the fluid (all 0 without fluid).")
      .def_readonly("h2o_mole_fraction", &Fluid::h2o_mole_fraction)
      .def_readonly("co2_mole_fraction", &Fluid::co2_mole_fraction)
      .def_readonly("h2o_weight_fraction", &Fluid::h2o_weight_fraction)
      .def_readonly("co2_weight_fraction", &Fluid::co2_weight_fraction)
      .def("__repr__", [](const py::object& self) {
        // self is taken as a Python object, not as a Fluid, because fields_repr reads the
        // attributes by name. The false keeps the text on one line, so it fits as a single entry
        // in the listing of a result that contains it.
        return fields_repr(self, "Fluid",
                           {"h2o_mole_fraction", "co2_mole_fraction", "h2o_weight_fraction", "co2_weight_fraction"},
                           false);
      });

  py::class_<MagmaProperties>(m, "MagmaProperties", "Physical state of melt plus fluid.")
      .def_readonly("fluid_weight_fraction", &MagmaProperties::fluid_weight_fraction)
      .def_readonly("fluid_volume_fraction", &MagmaProperties::fluid_volume_fraction)
      .def_readonly("melt_density_kg_m3", &MagmaProperties::melt_density_kg_m3)
      .def_readonly("fluid_density_kg_m3", &MagmaProperties::fluid_density_kg_m3)
      .def_readonly("mixture_density_kg_m3", &MagmaProperties::mixture_density_kg_m3)
      .def_readonly("melt_viscosity_Pa_s", &MagmaProperties::melt_viscosity_Pa_s)
      .def_readonly("magma_viscosity_Pa_s", &MagmaProperties::magma_viscosity_Pa_s)
      .def("__repr__", [](const py::object& self) {
        return fields_repr(
            self, "MagmaProperties",
            {"fluid_weight_fraction", "fluid_volume_fraction", "melt_density_kg_m3", "fluid_density_kg_m3",
             "mixture_density_kg_m3", "melt_viscosity_Pa_s", "magma_viscosity_Pa_s"},
            false);
      });

  // Only warnings can be assigned. Reading it gives a new Python list made from the C++ vector, so
  // appending to that list does not change the result; the whole list has to be set again. ok is a
  // method and needs its parentheses: the bare attribute is true whatever the status is.
  py::class_<SaturationState>(m, "SaturationState")
      .def_readonly("pressure_Pa", &SaturationState::pressure_Pa)
      .def_readonly("temperature_K", &SaturationState::temperature_K)
      .def_readonly("h2o_total_wt_fraction", &SaturationState::h2o_total_wt_fraction)
      .def_readonly("co2_total_wt_fraction", &SaturationState::co2_total_wt_fraction)
      .def_readonly("h2o_dissolved_wt_fraction", &SaturationState::h2o_dissolved_wt_fraction)
      .def_readonly("co2_dissolved_wt_fraction", &SaturationState::co2_dissolved_wt_fraction)
      .def_readonly("fluid", &SaturationState::fluid)
      .def_readonly("properties", &SaturationState::properties)
      .def_property_readonly("status", [](const SaturationState& r) { return status_name(r.status); })
      .def_readonly("messages", &SaturationState::messages)
      .def_readwrite("warnings", &SaturationState::warnings)
      .def_readonly("result_warnings", &SaturationState::result_warnings)
      .def("ok", &SaturationState::ok)
      .def("__repr__", [](const py::object& self) {
        // The list fixes which fields are printed and in what order; a field bound above but not
        // named here stays out of the text.
        return fields_repr(self, "SaturationState",
                           {"status", "pressure_Pa", "temperature_K", "h2o_total_wt_fraction", "co2_total_wt_fraction",
                            "h2o_dissolved_wt_fraction", "co2_dissolved_wt_fraction", "fluid", "properties", "messages",
                            "warnings", "result_warnings"},
                           true);
      });

  // Here the pressure is the result and the dissolved contents are the input, so there are no
  // totals as in SaturationState.
  py::class_<SaturationPressure>(m, "SaturationPressure")
      .def_readonly("pressure_Pa", &SaturationPressure::pressure_Pa)
      .def_readonly("temperature_K", &SaturationPressure::temperature_K)
      .def_readonly("h2o_dissolved_wt_fraction", &SaturationPressure::h2o_dissolved_wt_fraction)
      .def_readonly("co2_dissolved_wt_fraction", &SaturationPressure::co2_dissolved_wt_fraction)
      .def_readonly("fluid", &SaturationPressure::fluid)
      .def_readonly("properties", &SaturationPressure::properties)
      .def_property_readonly("status", [](const SaturationPressure& r) { return status_name(r.status); })
      .def_readonly("messages", &SaturationPressure::messages)
      .def_readwrite("warnings", &SaturationPressure::warnings)
      .def_readonly("result_warnings", &SaturationPressure::result_warnings)
      .def("ok", &SaturationPressure::ok)
      .def("__repr__", [](const py::object& self) {
        return fields_repr(
            self, "SaturationPressure",
            {"status", "pressure_Pa", "temperature_K", "h2o_dissolved_wt_fraction", "co2_dissolved_wt_fraction",
             "fluid", "properties", "messages", "warnings", "result_warnings"},
            true);
      });

  // This kind has no properties attribute, unlike the two above, so code that handles all three
  // results must not assume one.
  py::class_<DissolvedAtFluid>(m, "DissolvedAtFluid")
      .def_readonly("pressure_Pa", &DissolvedAtFluid::pressure_Pa)
      .def_readonly("temperature_K", &DissolvedAtFluid::temperature_K)
      .def_readonly("fluid", &DissolvedAtFluid::fluid)
      .def_readonly("h2o_dissolved_wt_fraction", &DissolvedAtFluid::h2o_dissolved_wt_fraction)
      .def_readonly("co2_dissolved_wt_fraction", &DissolvedAtFluid::co2_dissolved_wt_fraction)
      .def_readonly("h2o_dissolved_mole_fraction", &DissolvedAtFluid::h2o_dissolved_mole_fraction)
      .def_readonly("co2_dissolved_mole_fraction", &DissolvedAtFluid::co2_dissolved_mole_fraction)
      .def_readonly("check_pressure_Pa", &DissolvedAtFluid::check_pressure_Pa)
      .def_readonly("check_fluid_h2o_mole_fraction", &DissolvedAtFluid::check_fluid_h2o_mole_fraction)
      .def_property_readonly("status", [](const DissolvedAtFluid& r) { return status_name(r.status); })
      .def_readonly("messages", &DissolvedAtFluid::messages)
      .def_readwrite("warnings", &DissolvedAtFluid::warnings)
      .def_readonly("result_warnings", &DissolvedAtFluid::result_warnings)
      .def("ok", &DissolvedAtFluid::ok)
      .def("__repr__", [](const py::object& self) {
        return fields_repr(
            self, "DissolvedAtFluid",
            {"status", "pressure_Pa", "temperature_K", "fluid", "h2o_dissolved_wt_fraction",
             "co2_dissolved_wt_fraction", "h2o_dissolved_mole_fraction", "co2_dissolved_mole_fraction",
             "check_pressure_Pa", "check_fluid_h2o_mole_fraction", "messages", "warnings", "result_warnings"},
            true);
      });

  // Single calculations.
  m.def("saturation_state", &saturation_state, py::arg("melt"), py::arg("pressure_Pa"), py::arg("temperature_K"),
        py::arg("h2o_total_wt_fraction"), py::arg("co2_total_wt_fraction"),
        "Dissolved contents and fluid of a melt holding the totals at P and T.");
  // The single calculations are bound straight to the library functions, without without_gil, so
  // other Python threads wait while one runs. The batches are the better choice for many points.
  m.def("saturation_pressure", &saturation_pressure, py::arg("melt"), py::arg("temperature_K"),
        py::arg("h2o_dissolved_wt_fraction"), py::arg("co2_dissolved_wt_fraction"),
        "Pressure at which a melt holding the dissolved contents is just saturated.");
  m.def("dissolved_at_fluid", &dissolved_at_fluid, py::arg("melt"), py::arg("pressure_Pa"), py::arg("temperature_K"),
        py::arg("fluid_h2o_mole_fraction"),
        "Dissolved contents of a melt saturated with a fluid of given composition.");
  m.def("h2o_solubility", &h2o_solubility, py::arg("melt"), py::arg("pressure_Pa"), py::arg("temperature_K"));
  m.def("co2_solubility", &co2_solubility, py::arg("melt"), py::arg("pressure_Pa"), py::arg("temperature_K"));

  // Curves and paths.
  m.def(
      "isobar",
      [](const Melt& melt, double p, double t, int points, int threads) {
        // The arguments are already C++ values when the lock is released, and the caller's
        // argument keeps the melt alive during the call.
        return without_gil([&] { return isobar(melt, p, t, points, threads); });
      },
      py::arg("melt"), py::arg("pressure_Pa"), py::arg("temperature_K"), py::arg("points"), py::arg("threads") = 1);
  m.def(
      "isopleth",
      [](const Melt& melt, double x, double t, std::vector<double> pressures, int threads) {
        // pressures was copied out of the Python sequence on entry, so another thread may change
        // that sequence while this runs.
        return without_gil([&] { return isopleth(melt, x, t, pressures, threads); });
      },
      py::arg("melt"), py::arg("fluid_h2o_mole_fraction"), py::arg("temperature_K"), py::arg("pressures_Pa"),
      py::arg("threads") = 1);
  // Long paths stop on Ctrl-C between two steps (KeyboardInterrupt), or when
  // the Stop given is requested from another thread (RuntimeError); shorter
  // ones, a fraction of a second, run on the calling thread as they are.
  py::class_<kemtrav_python::Stop>(m, "Stop", "A stop that paths running on other threads are given and end at.")
      .def(py::init<>())
      .def("request", &kemtrav_python::Stop::request);
  m.def(
      "decompression_path",
      [](const Melt& melt, double t, double h2o, double co2, std::vector<double> pressures, double open_fraction,
         const kemtrav_python::Stop* stop) {
        // Below the threshold stop is not looked at: a short path runs to its end even if a stop
        // was requested before it began.
        if (pressures.size() < kemtrav_python::kLongPath) {
          return without_gil([&] { return decompression_path(melt, t, h2o, co2, pressures, open_fraction); });
        }
        // Without a Stop an empty token is passed, which can never report a request. The path
        // itself watches s, the token handed to the lambda, and not the one given here.
        return kemtrav_python::interruptible_call(stop ? stop->token() : std::stop_token{}, [&](std::stop_token s) {
          return decompression_path(melt, t, h2o, co2, pressures, open_fraction, s);
        });
      },
      py::arg("melt"), py::arg("temperature_K"), py::arg("h2o_total_wt_fraction"), py::arg("co2_total_wt_fraction"),
      py::arg("pressures_Pa"), py::arg("open_fraction") = 0.0, py::kw_only(), py::arg("stop") = nullptr);
  m.def(
      "temperature_path",
      [](const Melt& melt, double p, double h2o, double co2, std::vector<double> temperatures, double open_fraction,
         const kemtrav_python::Stop* stop) {
        // The same choice as in decompression_path, made here by the number of temperatures.
        if (temperatures.size() < kemtrav_python::kLongPath) {
          return without_gil([&] { return temperature_path(melt, p, h2o, co2, temperatures, open_fraction); });
        }
        return kemtrav_python::interruptible_call(stop ? stop->token() : std::stop_token{}, [&](std::stop_token s) {
          return temperature_path(melt, p, h2o, co2, temperatures, open_fraction, s);
        });
      },
      py::arg("melt"), py::arg("pressure_Pa"), py::arg("h2o_total_wt_fraction"), py::arg("co2_total_wt_fraction"),
      py::arg("temperatures_K"), py::arg("open_fraction") = 0.0, py::kw_only(), py::arg("stop") = nullptr);
  m.def(
      "decompression_path_from_saturation",
      [](const Melt& melt, double t, double h2o, double co2, double open_fraction, const kemtrav_python::Stop* stop) {
        // The number of steps follows from a saturation pressure that is not known yet, so there
        // is no length to compare with kLongPath and the path takes the interruptible way every
        // time.
        return kemtrav_python::interruptible_call(stop ? stop->token() : std::stop_token{}, [&](std::stop_token s) {
          return decompression_path_from_saturation(melt, t, h2o, co2, open_fraction, s);
        });
      },
      py::arg("melt"), py::arg("temperature_K"), py::arg("h2o_wt_fraction"), py::arg("co2_wt_fraction"),
      py::arg("open_fraction") = 0.0, py::kw_only(), py::arg("stop") = nullptr,
      "The decompression path from the saturation pressure of the contents over path_pressures from it; the first "
      "step the melt saturated with no fluid yet.");
  // With ratios of about 1 % the number of steps grows with the logarithm of the start pressure:
  // from 200 MPa the ratio to 101325 Pa is about 1974, which takes some 760 steps.
  m.def("path_pressures", &path_pressures, py::arg("start_pressure_Pa"),
        "The library's decompression schedule, the default of its paths: equal ratios of about 1 % to 101325 Pa.");
  m.def("standard_decompression_pressures", &standard_decompression_pressures, py::arg("start_pressure_Pa"));
  m.def("standard_temperatures", &standard_temperatures, py::arg("start_K"), py::arg("step_K"), py::arg("final_K"));

  // Batches: one melt or one per entry; arrays (or scalars) of the batch length.
  m.def(
      "saturation_state_batch",
      [](const py::object& melts_in, const py::object& p, const py::object& t, const py::object& h2o,
         const py::object& co2, int threads) {
        const auto melts = melts_of(melts_in);
        // Every array passed on has to be in the list for batch_length as well. One left out would
        // not count towards the length, and with a single melt column would then refuse it as too
        // long.
        const auto in = state_inputs(melts, batch_length(melts, {p, t, h2o, co2}), p, t, h2o, co2);
        return interruptible(saturation_state_batch_of, in, threads);
      },
      py::arg("melts"), py::arg("pressure_Pa"), py::arg("temperature_K"), py::arg("h2o_total_wt_fraction"),
      py::arg("co2_total_wt_fraction"), py::arg("threads") = 0);
  m.def(
      "saturation_pressure_batch",
      [](const py::object& melts_in, const py::object& t, const py::object& h2o, const py::object& co2, int threads) {
        const auto melts = melts_of(melts_in);
        // One melt with 4 temperatures and scalar contents gives 4 inputs that differ only in
        // temperature.
        const auto in = pressure_inputs(melts, batch_length(melts, {t, h2o, co2}), t, h2o, co2);
        return interruptible(saturation_pressure_batch_of, in, threads);
      },
      py::arg("melts"), py::arg("temperature_K"), py::arg("h2o_dissolved_wt_fraction"),
      py::arg("co2_dissolved_wt_fraction"), py::arg("threads") = 0);
  m.def(
      "dissolved_at_fluid_batch",
      [](const py::object& melts_in, const py::object& p, const py::object& t, const py::object& x, int threads) {
        const auto melts = melts_of(melts_in);
        // With a single melt and only scalars the length is 1, so the result is still a batch, of
        // one entry.
        const auto in = fluid_inputs(melts, batch_length(melts, {p, t, x}), p, t, x);
        return interruptible(dissolved_at_fluid_batch_of, in, threads);
      },
      py::arg("melts"), py::arg("pressure_Pa"), py::arg("temperature_K"), py::arg("fluid_h2o_mole_fraction"),
      py::arg("threads") = 0);

  m.def(
      "melts_from_oxides",
      [](const py::object& oxides, bool total_iron, const py::object& fe3, bool weight_fractions) {
        // The result is a list of Melt objects that the batch functions accept, so melts used for
        // several calculations need to be checked and converted only once.
        return melts_from_array(oxides, total_iron, fe3, weight_fractions);
      },
      py::arg("oxides"), py::kw_only(), py::arg("total_iron") = false, py::arg("fe3_over_fe_total") = 0.0,
      py::arg("weight_fractions") = false,
      "The melts of the rows of an (n, 10) array of oxides, as the array forms below make them.");

  // Batches over arrays: the melts as an (n, 10) array of oxides, the results
  // as a dict of numpy arrays named as the library's fields (fluid and
  // properties flattened: fluid_h2o_mole_fraction, melt_density_kg_m3, ...),
  // status as codes into STATUS_NAMES.  Messages (and the warnings, each
  // result's joined with "; ") only when asked for.
  m.def(
      "saturation_pressure_arrays",
      [](const py::object& oxides, const py::object& t, const py::object& h2o, const py::object& co2, bool total_iron,
         const py::object& fe3, bool weight_fractions, bool messages, int threads) {
        const auto melts = melts_from_array(oxides, total_iron, fe3, weight_fractions);
        // The number of rows alone sets the length here. One row with 5 temperatures is refused,
        // whereas saturation_pressure_batch would spread a single melt over them.
        const auto in = pressure_inputs(melts, melts.size(), t, h2o, co2);
        // results needs a name of its own because out refers to it until finish has copied the
        // texts and codes.
        const auto results = interruptible(saturation_pressure_batch_of, in, threads);
        ResultColumns<SaturationPressure> out(results);
        out.add("pressure_Pa", [](const SaturationPressure& r) { return r.pressure_Pa; });
        out.add("temperature_K", [](const SaturationPressure& r) { return r.temperature_K; });
        out.add("h2o_dissolved_wt_fraction", [](const SaturationPressure& r) { return r.h2o_dissolved_wt_fraction; });
        out.add("co2_dissolved_wt_fraction", [](const SaturationPressure& r) { return r.co2_dissolved_wt_fraction; });
        out.add_fluid();
        out.add_properties();
        return out.finish(messages);
      },
      py::arg("oxides"), py::arg("temperature_K"), py::arg("h2o_dissolved_wt_fraction"),
      py::arg("co2_dissolved_wt_fraction"), py::kw_only(), py::arg("total_iron") = false,
      py::arg("fe3_over_fe_total") = 0.0, py::arg("weight_fractions") = false, py::arg("messages") = true,
      py::arg("threads") = 0);
  m.def(
      "saturation_state_arrays",
      [](const py::object& oxides, const py::object& p, const py::object& t, const py::object& h2o,
         const py::object& co2, bool total_iron, const py::object& fe3, bool weight_fractions, bool messages,
         int threads) {
        const auto melts = melts_from_array(oxides, total_iron, fe3, weight_fractions);
        // Rows, scalars and arrays are matched as in saturation_pressure_arrays: each array must
        // have one value per row, and only scalars are spread.
        const auto in = state_inputs(melts, melts.size(), p, t, h2o, co2);
        const auto results = interruptible(saturation_state_batch_of, in, threads);
        ResultColumns<SaturationState> out(results);
        out.add("pressure_Pa", [](const SaturationState& r) { return r.pressure_Pa; });
        out.add("temperature_K", [](const SaturationState& r) { return r.temperature_K; });
        out.add("h2o_total_wt_fraction", [](const SaturationState& r) { return r.h2o_total_wt_fraction; });
        out.add("co2_total_wt_fraction", [](const SaturationState& r) { return r.co2_total_wt_fraction; });
        out.add("h2o_dissolved_wt_fraction", [](const SaturationState& r) { return r.h2o_dissolved_wt_fraction; });
        out.add("co2_dissolved_wt_fraction", [](const SaturationState& r) { return r.co2_dissolved_wt_fraction; });
        out.add_fluid();
        out.add_properties();
        return out.finish(messages);
      },
      py::arg("oxides"), py::arg("pressure_Pa"), py::arg("temperature_K"), py::arg("h2o_total_wt_fraction"),
      py::arg("co2_total_wt_fraction"), py::kw_only(), py::arg("total_iron") = false,
      py::arg("fe3_over_fe_total") = 0.0, py::arg("weight_fractions") = false, py::arg("messages") = true,
      py::arg("threads") = 0);
  m.def(
      "dissolved_at_fluid_arrays",
      [](const py::object& oxides, const py::object& p, const py::object& t, const py::object& x, bool total_iron,
         const py::object& fe3, bool weight_fractions, bool messages, int threads) {
        const auto melts = melts_from_array(oxides, total_iron, fe3, weight_fractions);
        const auto in = fluid_inputs(melts, melts.size(), p, t, x);
        const auto results = interruptible(dissolved_at_fluid_batch_of, in, threads);
        ResultColumns<DissolvedAtFluid> out(results);
        out.add("pressure_Pa", [](const DissolvedAtFluid& r) { return r.pressure_Pa; });
        out.add("temperature_K", [](const DissolvedAtFluid& r) { return r.temperature_K; });
        // Only the fluid columns are added, since DissolvedAtFluid has no magma properties to
        // read.
        out.add_fluid();
        out.add("h2o_dissolved_wt_fraction", [](const DissolvedAtFluid& r) { return r.h2o_dissolved_wt_fraction; });
        out.add("co2_dissolved_wt_fraction", [](const DissolvedAtFluid& r) { return r.co2_dissolved_wt_fraction; });
        out.add("h2o_dissolved_mole_fraction", [](const DissolvedAtFluid& r) { return r.h2o_dissolved_mole_fraction; });
        out.add("co2_dissolved_mole_fraction", [](const DissolvedAtFluid& r) { return r.co2_dissolved_mole_fraction; });
        out.add("check_pressure_Pa", [](const DissolvedAtFluid& r) { return r.check_pressure_Pa; });
        out.add("check_fluid_h2o_mole_fraction",
                [](const DissolvedAtFluid& r) { return r.check_fluid_h2o_mole_fraction; });
        return out.finish(messages);
      },
      py::arg("oxides"), py::arg("pressure_Pa"), py::arg("temperature_K"), py::arg("fluid_h2o_mole_fraction"),
      py::kw_only(), py::arg("total_iron") = false, py::arg("fe3_over_fe_total") = 0.0,
      py::arg("weight_fractions") = false, py::arg("messages") = true, py::arg("threads") = 0);
  bind_models(m);

  // The table of output quantities (kemtrav/output_columns.hpp), a dict an
  // entry; field None for a column the tables form themselves, row (position,
  // width, decimals, label) for one of the batch program's row, else None.
  m.def(
      "output_columns",
      [] {
        // The list and its dicts are built anew on each call, so a caller may change them without
        // affecting later calls.
        py::list out;
        for (const OutputColumn& c : kOutputColumns) {
          py::dict d;
          d["name"] = std::string(c.name);
          d["unit"] = std::string(c.unit);
          // Both arms are wrapped in py::object because the conditional operator needs one common
          // type, which none and str do not offer.
          d["field"] = c.field.empty() ? py::object(py::none()) : py::object(py::str(std::string(c.field)));
          d["meaning"] = std::string(c.meaning);
          // An entry without a quantity of its own uses its name, so this key always holds the
          // more specific of the two that is given.
          d["quantity"] = std::string(c.quantity.empty() ? c.name : c.quantity);
          d["batch_name"] = c.batch_name;
          d["row"] = py::none();
          // Positions above 0 mark a field of the batch row; for all others the None set just
          // before stays in place.
          if (c.row.position > 0) {
            d["row"] = py::make_tuple(c.row.position, c.row.width, c.row.decimals, std::string(c.row.label));
          }
          out.append(d);
        }
        return out;
      },
      "The output quantities: name, unit, meaning, the library's field they are formed from and the batch "
      "program's row field.");
}
