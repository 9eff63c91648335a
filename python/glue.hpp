// What the bindings of u3bend share: the conversions between numpy arrays
// and the libraries' values, and the checks of what a caller hands in.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <string>
#include <vector>

#include "algebra/hamiltonian.hpp"

namespace u3::python {

namespace py = pybind11;

// Float arrays in: C-order float64, converted when given otherwise.
using DoubleArray = py::array_t<double, py::array::c_style | py::array::forcecast>;

// A new C-order float64 array of the given shape, to be filled in C++.
DoubleArray new_array(std::vector<py::ssize_t> shape);

// The fourteen coefficients P11 … P47 from a mapping of their names (those
// left out are 0) or a sequence of fourteen numbers. Throws ValueError
// naming an unknown name or the wrong count; `what` names the argument.
Hampar to_hampar(const py::object& coefficients, const char* what);

// The coefficients as a float64 array of fourteen.
DoubleArray hampar_array(const Hampar& hampar);

// Throws OSError (errno, its text and the name, as open() would) when the
// file cannot be opened for reading or is a folder: the readers' own
// message would otherwise come as a ValueError.
void require_readable(const std::string& path);

// The bindings of each part, added to the module in module.cpp.
void bind_model(py::module_& m);
void bind_hamiltonian(py::module_& m);
void bind_fit(py::module_& m);
void bind_predict(py::module_& m);

}  // namespace u3::python

namespace u3::python {

// A table: a numpy record array of the named columns (each a 1-D array of
// one length), so that t.energy, t["energy"] and pandas.DataFrame(t) work.
py::object make_table(const std::vector<std::string>& names, const std::vector<py::object>& columns);

}  // namespace u3::python
