#include "model/eigenpair_runs.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>

#include "common/cores.hpp"
#include "common/lapack.hpp"
#include "common/run.hpp"

namespace u3::model {

namespace {

// dstemr's parameter MINRGP: levels whose relative gap is at least this are
// separated; below it they form a cluster.
constexpr double kMinRelativeGap = 1e-3;

// A cluster's levels are refined in pieces of this many, taken by the
// threads as each is free; the pieces depend on the cluster alone.
constexpr int kRefinePiece = 64;

// A representation whose cluster does not split below it is given this many
// levels of the tree before the block goes to dstemr whole.
constexpr int kMaxDepth = 16;

// The longest run: a thirty-second of the block, so that the runs keep every
// core busy to the end, and at least 32 states, so that each is worth a call.
int run_length(int dim) { return std::max(32, dim / 32); }

// The block is not one for runs (see plan); dstemr takes it whole.
struct Declined {};

}  // namespace

// Lays out the top of the tree as dlarrv would walk it, down to the runs.
class EigenpairRuns::Planner {
 public:
  Planner(EigenpairRuns& runs, int threads) : r_(runs), threads_(threads), n_(runs.dim_) {
    eps_ = dlamch_("P", 1);
    double low = r_.gers_[0], high = r_.gers_[1];
    for (int i = 1; i < n_; ++i) {
      low = std::min(low, r_.gers_[2 * i]);
      high = std::max(high, r_.gers_[2 * i + 1]);
    }
    spdiam_ = high - low;
    const double sigma = r_.representations_.front().l[n_ - 1];
    absolute_.resize(static_cast<std::size_t>(n_));
    for (int j = 0; j < n_; ++j) absolute_[j] = r_.relative_[j] + sigma;
  }

  // Levels f … l hang from representation `from`; below the root they are
  // first refined against it (dlarrv does so on reaching a cluster). Then
  // they split where the relative gap is large: clusters longer than a run
  // get a representation and are planned in turn, the rest is cut into runs.
  void plan(int from, int f, int l, int depth) {
    if (depth > kMaxDepth) throw Declined{};
    const Representation& rep = r_.representations_[static_cast<std::size_t>(from)];
    std::vector<double> ld(static_cast<std::size_t>(n_)), lld(static_cast<std::size_t>(n_));
    for (int j = 0; j + 1 < n_; ++j) {
      ld[j] = rep.d[j] * rep.l[j];
      lld[j] = ld[j] * rep.l[j];
    }
    const double sigma = rep.l[n_ - 1];
    if (depth > 0) {
      refine(rep, lld, f, l);
      // The gaps beyond the cluster, from what is known of its neighbours.
      auto& gap = r_.gap_;
      const auto& err = r_.error_;
      if (f > 0) gap[f - 1] = std::max(gap[f - 1], absolute_[f] - err[f] - absolute_[f - 1] - err[f - 1]);
      if (l + 1 < n_) gap[l] = std::max(gap[l], absolute_[l + 1] - err[l + 1] - absolute_[l] - err[l]);
      for (int j = f; j <= l; ++j) absolute_[j] = r_.relative_[j] + sigma;
    }
    const int longest = run_length(n_);
    int run_start = f, child_start = f;
    for (int j = f; j <= l; ++j) {
      if (j < l && r_.gap_[j] < kMinRelativeGap * std::fabs(r_.relative_[j])) continue;
      // Levels child_start … j are a child: one level, or a cluster.
      if (j - child_start + 1 > longest) {
        add_runs(from, run_start, child_start - 1);
        const int child = split_off(from, ld, lld, child_start, j);
        plan(child, child_start, j, depth + 1);
        run_start = j + 1;
      } else if (j - run_start + 1 > longest) {
        add_runs(from, run_start, child_start - 1);
        run_start = child_start;
      }
      child_start = j + 1;
    }
    add_runs(from, run_start, l);
  }

