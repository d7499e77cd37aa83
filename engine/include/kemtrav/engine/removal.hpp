// What leaves a magma as fluid between two steps of a path.
#pragma once

#include <string>
#include <vector>

#include "kemtrav/engine/state.hpp"

namespace kemtrav::engine {

class Removal {
 public:
  enum class Kind {
    closed,             // nothing leaves: every step holds the totals of the start
    fraction_of_fluid,  // a fraction of the fluid present at a step leaves before the next
    accumulated,        // a mass, a fraction of the initial magma's, leaves before each step (see below)
  };

  // A closed system.
  static Removal closed();
  // The fraction `fraction` (0 to 1) of the fluid of each step leaves before
  // the next; 1 is an open system.  The totals of the next step are formed
  // anew from the melt and the fluid of this one, also at 0 (a closed
  // system keeps the totals as they are: closed()).
  static Removal fraction_of_fluid(double fraction);
  // The accumulated-removal rule: before each step a mass leaves that is
  // `per_step` of the initial magma's mass, referred to the mass that is
  // left; from step change_steps[k] on (the removals counted from 1) the
  // removal is multiplied by factors[k].  At most the fluid present leaves.
  static Removal accumulated(double per_step, std::vector<int> change_steps, std::vector<double> factors);

  Kind kind() const { return kind_; }
  double fraction() const { return fraction_; }
  bool is_closed() const { return kind_ == Kind::closed; }

  // closed() at 0, else fraction_of_fluid(fraction): the library's paths.
  static Removal open_fraction(double fraction);

  // The totals of the next step after the removal from a step of totals
  // `total` with the fluid share `fluid_wt_fraction`, after
  // `removals_before` removals (0 after the first step).  `dissolved` and
  // `fluid` are the weight fractions of H2O and CO2 in the melt and in the
  // fluid.  Closed: `total`.
  Totals after(const Totals& total, double fluid_wt_fraction, const Totals& dissolved, const Totals& fluid,
               int removals_before) const;

 private:
  Kind kind_ = Kind::closed;
  double fraction_ = 0.0;
  double per_step_ = 0.0;
  std::vector<int> change_steps_;
  std::vector<double> factors_;
};

// The note of a step whose totals the removal before it took to 0 from a
// trace below `absent_limit`: "CO2 below 0.0001 ppm after the fluid's
// removal: set to 0" ("; " between H2O and CO2), or "".
std::string absent_note(const MagmaState& state, double absent_limit);

}  // namespace kemtrav::engine
