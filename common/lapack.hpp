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

// Symmetric eigenproblem, dense storage, by divide and conquer.
void dsyevd_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w,
             double* work, const int* lwork, int* iwork, const int* liwork, int* info, std::size_t jobz_len,
             std::size_t uplo_len);

}  // extern "C"
