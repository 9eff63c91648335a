// u3bend: the engine of the U(3) bending programs as a Python module. The
// numerical work is the libraries'; the module converts values and errors.
#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <sys/stat.h>

#include "common/run.hpp"
#include "python/glue.hpp"

namespace u3::python {

// Every caller fills each element of the new array before it is returned.
DoubleArray new_array(std::vector<py::ssize_t> shape) { return DoubleArray(std::move(shape)); }

Hampar to_hampar(const py::object& coefficients, const char* what) {
  Hampar hampar{};
  // The dict path starts from hampar{}, so an omitted name stays 0; each key is found by a linear
  // search of kHamparNames.
  if (py::isinstance<py::dict>(coefficients)) {
    for (const auto& [key, value] : coefficients.cast<py::dict>()) {
      const std::string name = py::str(key);
      std::size_t k = 0;
      while (k < kHamparNames.size() && name != kHamparNames[k]) ++k;
      if (k == kHamparNames.size())
        throw py::value_error(std::string(what) + ": '" + name + "' is not a coefficient (P11, P21, P22, P23, P31, "
                              "P32, P33, P41, P42, P43, P44, P45, P46, P47)");
      // A value that is not a number makes cast throw, so a partly filled hampar is never
      // returned.
      hampar[k] = value.cast<double>();
    }
    return hampar;
  }
  // ensure converts any sequence to C-order float64 and yields a null array when it cannot, which
  // the next check catches along with the wrong shape or count.
  const DoubleArray values = DoubleArray::ensure(coefficients);
  if (!values || values.ndim() != 1 || values.size() != kHamparSlots)
    throw py::value_error(std::string(what) + ": give the fourteen coefficients P11 ... P47 as a sequence of 14 "
                          "numbers or a dict of their names");
  std::copy_n(values.data(), kHamparSlots, hampar.begin());
  return hampar;
}

DoubleArray hampar_array(const Hampar& hampar) {
  DoubleArray a = new_array({kHamparSlots});
  std::copy(hampar.begin(), hampar.end(), a.mutable_data());
  return a;
}

py::object make_table(const std::vector<std::string>& names, const std::vector<py::object>& columns) {
  const py::module_ numpy = py::module_::import("numpy");
  // Each column its field, a 2-D column a field of one row per level.
  py::list fields;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const py::tuple shape = columns[i].attr("shape");
    // A field's shape is its column's shape without the first axis: a (m, 14) derivative column
    // becomes the field (name, dtype, (14,)), and a 1-D column gets ().
    fields.append(py::make_tuple(names[i], columns[i].attr("dtype"), shape[py::slice(1, shape.size(), 1)]));
  }
  // The row count comes from the first column; with no columns the table has zero rows.
  const py::ssize_t length = columns.empty() ? 0 : py::len(columns[0]);
  py::object table = numpy.attr("empty")(length, py::arg("dtype") = fields);
  for (std::size_t i = 0; i < names.size(); ++i) table.attr("__setitem__")(names[i], columns[i]);
  // Viewing the structured array as a recarray is what makes attribute access such as t.energy
  // work.
  return table.attr("view")(numpy.attr("recarray"));
}

void require_readable(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (!file) {
    // The OSError takes its code and text from the errno fopen left.
    PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
    throw py::error_already_set();
  }
  std::fclose(file);
  // fopen in read mode can succeed on a directory, so stat is checked next.
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
    // errno is set by hand so the OSError carries EISDIR and its standard text.
    errno = EISDIR;
    PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
    throw py::error_already_set();
  }
}

}  // namespace u3::python

PYBIND11_MODULE(u3bend, m) {
  namespace py = pybind11;
  m.doc() = "The U(3) algebraic model of bending vibrations: levels, states, fits and predictions "
            "(docs/python.md).";
  // The programs' ends of a run as Python exceptions: refused input is a
  // ValueError with the program's message, an output that cannot be
  // written an OSError, anything else a RuntimeError.
  py::register_exception_translator([](std::exception_ptr failure) {
    try {
      if (failure) std::rethrow_exception(failure);
    } catch (const u3::Stop& e) {
      std::string message = e.message();
      // Trailing spaces are trimmed: find_last_not_of gives npos for an all-space message, npos +
      // 1 wraps to 0, and the whole message is erased.
      message.erase(message.find_last_not_of(' ') + 1);
      PyErr_SetString(PyExc_ValueError, message.c_str());
    } catch (const u3::InputError& e) {
      PyErr_SetString(PyExc_ValueError, e.what());
    } catch (const u3::OutputError& e) {
      PyErr_SetString(PyExc_OSError, e.what());
    } catch (const u3::FatalError& e) {
      // Exceptions matching none of these catches fall through to pybind11's other translators.
      PyErr_SetString(PyExc_RuntimeError, e.what());
    }
  });
  u3::python::bind_model(m);
  u3::python::bind_hamiltonian(m);
  u3::python::bind_fit(m);
  u3::python::bind_predict(m);
}
