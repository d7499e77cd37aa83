// The solubility models chosen by name: every model's three calculations over
// arrays, as numpy results.  Units as in the rest of the module (Pa, K,
// weight fractions); the melts as an (n, 11) array of wt % in the order of
// MODEL_OXIDES, or (n, 13) with the carried H2O and CO2 (wt %) last; and the
// path of one melt for any model, from the engine.
#include "model_bindings.hpp"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "interruptible.hpp"
#include "kemtrav/engine/path.hpp"
#include "kemtrav/kemtrav.hpp"

namespace py = pybind11;
using namespace kemtrav;

namespace {

// Columns are matched to these names by position only, so the order here and the order in which
// compositions_from reads c[0] to c[10] must change together.
constexpr const char* kModelOxides[] = {"SiO2", "TiO2", "Al2O3", "Fe2O3", "FeO", "MnO",
                                        "MgO",  "CaO",  "Na2O",  "K2O",   "P2O5"};

// Reads one melt per row into C++ values that no longer depend on the Python array. An array of
// shape (0, 11) passes the check and gives no melts.
std::vector<models::MeltComposition> compositions_from(const py::handle& oxides_in) {
  // c_style makes the rows contiguous, which the pointer walk below relies on, and forcecast
  // accepts other number types. When conversion fails, ensure clears Python's error and returns an
  // empty object, so !a has to be tested before the shape is read.
  auto a = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(oxides_in);
  if (!a || a.ndim() != 2 || (a.shape(1) != 11 && a.shape(1) != 13)) {
    throw py::value_error(
        "oxides: an array of shape (n, 11) in the order of MODEL_OXIDES, or (n, 13) with H2O and CO2");
  }
  // k is also the distance between rows: in a (3, 13) array the third melt starts at c + 26.
  const std::size_t n = a.shape(0), k = a.shape(1);
  const double* c = a.data();
  std::vector<models::MeltComposition> out(n);
  for (std::size_t i = 0; i < n; ++i, c += k) {
    // The braces fill the members in order. With 11 columns the last two must be 0 and not c[11]
    // and c[12], which would be the next melt's first oxides, or beyond the end of the data for
    // the last melt.
    out[i] = {c[0],
              c[1],
              c[2],
              c[3],
              c[4],
              c[5],
              c[6],
              c[7],
              c[8],
              c[9],
              c[10],
              k == 13 ? c[11] : 0.0,
              k == 13 ? c[12] : 0.0};
  }
  return out;
}

// Gives exactly n values whatever form the argument has, so that callers can index every column
// with the melt's i. The name serves the error messages only.
std::vector<double> column(const py::handle& values, std::size_t n, const char* name) {
  auto a = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(values);
  if (!a) throw py::value_error(std::string(name) + ": numbers expected");
  // A single number is repeated for every melt, whether it comes as a scalar or as an array of one
  // element in any shape: 1400 with n = 3 gives {1400, 1400, 1400}. This has to come before the
  // length check, which would refuse it.
  if (a.ndim() == 0 || a.size() == 1) return std::vector<double>(n, *a.data());
  if (a.ndim() != 1 || static_cast<std::size_t>(a.shape(0)) != n)
    throw py::value_error(std::string(name) + ": one value, or one per melt");
  // A copy, so the calculation can read it with the GIL released.
  return std::vector<double>(a.data(), a.data() + n);
}

// Turns a batch's results into a dict of columns: one float array for each named member, read
// through its pointer to member, then the four diagnostics columns. Entry i of every column
// belongs to input i. It creates Python objects, so the GIL must be held.
template <class Result>
py::dict columns_of(const std::vector<Result>& results,
                    std::initializer_list<std::pair<const char*, double Result::*>> fields) {
  py::dict out;
  for (const auto& [name, member] : fields) {
    // The new array is uninitialised; the loop below writes each of its elements once.
    py::array_t<double> a(results.size());
    double* d = a.mutable_data();
    for (const Result& r : results) *d++ = r.*member;
    out[name] = a;
  }
  // The outcome goes out as the enumerator's number in one signed byte, so the enumerator values
  // must fit in that range.
  py::array_t<std::int8_t> codes(results.size());
  std::int8_t* c = codes.mutable_data();
  // Each result adds one entry to each list, even when it has nothing to report; skipping some
  // would shift the later entries against the numeric columns.
  py::list details, warnings, notices;
  for (const Result& r : results) {
    *c++ = static_cast<std::int8_t>(r.diagnostics.outcome);
    details.append(py::str(r.diagnostics.detail));
    warnings.append(py::cast(r.diagnostics.warnings));
    notices.append(py::cast(r.diagnostics.notices));
  }
  // Written after the fields, so a field given one of these four names would be replaced.
  out["outcome"] = codes;
  out["detail"] = details;
  out["warnings"] = warnings;
  out["notices"] = notices;
  return out;
}

// The steps of a path as columns: those of model_saturation_state_arrays,
// the pressure, temperature and totals of each step, whether the removal
// before it set a trace of H2O or CO2 to 0, and its note saying so.
py::dict path_columns(const std::vector<engine::MagmaState>& steps) {
  py::dict out;
  using S = engine::MagmaState;
  // Functions instead of the pointers to members that columns_of takes, because the totals sit one
  // level down, in s.total, where a pointer to a member of S cannot reach. The lambdas capture
  // nothing, which lets them convert to plain function pointers.
  const std::pair<const char*, double (*)(const S&)> fields[] = {
      {"pressure_Pa", [](const S& s) { return s.pressure_Pa; }},
      {"temperature_K", [](const S& s) { return s.temperature_K; }},
      {"h2o_total", [](const S& s) { return s.total.h2o; }},
      {"co2_total", [](const S& s) { return s.total.co2; }},
      {"h2o_dissolved_wt_fraction", [](const S& s) { return s.h2o_dissolved_wt_fraction; }},
      {"co2_dissolved_wt_fraction", [](const S& s) { return s.co2_dissolved_wt_fraction; }},
      {"fluid_h2o_mole_fraction", [](const S& s) { return s.fluid_h2o_mole_fraction; }},
      {"fluid_weight_fraction", [](const S& s) { return s.fluid_wt_fraction; }},
  };
  for (const auto& [name, get] : fields) {
    py::array_t<double> a(steps.size());
    double* d = a.mutable_data();
    for (const S& s : steps) *d++ = get(s);
    out[name] = a;
  }
  py::array_t<std::int8_t> codes(steps.size());
  py::array_t<bool> h2o_zero(steps.size()), co2_zero(steps.size());
  std::int8_t* c = codes.mutable_data();
  bool* hz = h2o_zero.mutable_data();
  bool* cz = co2_zero.mutable_data();
  py::list details, warnings, notices, notes;
  for (const S& s : steps) {
    *c++ = static_cast<std::int8_t>(s.diagnostics.outcome);
    *hz++ = s.h2o_set_to_zero;
    *cz++ = s.co2_set_to_zero;
    details.append(py::str(s.diagnostics.detail));
    warnings.append(py::cast(s.diagnostics.warnings));
    notices.append(py::cast(s.diagnostics.notices));
    // One note for every step, so that note i stays with step i.
    notes.append(py::str(engine::absent_note(s, engine::kAbsentWtFraction)));
  }
  out["outcome"] = codes;
  out["detail"] = details;
  out["warnings"] = warnings;
  out["notices"] = notices;
  out["h2o_set_to_zero"] = h2o_zero;
  out["co2_set_to_zero"] = co2_zero;
  out["dropped"] = notes;
  return out;
}

// Looks a model up and turns the library's refusal of a name into a Python ValueError with the
// same text. The reference is passed on uncopied and used for the whole calculation, so the model
// must outlive the call.
const models::SolubilityModel& model_named(const std::string& name) {
  try {
    return solubility_model(name);
  } catch (const std::invalid_argument& e) {
    throw py::value_error(e.what());
  }
}

}  // namespace

