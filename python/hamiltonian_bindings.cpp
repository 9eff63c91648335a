// The general Hamiltonian of the fit (the fourteen coefficients P11 … P47)
// block by block, with the exact derivatives of its levels, and the line
// strength between two states of neighbouring blocks.
#include <algorithm>
#include <string>

#include "algebra/block.hpp"
#include "blocks/block_solution.hpp"
#include "blocks/operator_bands.hpp"
#include "linestrength/linestrength.hpp"
#include "linestrength/read_state.hpp"
#include "model/tridiagonal_solvers.hpp"
#include "predict/level_class.hpp"
#include "python/glue.hpp"

namespace u3::python {

namespace {

// The value behind the Python Hamiltonian class. Nothing is cached: each call to block solves its
// block afresh from N, bent and the coefficients.
struct Hamiltonian {
  int N = 0;
  bool bent = true;
  Hampar hampar{};
};

// One block as solved: the eigenstates with their labels and ∂E/∂P.
struct Block {
  // Shapes: energies (dim), vectors (dim, dim) with row j the state of energies[j], derivatives
  // (dim, kHamparSlots), labels (dim).
  int N = 0, l = 0;
  DoubleArray energies, vectors, derivatives;
  py::array_t<int> labels;
};

Hamiltonian make_hamiltonian(int N, const py::object& coefficients, bool bent) {
  // Only N is checked here; l is checked per block in solve.
  if (N < 1) throw py::value_error("u3bend.Hamiltonian: N = " + std::to_string(N) + ": N must be at least 1");
  return {N, bent, to_hampar(coefficients, "u3bend.Hamiltonian: coefficients")};
}

Block solve(const Hamiltonian& h, int l) {
  if (l < 0 || l > h.N)
    throw py::value_error("u3bend.Hamiltonian.block: N = " + std::to_string(h.N) + ", l = " + std::to_string(l) +
                          ": a block (N, l) needs 0 <= l <= N");
  const int dim = block_dim(h.N, l);
  // Every numpy array is made while the GIL is still held; inside the released scope below, only
  // the raw pointers taken next are written.
  Block b{h.N, l, new_array({dim}), new_array({dim, dim}), new_array({dim, kHamparSlots}), py::array_t<int>(dim)};
  double* const E = b.energies.mutable_data();
  double* const V = b.vectors.mutable_data();
  double* const D = b.derivatives.mutable_data();
  int* const labels = b.labels.mutable_data();
  {
    // From here to the closing brace no Python object may be touched, which is why results go
    // through E, V, D and labels.
    py::gil_scoped_release release;
    // A workspace and a block memory of its own: the labels are those of a
    // first evaluation of the fit, the same at every call.
    BlockWorkspace ws;
    BlockMemory memory;
    ws.prepare(h.N);
    memory.prepare(h.N);
    // solve_block leaves the eigenvalues in ws.eigval, the labels in ws.qlabel and the
    // eigenvectors in ws.ham(), which the loops below read.
    solve_block(h.bent, h.hampar, h.N, l, ws, memory, Printout(-1));
    const OperatorBands bands(h.N, l);
    const MatrixView vectors = ws.ham();
    for (int j = 0; j < dim; ++j) {
      E[j] = ws.eigval[static_cast<std::size_t>(j)];
      labels[j] = ws.qlabel[static_cast<std::size_t>(j)];
      const CoefficientGradient dE = state_derivative(bands, vectors, j);
      // State j's gradient fills row j of D: with 14 slots, state 2 occupies D[28] to D[41].
      std::copy(dE.begin(), dE.end(), D + static_cast<std::size_t>(j) * kHamparSlots);
    }
    // The view's columns are numbered from 1, so column j + 1 holds the eigenvector of E[j].
    // Copying it into row j gives C-order rows as states: with dim = 3, column 2 lands in V[3..5].
    for (int j = 0; j < dim; ++j) std::copy_n(vectors.column(j + 1), dim, V + static_cast<std::size_t>(j) * dim);
    // The view over V with leading dimension dim sees each row of the numpy array as one of its
    // columns, so the sign is fixed state by state.
    model::make_largest_component_positive(MatrixView(V, dim), dim, dim);
  }
  return b;
}

// linestrength's M² = <upper|T⁺|lower>² in extended precision, rounded to
// a double at the end.
double transition_strength(int N, int l, const DoubleArray& lower, const DoubleArray& upper) {
  // l + 1 > N rejects l = N, whose upper block (N, N + 1) does not exist: with N = 1 only l = 0 is
  // accepted.
  if (N < 1 || l < 0 || l + 1 > N)
    throw py::value_error("u3bend.line_strength: N = " + std::to_string(N) + ", l = " + std::to_string(l) +
                          ": the blocks (N, l) and (N, l + 1) need 0 <= l < N");
  auto state = [&](const DoubleArray& c, int block, const char* which) {
    // Each vector must be 1-D and exactly as long as its own block. This runs before the GIL is
    // released because it reads numpy arrays and raises a Python ValueError.
    if (c.ndim() != 1 || c.size() != block_dim(N, block))
      throw py::value_error(std::string("u3bend.line_strength: ") + which + " holds " + std::to_string(c.size()) +
                            " components; the block (N, l) = (" + std::to_string(N) + ", " + std::to_string(block) +
                            ") has " + std::to_string(block_dim(N, block)));
    ExtendedVector v(static_cast<std::size_t>(c.size()));
    std::copy_n(c.data(), c.size(), v.begin());
    return v;
  };
  // lower is checked against block l and upper against block l + 1.
  const ExtendedVector lo = state(lower, l, "lower"), up = state(upper, l + 1, "upper");
  py::gil_scoped_release release;
  // The upper state is passed first and the lower second; the extended-precision result is rounded
  // only here.
  return static_cast<double>(squared_transition_element(N, l, up, lo));
}

// linestrength on two state files, as the program reads them.
double line_strength_files(const std::string& first, const std::string& second) {
  // Both files are checked while the GIL is held, because require_readable raises through Python's
  // error indicator.
  require_readable(first);
  require_readable(second);
  py::gil_scoped_release release;
  int N1 = 0, l1 = 0, dim1 = 0, N2 = 0, l2 = 0, dim2 = 0;
  ExtendedVector state_1, state_2;
  // Each read fills that file's N, l, dim and components; whether the two states fit together is
  // left to u3::line_strength, whose messages name both files.
  read_state(first, N1, l1, dim1, state_1);
  read_state(second, N2, l2, dim2, state_2);
  return static_cast<double>(u3::line_strength(N1, l1, state_1, N2, l2, state_2,
                                           "files '" + first + "' and '" + second + "'"));
}

}  // namespace

void bind_hamiltonian(py::module_& m) {
  // The attributes return the numpy arrays held in the Block itself, not fresh copies.
  py::class_<Block>(m, "Block", "A block (N, l) of a Hamiltonian, solved and labelled as the fit does.")
      .def_readonly("N", &Block::N)
      .def_readonly("l", &Block::l)
      .def_readonly("energies", &Block::energies, "The eigenvalues, ascending (no reference subtracted).")
      .def_readonly("vectors", &Block::vectors,
                    "vectors[j]: the state of energies[j] in the basis order of basis(N, l), its largest component "
                    "positive.")
      .def_readonly("labels", &Block::labels, "The first label (n, or v in the bent case) of each state.")
      .def_readonly("derivatives", &Block::derivatives,
                    "derivatives[j, k] = dE_j/dP_k = <psi_j|dH/dP_k|psi_j>, the exact derivatives the fit uses.")
      .def("__repr__", [](const Block& b) {
        // dim is recovered from the length of energies.
        return "<u3bend.Block N=" + std::to_string(b.N) + " l=" + std::to_string(b.l) +
               " dim=" + std::to_string(b.energies.size()) + ">";
      });

  // Construction goes through make_hamiltonian, so the N check and the coefficient conversion of
  // to_hampar apply to every instance.
  py::class_<Hamiltonian>(m, "Hamiltonian",
                          "The general Hamiltonian with coefficients P11 ... P47 (a dict of names, those left out "
                          "0, or 14 numbers) for the blocks (N, l).")
      .def(py::init(&make_hamiltonian), py::arg("N"), py::arg("coefficients"), py::arg("bent") = true)
      .def_readonly("N", &Hamiltonian::N)
      .def_readonly("bent", &Hamiltonian::bent)
      .def_property_readonly("coefficients", [](const Hamiltonian& h) { return hampar_array(h.hampar); })
      .def("block", &solve, py::arg("l"), "The block (N, l) solved: energies, vectors, labels, derivatives.")
      .def_property_readonly(
          "level_class",
          [](const Hamiltonian& h) {
            LevelClass c;
            {
              py::gil_scoped_release release;
              // The level-class computation runs without the GIL, and only the returned enum
              // crosses back.
              c = level_class(h.bent, h.N, h.hampar);
            }
            return std::string(level_class_name(c));
          },
          "'physical' when the lowest level of l = 1 lies above the ground state, else 'unphysical'.")
      .def("__repr__", [](const Hamiltonian& h) {
        std::string text = "u3bend.Hamiltonian(N=" + std::to_string(h.N) + ", coefficients={";
        bool first = true;
        // Only nonzero coefficients are listed: P11 = 1 alone prints coefficients={'P11': 1.0},
        // the value formatted by Python's str.
        for (int k = 0; k < kHamparSlots; ++k)
          if (h.hampar[static_cast<std::size_t>(k)] != 0.0) {
            text += std::string(first ? "" : ", ") + "'" + kHamparNames[static_cast<std::size_t>(k)] + "': " +
                    std::string(py::str(py::float_(h.hampar[static_cast<std::size_t>(k)])));
            first = false;
          }
        return text + "}, bent=" + (h.bent ? "True" : "False") + ")";
      });

  m.def("line_strength", &transition_strength, py::arg("N"), py::arg("l"), py::arg("lower"), py::arg("upper"),
        "M^2 = <upper|T+|lower>^2 between a state of block (N, l) and one of (N, l + 1), components in basis "
        "order, in extended precision as linestrength computes it.");
  m.def("line_strength_files", &line_strength_files, py::arg("first"), py::arg("second"),
        "What linestrength prints for two state files, as a float.");
}

}  // namespace u3::python
