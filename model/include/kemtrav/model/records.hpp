// The shared records of the saturation model.
//
// The routines of the model exchange much of their state through these
// records rather than through arguments.  Each record keeps the legacy
// element numbering: `funcvc(18)` is element 18, counted from 1, and the
// integer elements that follow the reals are named fields.  All records of
// one calculation live in a `Workspace` that the caller owns and passes by
// reference; independent workspaces can be used from separate threads.
#pragma once

#include <array>
#include <iostream>
#include <limits>
#include <ostream>
#include <sstream>

#include "kemtrav/model/tables.hpp"
#include "kemtrav/solvers/newton.hpp"

namespace kemtrav::model {

// A block of N doubles addressed by element number 1..N.
template <int N>
struct Elements {
  std::array<double, N> e{};
  double& operator()(int i) { return e[i - 1]; }
  double operator()(int i) const { return e[i - 1]; }
  double* at(int i) { return &e[i - 1]; }  // address of element i (for array arguments)
};

// Working terms of the saturation equations (elements 1..19) and the model
// mode copied for the residual function (element 20).
//  1  H2O–melt interaction energy, J/mol
//  2  CO2–melt interaction energy with its pressure term, J/mol
//  3  CO2–melt interaction energy without the pressure term (saturation pressure), J/mol
//  4  coefficient of ln(P/P0) in the CO2 term, J/mol
//  5, 6   total mole fractions X1, X2 of H2O and CO2
//  7, 8   total weight fractions of H2O and CO2
//  9, 10  standard-state terms of H2O and CO2, over R T
//  11, 12 fluid mole fractions of H2O and CO2 from mass balance
//  13, 14 excess terms of H2O and CO2, over R T
//  15 pressure, Pa     16 temperature, K     17 unused
//  18 interaction energy of the volatile-free melt with itself, J/mol
//  19 reference pressure P0 = 101325 Pa
struct FuncvcRecord : Elements<19> {
  int mode = 0;  // element 20: 0 saturation pressure, 1..3 closed system
};

// Results of the model (elements 1..17) and the driver's selectors.
//  1, 2   saturation pressure: the given dissolved mole fractions X1, X2
//  3, 4   mole fractions of H2O and CO2 in the fluid (0 when no fluid)
//  15, 16 fugacity coefficients of H2O and CO2 from the last fugacity call
struct KemtravcRecord : Elements<17> {
  int kopen = 0;  // element 18: gas-removal selector of the run
  int unused19 = 0;
};

// Scaling of the unknowns.
struct ScaleRecord : Elements<2> {  // 1 pressure scale of mode 0, Pa; 2 rescaling factor s
  int rescaled = 0;                 // element 3: 1 while one unknown is carried divided by s
  int index = 0;                    // element 4: which unknown (1 or 2)
};

// Fluid-side parameters.
//  1..10 coefficients of the dissolved-CO2 volume polynomial, SI
//  11, 12 reference temperatures of the H2O and CO2 pressure integrals, K
//  13 gas constant, J/(mol K)     14 unused
struct XgasRecord : Elements<14> {
  int co2_integral_form = 0;  // element 15: always 2 (closed polynomial form)
};

// Driver-owned run data: only element 8 is used.
struct VcalcRecord : Elements<6> {
  int unused7 = 0;
  int kl = 0;  // element 8: the run mode as read from the settings (-1..2)
};

// Search state of the bracketing root finder.
struct RootFinderState {
  double xa = 0.0;       // bracket end with the sign of f(a)
  double xb = 0.0;       // other bracket end
  double fa = 0.0;       // f(xa)
  double fb = 0.0;       // f(xb)
  int istate = 0;        // 1 value at a awaited; 2 value at b; 3 regula falsi; 4 secant; 5 bisection
  double ftarget = 0.0;  // residual bound for the next value (0 after a bisection)
  double xprev = 0.0;    // point of the last interpolation step
  double fprev = 0.0;    // f(xprev)
};

// Work done by the model, counted over the life of a workspace (callers may
// reset them): they explain where the time of a calculation goes.
struct WorkCounters {
  long long funcv = 0;            // evaluations of the saturation residuals
  long long fpt = 0;              // calls of the fugacity routine
  long long vm = 0;               // volume solves
  long long volume_brackets = 0;  // brackets tried by the volume solves
  long long eos = 0;              // evaluations of the equation-of-state pressure residual
  // The second routes, each run only where the first one failed (see SaturationRoute).
  long long saturation_checks = 0;  // closed-system states without fluid checked against their totals' saturation
  long long fluid_searches = 0;     // bracketed searches of the fluid of a saturated closed-system state
  long long pressure_searches = 0;  // bracketed searches of a two-volatile saturation pressure
  long long newton_cut_short = 0;   // saturation-pressure Newton solves ended because the root lay beyond their reach
  long long lowest_root_searches = 0;  // one-volatile saturation pressures searched again below an upper root
};

// Largest number of volume brackets one call of the saturation entry may try.
// An ordinary calculation tries a few thousand; only conditions far outside
// any range of the fluid equation of state come near it, and the volume
// searches of such a call give up (NaN) once it is spent, so that every call
// ends in a bounded time.
inline constexpr long long kVolumeBracketBudget = 4'000'000;

// The result of a pure-fluid fugacity call at one state, kept so that a call
// at the same pressure, temperature and gas constant (as the finite-difference
// Jacobian of the saturation-pressure solve makes) can be answered with the
// same numbers and the same effects on the records.
struct PureFluidMemo {
  bool valid = false;
  double P = 0.0, T = 0.0, R = 0.0;  // the state, compared bit for bit
  double V = 0.0;                    // gasvol(1): fluid molar volume
  double vbar = 0.0;                 // gasvol(2): dissolved-H2O molar volume (H2O only)
  double G = 0.0;                    // integral term
  double phi = 0.0;                  // fugacity coefficient
  std::array<double, 9> vm1{};       // the equation-of-state coefficients the call refreshed
  long long brackets = 0;            // volume brackets the call tried
  bool gave_up = false;              // the volume search gave up
};

// Which route gave the result of a call of the saturation entry.  The
// model's own solve comes first; a second route runs only when that one
// ended on a result that is plainly wrong, and its result is kept only when
// it solves the saturation conditions.
enum class SaturationRoute : unsigned char {
  model,            // the model's own solve (Newton, or the single-volatile bracket)
  fluid_search,     // closed system: the first solve ended without fluid (or with a vanishing fluid that fails the
                    // residuals) below the saturation pressure of the totals; the fluid was found by a bracketed
                    // search on its composition at the pressure, with the mass balance closed
  pressure_search,  // saturation pressure of two volatiles: the Newton solve reached its iteration limit (or could
                    // not reach the root within it), stalled or failed its residuals; the pressure was found by a
                    // bracketed search in ln P upward from low pressure
  lowest_root,      // saturation pressure of one volatile: the bracket held the upper of the two roots; the lower
                    // one (the lowest pressure at which the melt is saturated) was bracketed below it
};

// What the last call of the saturation entry met on its way, for callers
// that report it (the model itself never reads these).
struct SaturationDiagnostics {
  bool newton_stalled = false;          // the Newton solve whose result was kept ended stuck
  bool newton_iteration_limit = false;  // the Newton solve whose result was kept reached its iteration limit
  bool residual_test_failed = false;    // the closed-system solve failed its residual test three times: the totals
                                        // stand for the result; or the saturation-pressure Newton solve ended
                                        // without a message on a point whose residuals exceed 1e-6, and no second
                                        // route found a solution
  bool no_result = false;               // no bracket for the dissolved contents: the call gave no result (what it
                                        // wrote before, in a first stage, is no result either)
  int dropped_volatile = 0;             // 1 (H2O) or 2 (CO2): present, but its total mole fraction was below 5e-5,
                                        // and the melt was solved with the other volatile alone (its dissolved
                                        // content shows 0)
  SaturationRoute route = SaturationRoute::model;  // the route that gave the result
  // When a second route gave the result: what the first one met (its result and messages are dropped).
  bool first_newton_stalled = false;
  bool first_newton_iteration_limit = false;  // reached its limit, or was ended because the root lay beyond its reach
  bool first_residual_test_failed = false;
  bool first_no_fluid = false;  // closed system: the first solve ended without fluid
  // Set by the typed call (facade.hpp), not the entry: a two-volatile saturation pressure whose solve found no
  // solution, of a melt holding more CO2 than the model dissolves at any pressure with its H2O (co2_limit.hpp).
  bool beyond_solubility = false;
  double largest_co2_wt_fraction = 0.0;  // the largest CO2 solubility found, weight fraction of the melt
  double largest_co2_pressure_Pa = 0.0;  // its pressure
};

// What the messages of the current call of the saturation entry say, as data
// (set where a message is written, cleared where the messages are dropped),
// so that no caller needs to read the message text.
struct MessageFlags {
  bool not_bracketed = false;      // " *** error from kemtrav2": no bracket, no saturation pressure, or
                                   // saturation conditions that are not numbers
  bool singular_jacobian = false;  // " ERROR in newt - aamax.eq.0.": a Newton solve met a Jacobian with a zero row
};

// The messages of the call of the saturation entry in progress, held until
// it ends (a second route that gives the result drops those of the first).
// One stream per workspace, made once; a copy of a workspace does not copy
// what it holds, and assigning one leaves it as it is.
struct MessageHold {
  std::ostringstream stream;
  MessageHold() = default;
  MessageHold(const MessageHold&) {}
  MessageHold& operator=(const MessageHold&) { return *this; }
};

// Everything one saturation calculation reads and writes.  The constant
// parameter tables are shared read-only; these records are per workspace.
struct Workspace {
  FuncvcRecord funcvc;
  KemtravcRecord kemtravc;
  Elements<2> kemtravd;  // starting values of the dissolved H2O and CO2 mole fractions
  ScaleRecord scale;
  XgasRecord xgas = initial_xgas();
  Elements<2> gasvol;  // 1 fluid molar volume of the last fugacity call; 2 dissolved-H2O molar volume, m3/mol
  Elements<36> compc = initial_compc();     // molar masses, basis factors, amounts of the last conversion
  Elements<186> modpar = initial_modpar();  // oxide–oxide matrix, volatile–oxide table, standard-state constants
  VcalcRecord vcalc;
  Elements<19> vm1;  // equation-of-state coefficients left by the volume solve
  solvers::NewtonRecord newtv;
  RootFinderState nb02b;
  int xvm = 0;                                            // set to 1 when a volume search gives up; never reset
  SaturationDiagnostics diagnostics;                      // of the last call of the saturation entry
  long long volume_brackets_left = kVolumeBracketBudget;  // of the current saturation call
  WorkCounters counters;
  std::array<PureFluidMemo, 2> pure_fluid_memo;              // last pure H2O and pure CO2 fugacity calls
  double t15_of = std::numeric_limits<double>::quiet_NaN();  // temperature whose T^1.5 is kept
  double t15 = 0.0;

  // Where the model writes its messages, one line each (standard output by default).
  std::ostream* messages = &std::cout;
  MessageHold held;      // used by the saturation entry itself
  MessageFlags written;  // what the messages of the last call of the saturation entry say

  static XgasRecord initial_xgas();
  static Elements<36> initial_compc();
  static Elements<186> initial_modpar();
};

// Whether the run a workspace serves calculates saturation pressures (its
// run mode, element 8 of vcalc, is -1): then the corrections of a step leave
// the dissolved contents as the model gave them.
inline bool saturation_pressure_run(const Workspace& ws) { return ws.vcalc.kl == -1; }
// Marks the run a workspace serves as one of saturation pressures or not
// (run mode -1 or 0), for a calculation outside the batch program.
inline void set_saturation_pressure_run(Workspace& ws, bool saturation_pressures) {
  ws.vcalc.kl = saturation_pressures ? -1 : 0;
}

}  // namespace kemtrav::model