 private:
  // Refines levels f … l of representation rep as one dlarrb call would,
  // in pieces side by side. Each piece is given the level before it too, so
  // that its first level sees its left gap as within a single call; the gaps
  // between pieces are set afterwards as the single call sets them. The
  // pieces read the levels as they were before any piece wrote its own.
  void refine(const Representation& rep, const std::vector<double>& lld, int f, int l) {
    const int pieces = (l - f + 1 + kRefinePiece - 1) / kRefinePiece;
    const auto cluster = [f, l](const std::vector<double>& v) {
      return std::vector<double>(v.begin() + f, v.begin() + l + 1);
    };
    const std::vector<double> w0 = cluster(r_.relative_), err0 = cluster(r_.error_), gap0 = cluster(r_.gap_);
    std::atomic<int> next{0};
    run_parts(std::min(threads_, pieces), [&](int) {
      std::vector<double> scratch(2 * static_cast<std::size_t>(n_));
      std::vector<int> iscratch(2 * static_cast<std::size_t>(n_));
      for (int piece; (piece = next++) < pieces;) {
        const int a = f + piece * kRefinePiece, b = std::min(l, a + kRefinePiece - 1);
        const int s = a > f ? a - 1 : a;
        const auto window = [s, b, f](const std::vector<double>& v) {
          return std::vector<double>(v.begin() + (s - f), v.begin() + (b - f) + 1);
        };
        std::vector<double> w = window(w0), err = window(err0), gap = window(gap0);
        const int first = s + 1, last = b + 1, offset = s;
        int info = 0;
        dlarrb_(&n_, rep.d.data(), lld.data(), &first, &last, &r_.rtol1_, &r_.rtol2_, &offset, w.data(), gap.data(),
                err.data(), scratch.data(), iscratch.data(), &r_.pivmin_, &spdiam_, &n_, &info);
        std::copy(w.begin() + (a - s), w.end(), r_.relative_.begin() + a);
        std::copy(err.begin() + (a - s), err.end(), r_.error_.begin() + a);
        std::copy(gap.begin() + (a - s), gap.end() - 1, r_.gap_.begin() + a);
      }
    });
    auto& w = r_.relative_;
    const auto& err = r_.error_;
    for (int b = f + kRefinePiece - 1; b < l; b += kRefinePiece)
      r_.gap_[b] = std::max(0.0, w[b + 1] - err[b + 1] - w[b] - err[b]);
  }

  // The representation of cluster f … l below representation `from`, as
  // dlarrv makes it: the cluster's ends refined to full precision, dlarrf's
  // shift, and the levels moved to it with their error bounds widened by
  // the rounding of the move. Returns its index.
  int split_off(int from, const std::vector<double>& ld, const std::vector<double>& lld, int f, int l) {
    const Representation& rep = r_.representations_[static_cast<std::size_t>(from)];
    auto& w = r_.relative_;
    auto& err = r_.error_;
    auto& gap = r_.gap_;
    const double left_gap = f == 0 ? std::max(0.0, absolute_[0] - err[0] - r_.lower_) : gap[f - 1];
    const double right_gap = gap[l];
    std::vector<double> scratch(2 * static_cast<std::size_t>(n_));
    std::vector<int> iscratch(2 * static_cast<std::size_t>(n_));
    const double full = 2 * eps_;
    const int zero = 0;
    int info = 0;
    for (int end : {f + 1, l + 1})
      dlarrb_(&n_, rep.d.data(), lld.data(), &end, &end, &full, &full, &zero, w.data(), gap.data(), err.data(),
              scratch.data(), iscratch.data(), &r_.pivmin_, &spdiam_, &n_, &info);
    Representation child{std::vector<double>(static_cast<std::size_t>(n_)),
                         std::vector<double>(static_cast<std::size_t>(n_))};
    const int first = f + 1, last = l + 1;
    double tau = 0;
    dlarrf_(&n_, rep.d.data(), rep.l.data(), ld.data(), &first, &last, w.data(), gap.data(), err.data(), &spdiam_,
            &left_gap, &right_gap, &r_.pivmin_, &tau, child.d.data(), child.l.data(), scratch.data(), &info);
    if (info != 0) throw Declined{};
    child.l[n_ - 1] = rep.l[n_ - 1] + tau;
    for (int k = f; k <= l; ++k) {
      double fudge = 3 * eps_ * std::fabs(w[k]);
      w[k] -= tau;
      fudge += 4 * eps_ * std::fabs(w[k]);
      err[k] += fudge;
    }
    r_.representations_.push_back(std::move(child));
    return static_cast<int>(r_.representations_.size()) - 1;
  }

  // Levels first … last of representation `from` (whole children) as one run.
  void add_runs(int from, int first, int last) {
    if (last >= first) r_.runs_.push_back({first, last - first + 1, from});
  }

