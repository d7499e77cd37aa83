// The solubility models by name, for Python (added to the module _kemtrav).
#pragma once

#include <pybind11/pybind11.h>

void bind_models(pybind11::module_& m);
