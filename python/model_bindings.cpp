// The model Hamiltonian H = (1 − xi)·eps·n̂ + xi·eps/(N − 1)·(N(N + 1) − W²)
// of u3levels, u3states and u3tridiag, block by block.
#include <algorithm>

#include "algebra/block.hpp"
#include "common/cores.hpp"
#include "model/model_input.hpp"
#include "model/spectrum_programs.hpp"
#include "python/glue.hpp"

namespace u3::python {

namespace {

// Builds a Python array, so it is called only after the GIL is taken back.
DoubleArray to_array(const std::vector<double>& values) {
  DoubleArray a = new_array({static_cast<py::ssize_t>(values.size())});
  std::copy(values.begin(), values.end(), a.mutable_data());
  return a;
}

DoubleArray levels(int N, int l, double eps, double xi) {
  // start_model_run does the shared checks and receives the name for its messages and the N cap
  // for the dense solvers; these checks run before any array exists.
  const model::ModelInput input = model::start_model_run(N, l, eps, xi, model::kN2maxDense, "u3bend.levels");
  std::vector<double> E;
  {
    py::gil_scoped_release release;
    // E is a plain C++ vector, so the solver can fill it with the GIL released.
    E = model::model_levels(input);
  }
  return to_array(E);
}

py::tuple states(int N, int l, double eps, double xi) {
  const model::ModelInput input = model::start_model_run(N, l, eps, xi, model::kN2maxDense, "u3bend.states");
  const int dim = block_dim(N, l);
  DoubleArray E = new_array({dim}), vectors = new_array({dim, dim});
  double* const e = E.mutable_data();
  // Column-major storage of the eigenvectors is row-major storage of their
  // transpose: row j of the array is state j.
  const MatrixView Z(vectors.mutable_data(), dim);
  {
    py::gil_scoped_release release;
    // The eigenvalues go straight into E's buffer through e, and the solver is given the number of
    // available cores.
    model::model_states(input, available_cores(), e, Z);
  }
  return py::make_tuple(E, vectors);
}

DoubleArray tridiagonal_levels(int N, int l, double eps, double xi, int lowest) {
  const model::ModelInput input =
      model::start_model_run(N, l, eps, xi, model::kN2maxTridiagonal, "u3bend.tridiagonal_levels");
  // lowest is checked after start_model_run, so bad N or l is reported first; 0 asks for every
  // level.
  if (lowest < 0) throw py::value_error("u3bend.tridiagonal_levels: lowest = " + std::to_string(lowest) +
                                        ": give 0 for every level or the number of lowest levels");
  model::TridiagonalLevels result;
  {
    py::gil_scoped_release release;
    result = model::tridiagonal_model_levels(input, lowest);
  }
  // A positive illegal_argument is the position of the argument dstevx refused, reported as a
  // RuntimeError.
  if (result.illegal_argument > 0)
    throw std::runtime_error("u3bend.tridiagonal_levels: dstevx refused its argument " +
                             std::to_string(result.illegal_argument));
  return to_array(result.levels);
}

py::array_t<int> basis(int N, int l) {
  // basis does not go through start_model_run, so it checks the block range itself.
  if (l < 0 || l > N) throw py::value_error("u3bend.basis: N = " + std::to_string(N) + ", l = " + std::to_string(l) +
                                            ": a block (N, l) needs 0 <= l <= N");
  const int dim = block_dim(N, l);
  py::array_t<int> n(dim);
  // basis_n counts from 1, so element 0 of the array is basis_n(N, l, 1).
  for (int i = 1; i <= dim; ++i) n.mutable_data()[i - 1] = basis_n(N, l, i);
  return n;
}

}  // namespace

void bind_model(py::module_& m) {
  m.def("levels", &levels, py::arg("N"), py::arg("l"), py::arg("eps"), py::arg("xi"),
        "Every level of the model block (N, l), ascending: what u3levels prints (option 1), bit for bit.");
  m.def("states", &states, py::arg("N"), py::arg("l"), py::arg("eps"), py::arg("xi"),
        "The levels and eigenvectors of the model block (N, l): (energies, vectors), vectors[j] the state of "
        "energies[j] in the basis order of basis(N, l), its largest component positive; what u3states prints.");
  m.def("tridiagonal_levels", &tridiagonal_levels, py::arg("N"), py::arg("l"), py::arg("eps"), py::arg("xi"),
        py::arg("lowest") = 0,
        "The levels of u3tridiag (N up to 40000): every level (lowest = 0), or the lowest `lowest` by bisection.");
  m.def("basis", &basis, py::arg("N"), py::arg("l"), "The labels n of the basis states of the block (N, l), in order.");
}

}  // namespace u3::python
