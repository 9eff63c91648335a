// Declarations of the Fortran LAPACK and BLAS routines the programs call.
// Every argument goes by address; character arguments carry their hidden
// lengths at the end, as the Fortran calling convention of gfortran wants.
#pragma once

#include <cstddef>

extern "C" {

// OpenBLAS's own threads for the BLAS and LAPACK calls that follow.
void openblas_set_num_threads(int num_threads);

// Symmetric eigenproblem, dense storage.
void dsyev_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w,
            double* work, const int* lwork, int* info, std::size_t jobz_len, std::size_t uplo_len);

// Symmetric tridiagonal eigenproblem: eigenvalues only (Pal-Walker-Kahan QL/QR).
void dsterf_(const int* n, double* d, double* e, int* info);

// Symmetric tridiagonal eigenproblem with eigenvectors (implicit QL/QR).
void dsteqr_(const char* compz, const int* n, double* d, double* e, double* z, const int* ldz,
             double* work, int* info, std::size_t compz_len);

// Selected eigenvalues of a symmetric tridiagonal matrix (bisection).
void dstevx_(const char* jobz, const char* range, const int* n, double* d, double* e, const double* vl,
             const double* vu, const int* il, const int* iu, const double* abstol, int* m, double* w,
             double* z, const int* ldz, double* work, int* iwork, int* ifail, int* info,
             std::size_t jobz_len, std::size_t range_len);

double dlamch_(const char* cmach, std::size_t cmach_len);

void dlacpy_(const char* uplo, const int* m, const int* n, const double* a, const int* lda, double* b,
             const int* ldb, std::size_t uplo_len);

void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
            const double* alpha, const double* a, const int* lda, const double* b, const int* ldb,
            const double* beta, double* c, const int* ldc, std::size_t transa_len, std::size_t transb_len);

double ddot_(const int* n, const double* x, const int* incx, const double* y, const int* incy);

void dgemv_(const char* trans, const int* m, const int* n, const double* alpha, const double* a, const int* lda,
            const double* x, const int* incx, const double* beta, double* y, const int* incy, std::size_t trans_len);

// Symmetric indefinite factorisation (Bunch-Kaufman) and the inverse from it.
void dsytrf_(const char* uplo, const int* n, double* a, const int* lda, int* ipiv, double* work,
             const int* lwork, int* info, std::size_t uplo_len);
void dsytri_(const char* uplo, const int* n, double* a, const int* lda, const int* ipiv, double* work,
             int* info, std::size_t uplo_len);

// Symmetric tridiagonal eigenproblem with eigenvectors by divide and conquer.
void dstedc_(const char* compz, const int* n, double* d, double* e, double* z, const int* ldz, double* work,
             const int* lwork, int* iwork, const int* liwork, int* info, std::size_t compz_len);

// Symmetric band eigenproblem by divide and conquer (band storage, kd off-diagonals).
void dsbevd_(const char* jobz, const char* uplo, const int* n, const int* kd, double* ab, const int* ldab,
             double* w, double* z, const int* ldz, double* work, const int* lwork, int* iwork,
             const int* liwork, int* info, std::size_t jobz_len, std::size_t uplo_len);

// Reduction of a symmetric band matrix to tridiagonal form, with its Q
// formed ('V') or updated ('U') in q.
void dsbtrd_(const char* vect, const char* uplo, const int* n, const int* kd, double* ab, const int* ldab,
             double* d, double* e, double* q, const int* ldq, double* work, int* info, std::size_t vect_len,
             std::size_t uplo_len);

// Symmetric tridiagonal eigenproblem by multiple relatively robust
// representations (MRRR); e has n elements, the last one workspace.
void dstemr_(const char* jobz, const char* range, const int* n, double* d, double* e, const double* vl,
             const double* vu, const int* il, const int* iu, int* m, double* w, double* z, const int* ldz,
             const int* nzc, int* isuppz, int* tryrac, double* work, const int* lwork, int* iwork,
             const int* liwork, int* info, std::size_t jobz_len, std::size_t range_len);

// Refines approximate eigenvalues w(ifirst − offset … ilast − offset) of the
// symmetric tridiagonal matrix (d, e2 the squared off-diagonal) by bisection
// from the brackets w ± werr, widened until Sturm counts prove they hold
// them, to a half-width below rtol·|w|.
void dlarrj_(const int* n, const double* d, const double* e2, const int* ifirst, const int* ilast,
             const double* rtol, const int* offset, double* w, double* werr, double* work, int* iwork,
             const double* pivmin, const double* spdiam, int* info);

// The pieces of dstemr, for solving the eigenvectors of one block in runs
// side by side (see model/eigenpair_runs.hpp). dlarre finds a root
// representation L D Lᵀ = T − σI and its eigenvalues; dlarrv computes
// eigenvectors from a representation; dlarrb refines eigenvalues of a
// representation by bisection; dlarrf finds the representation of a cluster.
void dlarre_(const char* range, const int* n, double* vl, double* vu, const int* il, const int* iu, double* d,
             double* e, double* e2, const double* rtol1, const double* rtol2, const double* spltol, int* nsplit,
             int* isplit, int* m, double* w, double* werr, double* wgap, int* iblock, int* indexw, double* gers,
             double* pivmin, double* work, int* iwork, int* info, std::size_t range_len);
void dlarrv_(const int* n, const double* vl, const double* vu, double* d, double* l, const double* pivmin,
             const int* isplit, const int* m, const int* dol, const int* dou, const double* minrgp,
             const double* rtol1, const double* rtol2, double* w, double* werr, double* wgap, const int* iblock,
             const int* indexw, const double* gers, double* z, const int* ldz, int* isuppz, double* work, int* iwork,
             int* info);
void dlarrb_(const int* n, const double* d, const double* lld, const int* ifirst, const int* ilast,
             const double* rtol1, const double* rtol2, const int* offset, double* w, double* wgap, double* werr,
             double* work, int* iwork, const double* pivmin, const double* spdiam, const int* twist, int* info);
void dlarrf_(const int* n, const double* d, const double* l, const double* ld, const int* clstrt, const int* clend,
             const double* w, double* wgap, const double* werr, const double* spdiam, const double* clgapl,
             const double* clgapr, const double* pivmin, double* sigma, double* dplus, double* lplus, double* work,
             int* info);

// Ends OpenBLAS's own threads (it starts them when loaded).
int blas_thread_shutdown_(void);

// Symmetric eigenproblem, dense storage, by divide and conquer.
void dsyevd_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w,
             double* work, const int* lwork, int* iwork, const int* liwork, int* info, std::size_t jobz_len,
             std::size_t uplo_len);

}  // extern "C"

// OpenBLAS starts a thread per core when it is loaded, and for the first
// tenth of a second each spins on sched_yield waiting for work, taking a core
// from the program's own threads; the programs here run their parallel parts
// on threads of their own and call BLAS on small or tridiagonal problems, so
// each ends those threads first and keeps BLAS to the calling thread.
namespace u3 {

inline void use_one_blas_thread() {
  openblas_set_num_threads(1);
  blas_thread_shutdown_();
}

}  // namespace u3