  EigenpairRuns& r_;
  int threads_;
  int n_;
  double eps_ = 0, spdiam_ = 0;
  std::vector<double> absolute_;  // the levels with their representation's shift added
};

std::optional<EigenpairRuns> EigenpairRuns::plan(int dim, const double* d, const double* e, int threads) {
  if (dim <= run_length(dim)) return std::nullopt;
  const std::size_t n = static_cast<std::size_t>(dim);
  // dstemr scales T first when its largest element is outside this range.
  const double safmin = dlamch_("S", 1), eps = dlamch_("P", 1);
  const double smlnum = safmin / eps, rmin = std::sqrt(smlnum);
  const double rmax = std::min(std::sqrt(1 / smlnum), 1 / std::sqrt(std::sqrt(safmin)));
  double tnrm = 0;
  for (std::size_t i = 0; i < n; ++i) tnrm = std::max(tnrm, std::fabs(d[i]));
  for (std::size_t i = 0; i + 1 < n; ++i) tnrm = std::max(tnrm, std::fabs(e[i]));
  if (!(tnrm >= rmin && tnrm <= rmax)) return std::nullopt;

  EigenpairRuns runs;
  runs.dim_ = dim;
  runs.relative_.resize(n);
  runs.error_.resize(n);
  runs.gap_.resize(n);
  runs.gers_.resize(2 * n);
  Representation root{std::vector<double>(d, d + n), std::vector<double>(n, 0.0)};
  std::copy(e, e + n - 1, root.l.begin());
  std::vector<double> e2(n, 0.0), work(6 * n);
  for (std::size_t i = 0; i + 1 < n; ++i) e2[i] = e[i] * e[i];
  std::vector<int> isplit(n), iblock(n), index(n), iwork(5 * n);
  // dstemr's tolerances when eigenvectors are wanted; not trying for
  // relative accuracy (its tryrac false), its split threshold is −eps.
  runs.rtol1_ = std::sqrt(eps);
  runs.rtol2_ = std::max(std::sqrt(eps) * 5e-3, 4 * eps);
  const double split = -eps;
  const int none = 0;
  int nsplit = 0, found = 0, info = 0;
  dlarre_("A", &dim, &runs.lower_, &runs.upper_, &none, &none, root.d.data(), root.l.data(), e2.data(),
          &runs.rtol1_, &runs.rtol2_, &split, &nsplit, isplit.data(), &found, runs.relative_.data(), runs.error_.data(),
          runs.gap_.data(), iblock.data(), index.data(), runs.gers_.data(), &runs.pivmin_, work.data(), iwork.data(),
          &info, 1);
  if (info != 0 || nsplit != 1 || found != dim) return std::nullopt;
  runs.representations_.push_back(std::move(root));
  try {
    Planner(runs, threads).plan(0, 0, dim - 1, 0);
  } catch (const Declined&) {
    return std::nullopt;
  }
  return runs;
}

int EigenpairRuns::longest_possible_run(int dim) { return std::min(dim, run_length(dim)); }

void EigenpairRuns::solve(int k, double* w, MatrixView z) const {
  const Run& run = runs_[static_cast<std::size_t>(k)];
  const Representation& rep = representations_[static_cast<std::size_t>(run.from)];
  const std::size_t n = static_cast<std::size_t>(dim_), count = static_cast<std::size_t>(run.count);
  const double sigma = rep.l[n - 1];
  // dlarrv takes the run's levels as a block of their own: the left gap of
  // its first level is told through the lower bound, as the one below it is
  // not among them.
  const double lower = run.first == 0 ? lower_
                                      : relative_[run.first] + sigma - error_[run.first] - gap_[run.first - 1];
  std::vector<double> d = rep.d, l = rep.l;  // dlarrv overwrites them
  std::copy(relative_.begin() + run.first, relative_.begin() + run.first + run.count, w);
  std::vector<double> err(error_.begin() + run.first, error_.begin() + run.first + run.count);
  std::vector<double> gap(gap_.begin() + run.first, gap_.begin() + run.first + run.count);
  std::vector<int> block(count, 1), index(count), support(2 * count), iwork(7 * n);
  for (std::size_t j = 0; j < count; ++j) index[j] = run.first + static_cast<int>(j) + 1;
  std::vector<double> work(12 * n);
  const int isplit = dim_, one = 1, ldz = z.ld();
  int info = 0;
  dlarrv_(&dim_, &lower, &upper_, d.data(), l.data(), &pivmin_, &isplit, &run.count, &one, &run.count,
          &kMinRelativeGap, &rtol1_, &rtol2_, w, err.data(), gap.data(), block.data(), index.data(), gers_.data(),
          z.data(), &ldz, support.data(), work.data(), iwork.data(), &info);
  if (info != 0)
    throw FatalError("dlarrv failed on states " + std::to_string(run.first + 1) + " to " +
                     std::to_string(run.first + run.count) + " of this block (status " + std::to_string(info) +
                     "); the states before them are printed");
}

}  // namespace u3::model