// The array functions added here share one order of work: find the model, copy the Python
// arguments into C++ vectors, calculate with the GIL released, then build the numpy columns with
// it held again. An unknown model is therefore reported before a badly shaped array.
void bind_models(py::module_& m) {
  m.attr("DEFAULT_MODEL") = std::string(kDefaultModel);
  m.attr("MODEL_OXIDES") = py::cast(std::vector<std::string>(std::begin(kModelOxides), std::end(kModelOxides)));
  {
    std::vector<std::string> names;
    // The list is written by hand: an outcome added to the enum appears in OUTCOME_NAMES only once
    // it is added here too.
    for (auto o : {models::Outcome::ok, models::Outcome::undersaturated, models::Outcome::no_root,
                   models::Outcome::not_converged, models::Outcome::not_modelled, models::Outcome::invalid_input})
      names.emplace_back(models::to_string(o));
    m.attr("OUTCOME_NAMES") = py::cast(names);
  }
  m.def("model_names", &model_names, "Every model name, the library's own first.");
  m.def("model_names_of_all", &model_names_of_all, "The models \"all\" names, the library's own first.");
  m.def(
      "model_gives",
      [](const std::string& name) {
        const auto& model = model_named(name);
        return py::make_tuple(model.gives_h2o(), model.gives_co2());
      },
      py::arg("model"), "Whether the model gives (H2O, CO2).");
  m.def(
      "model_saturation_pressure_arrays",
      [](const std::string& name, const py::object& oxides, const py::object& t, const py::object& h2o,
         const py::object& co2, const py::object& x, int threads) {
        const auto& model = model_named(name);
        const auto melts = compositions_from(oxides);
        const std::size_t n = melts.size();
        const auto tv = column(t, n, "temperature_K"), hv = column(h2o, n, "h2o_dissolved_wt_fraction"),
                   cv = column(co2, n, "co2_dissolved_wt_fraction");
        // No fixed fluid: NaN, the model's own.
        const auto xv = x.is_none() ? std::vector<double>(n, models::kNaN) : column(x, n, "fluid_h2o_mole_fraction");
        // One plain struct per melt, filled by position: the order in the braces must follow the
        // members of ModelPressureInput, where the temperature comes straight after the melt.
        std::vector<ModelPressureInput> in(n);
        for (std::size_t i = 0; i < n; ++i) in[i] = {melts[i], tv[i], hv[i], cv[i], xv[i]};
        // Declared outside the block so that the results outlive it: the block's end takes the GIL
        // back, which columns_of needs.
        std::vector<models::SaturationPressureResult> results;
        {
          // Nothing inside this block may touch a Python object. If the batch throws, leaving the
          // block takes the GIL back before the exception reaches pybind11.
          py::gil_scoped_release release;
          results = saturation_pressure_batch(model, in, threads);
        }
        using R = models::SaturationPressureResult;
        return columns_of<R>(
            results, {{"pressure_Pa", &R::pressure_Pa}, {"fluid_h2o_mole_fraction", &R::fluid_h2o_mole_fraction}});
      },
      py::arg("model"), py::arg("oxides"), py::arg("temperature_K"), py::arg("h2o_dissolved_wt_fraction"),
      py::arg("co2_dissolved_wt_fraction"), py::kw_only(), py::arg("fluid_h2o_mole_fraction") = py::none(),
      py::arg("threads") = 0);
  m.def(
      "model_dissolved_at_fluid_arrays",
      [](const std::string& name, const py::object& oxides, const py::object& p, const py::object& t,
         const py::object& x, int threads) {
        const auto& model = model_named(name);
        const auto melts = compositions_from(oxides);
        const std::size_t n = melts.size();
        const auto pv = column(p, n, "pressure_Pa"), tv = column(t, n, "temperature_K"),
                   xv = column(x, n, "fluid_h2o_mole_fraction");
        // Here the pressure comes before the temperature, unlike in the saturation pressure
        // inputs.
        std::vector<ModelFluidInput> in(n);
        for (std::size_t i = 0; i < n; ++i) in[i] = {melts[i], pv[i], tv[i], xv[i]};
        std::vector<models::DissolvedResult> results;
        {
          py::gil_scoped_release release;
          results = dissolved_at_fluid_batch(model, in, threads);
        }
        using R = models::DissolvedResult;
        return columns_of<R>(results, {{"h2o_dissolved_wt_fraction", &R::h2o_wt_fraction},
                                       {"co2_dissolved_wt_fraction", &R::co2_wt_fraction}});
      },
      py::arg("model"), py::arg("oxides"), py::arg("pressure_Pa"), py::arg("temperature_K"),
      py::arg("fluid_h2o_mole_fraction"), py::kw_only(), py::arg("threads") = 0);
  m.def(
      "model_saturation_state_arrays",
      [](const std::string& name, const py::object& oxides, const py::object& p, const py::object& t,
         const py::object& h2o, const py::object& co2, int threads) {
        const auto& model = model_named(name);
        const auto melts = compositions_from(oxides);
        const std::size_t n = melts.size();
        const auto pv = column(p, n, "pressure_Pa"), tv = column(t, n, "temperature_K"),
                   hv = column(h2o, n, "h2o_total_wt_fraction"), cv = column(co2, n, "co2_total_wt_fraction");
        // The last two values are the totals of H2O and CO2, not the dissolved amounts; the
        // results report what is dissolved and the fluid's share.
        std::vector<ModelStateInput> in(n);
        for (std::size_t i = 0; i < n; ++i) in[i] = {melts[i], pv[i], tv[i], hv[i], cv[i]};
        std::vector<models::StateResult> results;
        {
          py::gil_scoped_release release;
          results = saturation_state_batch(model, in, threads);
        }
        using R = models::StateResult;
        return columns_of<R>(results, {{"h2o_dissolved_wt_fraction", &R::h2o_dissolved_wt_fraction},
                                       {"co2_dissolved_wt_fraction", &R::co2_dissolved_wt_fraction},
                                       {"fluid_h2o_mole_fraction", &R::fluid_h2o_mole_fraction},
                                       {"fluid_weight_fraction", &R::fluid_wt_fraction}});
      },
      py::arg("model"), py::arg("oxides"), py::arg("pressure_Pa"), py::arg("temperature_K"),
      py::arg("h2o_total_wt_fraction"), py::arg("co2_total_wt_fraction"), py::kw_only(), py::arg("threads") = 0);
  m.def(
      "model_path",
      [](const std::string& name, const py::object& oxides, const py::object& p, const py::object& t, double h2o,
         double co2, double open_fraction, bool from_saturation, const kemtrav_python::Stop* stop) {
        const auto& model = model_named(name);
        const auto melts = compositions_from(oxides);
        if (melts.size() != 1) throw py::value_error("oxides: one melt, an array of shape (1, 11) or (1, 13)");
        // Built in a lambda called at once, so that removal can be const while a refused fraction
        // still becomes a ValueError, before any step is calculated.
        const engine::Removal removal = [&] {
          try {
            return engine::Removal::open_fraction(open_fraction);
          } catch (const std::invalid_argument& e) {
            throw py::value_error(e.what());
          }
        }();
        std::vector<double> pv, tv;
        // The two modes differ in where the pressures come from. From saturation the engine makes
        // them, so pressure_Pa must be None and one temperature serves the whole path.
        if (from_saturation) {
          if (!p.is_none()) throw py::value_error("pressure_Pa: none from the saturation pressure");
          tv = column(t, 1, "temperature_K");
        } else {
          // Not read through column, because the number of pressures itself sets the number of
          // steps. The temperature is then fitted to it: three pressures with one temperature give
          // three equal temperatures.
          const auto pa = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(p);
          if (!pa || pa.ndim() != 1) throw py::value_error("pressure_Pa: the pressures of the steps");
          pv.assign(pa.data(), pa.data() + pa.shape(0));
          tv = column(t, pv.size(), "temperature_K");
        }
        // Captures by reference, which holds because both ways of running it below finish before
        // this function returns.
        const auto run = [&](std::stop_token s) {
          if (from_saturation)
            // The library's schedule, which refuses a saturation pressure outside the pressures it accepts.
            return engine::decompression_from_saturation(model, melts[0], tv[0], {h2o, co2}, removal, s,
                                                         &kemtrav::path_pressures);
          return engine::path(model, melts[0], {pv, tv}, {h2o, co2}, removal, std::nullopt, s);
        };
        // Without a Stop object the token is an empty one, on which a stop can never be requested.
        const std::stop_token outside = stop ? stop->token() : std::stop_token{};
        std::vector<engine::MagmaState> steps;
        // (A path from a saturation pressure has at most some 1600 steps.)
        if (from_saturation || pv.size() < kemtrav_python::kLongPath) {
          // A short path runs on the calling thread, where only the outside token can end it
          // early: 1999 pressures run here, 2000 take the other branch.
          py::gil_scoped_release release;
          steps = run(outside);
        } else {
          // A path of many steps stops on Ctrl-C between two of them.
          steps = kemtrav_python::interruptible_call(outside, run);
        }
        return path_columns(steps);
      },
      py::arg("model"), py::arg("oxides"), py::arg("pressure_Pa"), py::arg("temperature_K"),
      py::arg("h2o_total_wt_fraction"), py::arg("co2_total_wt_fraction"), py::arg("open_fraction") = 0.0, py::kw_only(),
      py::arg("from_saturation") = false, py::arg("stop") = nullptr,
      "The path of one melt for the model: its closed-system state at each step (pressure_Pa[i], temperature_K[i]) "
      "from the totals, with the fraction open_fraction of each step's fluid removed before the next; "
      "from_saturation: a decompression from the saturation pressure of the contents over path_pressures (no "
      "pressure_Pa), the first step the melt saturated with no fluid yet.  Columns as "
      "model_saturation_state_arrays, with each step's conditions, totals and the note of a trace set to 0.");
}
