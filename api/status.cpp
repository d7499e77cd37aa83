/*
 * Maps a status code to a fixed name through one switch; the returned views point at string
 * literals, so they stay valid for the whole run.
 */
#include "kemtrav/status.hpp"

namespace kemtrav {

std::string_view to_string(Status status) {
  switch (status) {
    case Status::ok: return "ok";
    case Status::undersaturated: return "undersaturated";
    case Status::not_bracketed: return "not_bracketed";
    case Status::newton_stalled: return "newton_stalled";
    case Status::newton_iteration_limit: return "newton_iteration_limit";
    case Status::newton_residual_test_failed: return "newton_residual_test_failed";
    case Status::singular_jacobian: return "singular_jacobian";
    case Status::volume_search_failed: return "volume_search_failed";
    case Status::ok_after_fallback: return "ok_after_fallback";
    case Status::ok_volatile_dropped: return "ok_volatile_dropped";
    case Status::impossible_values: return "impossible_values";
    case Status::beyond_solubility: return "beyond_solubility";
  }
  // Reached only by a value without a case above, such as an out-of-range integer cast to Status.
  return "unknown";
}

}  // namespace kemtrav
