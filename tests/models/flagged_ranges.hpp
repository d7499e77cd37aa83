// The calibration ranges a reference row flags in its `notes` (of the water
// model of Moore et al. 1998, the carbon model of Allison et al. 2019, and
// the equation of state of both), against the ranges a result's warnings
// name: each as (quantity, kind), the kind "eos" for the fluid's equation of
// state and "model" for the model's own calibration.
#pragma once

#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace kemtrav::test {

using FlaggedRange = std::pair<std::string, std::string>;

// The ranges of the notes: "P>3000 bar (Moore check)" is (pressure, model),
// "P outside 1-1e5 bar (MRK EOS check)" (pressure, eos), "composition
// outside etna ranges (FeO MgO)" (FeO, model) and (MgO, model).  Parts that
// are not a range (the branch, the failure, the reference's own errors) are
// left out.
inline std::set<FlaggedRange> flagged_ranges(const std::string& notes) {
  std::set<FlaggedRange> out;
  std::size_t start = 0;
  while (start < notes.size()) {
    std::size_t end = notes.find("; ", start);
    if (end == std::string::npos) end = notes.size();
    const std::string part = notes.substr(start, end - start);
    start = end + 2;
    const std::string kind = part.find("EOS check") != std::string::npos ? "eos" : "model";
    if (part.rfind("composition outside ", 0) == 0) {
      std::stringstream oxides(part.substr(part.find('(') + 1, part.find(')') - part.find('(') - 1));
      std::string oxide;
      while (oxides >> oxide) out.insert({oxide, "model"});
    } else if (part.rfind("P>", 0) == 0 || part.rfind("P<", 0) == 0 || part.rfind("P outside", 0) == 0) {
      out.insert({"pressure", kind});
    } else if (part.rfind("T outside", 0) == 0 || part.rfind("T<", 0) == 0 || part.rfind("T!=", 0) == 0) {
      out.insert({"temperature", kind});
    } else if (part.rfind("H2O>", 0) == 0) {
      out.insert({"H2O", kind});
    }
  }
  return out;
}

// The ranges the warnings name (a composition warning names each oxide it
// lists).
inline std::set<FlaggedRange> warned_ranges(const std::vector<std::string>& warnings) {
  std::set<FlaggedRange> out;
  for (const std::string& w : warnings) {
    if (w.rfind("composition outside ", 0) == 0) {
      // "composition outside the calibrated melt of <model>: TiO2 2.1 (0.93-1.13), MgO 8.2 (6.41-7.76) wt %"
      std::size_t at = w.find(": ");
      while (at != std::string::npos) {
        at += 2;
        out.insert({w.substr(at, w.find(' ', at) - at), "model"});
        at = w.find(", ", at);
      }
      continue;
    }
    out.insert({w.substr(0, w.find(' ')), w.find("equation of state") != std::string::npos ? "eos" : "model"});
  }
  return out;
}

}  // namespace kemtrav::test
