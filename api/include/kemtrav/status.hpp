// How a calculation ended.  Every result carries a status and the model's
// message lines (the text the batch program prints), so that nothing is lost
// and nothing is printed.
#pragma once

#include <string_view>

namespace kemtrav {

enum class Status {
  ok,                           // a solution of the saturation conditions
  undersaturated,               // no fluid: the melt holds all the volatiles (a saturation pressure: holds none)
  not_bracketed,                // no root could be bracketed: there is no solution
  newton_stalled,               // the Newton solve whose result was kept got stuck short of its tolerance
  newton_iteration_limit,       // the Newton solve whose result was kept ran out of iterations
  newton_residual_test_failed,  // the solution failed its check: closed system, the residuals stayed above 0.1 after
                                // two retries (the totals stand for the dissolved contents); a dissolved content at
                                // a fluid composition, the saturation pressure did not give back P and the fluid; a
                                // saturation pressure, the Newton solve ended on a point that is no solution and no
                                // second route found one
  singular_jacobian,            // the Newton solve met a Jacobian with a zero row
  volume_search_failed,         // the fluid equation of state gave no volume somewhere in the calculation
  ok_after_fallback,            // a solution, from the second route: the model's own solve ended on a plainly wrong
                                // result (closed system: no fluid, or a vanishing fluid that is no solution, below the
                                // saturation pressure of the totals; saturation pressure: a Newton solve at its
                                // iteration limit, stalled or failing its residuals; one volatile: the upper root),
                                // which was dropped with its messages, and a bracketed search found the solution
  ok_volatile_dropped,          // a solution of the melt with one volatile: the other's total mole fraction was below
                                // the model's absent threshold, 5e-5, and it was left out (its dissolved content shows
                                // 0 where the melt holds fluid)
  impossible_values,            // values no magma can have (a density that is not positive, a fraction outside 0..1,
                                // more of a volatile dissolved in the melt than the magma holds): those values and
                                // the ones formed from them are NaN, and the warnings say which
  beyond_solubility,            // a saturation pressure of a melt holding more CO2 than the model dissolves at any
                                // pressure with its H2O: there is none (NaN); the messages give the largest
                                // solubility found and its pressure
};

// When several apply, the status is the first of:
//   volume_search_failed, not_bracketed, beyond_solubility,
//   newton_residual_test_failed, singular_jacobian, newton_iteration_limit,
//   newton_stalled, impossible_values, undersaturated, ok_volatile_dropped,
//   ok_after_fallback, ok.
// The Newton statuses are those of the solve whose result was kept: after a
// second route gave the result they do not apply (ok_after_fallback).  The
// codes of the enumerators are stable: new ones are added at the end.
// A closed-system calculation that ends without fluid after Newton trouble
// (the model then takes the totals as the dissolved contents) is
// undersaturated when the saturation pressure of its totals is not above
// its pressure, and keeps its Newton status otherwise.

// The last enumerator, for loops over every status.
inline constexpr Status kLastStatus = Status::beyond_solubility;

// A solution: ok, ok_after_fallback or ok_volatile_dropped.
constexpr bool is_ok(Status status) {
  return status == Status::ok || status == Status::ok_after_fallback || status == Status::ok_volatile_dropped;
}

// The name of a status as written above ("ok", "not_bracketed", ...).
std::string_view to_string(Status status);

}  // namespace kemtrav
