#include "calibration/PolynomialFit.h"

#include <cmath>
#include <vector>

namespace {

// A column whose norm fell to rounding noise of the reflections before it is
// taken as a zero column: exact zero is never reached in floating point when
// the points are equal but not 0.
constexpr double kZeroColumn = 1e-13;

} // namespace

int FitPolynomial(int m, int d, const double* x, const double* y, double* c)
{
    if (m < 1 || d < 0 || !x || !y || !c)
        return -1;
    const int n = d + 1;
    // Power sums up to 2d, and the right-hand sides, highest power first.
    std::vector<double> sums(static_cast<size_t>(2 * d + 1), 0.0);
    std::vector<double> b(static_cast<size_t>(n), 0.0);
    for (int i = 0; i < m; ++i) {
        double p = 1.0;
        for (int k = 0; k <= 2 * d; ++k) {
            sums[static_cast<size_t>(k)] += p;
            if (k <= d)
                b[static_cast<size_t>(d - k)] += p * y[i];
            p *= x[i];
        }
    }
    std::vector<double> a(static_cast<size_t>(n * n));
    auto at = [&](int r, int col) -> double& { return a[static_cast<size_t>(r * n + col)]; };
    std::vector<double> columnNorm(static_cast<size_t>(n), 0.0);
    for (int r = 0; r < n; ++r)
        for (int col = 0; col < n; ++col) {
            at(r, col) = sums[static_cast<size_t>(2 * d - r - col)];
            columnNorm[static_cast<size_t>(col)] += at(r, col) * at(r, col);
        }
    for (double& norm : columnNorm)
        norm = std::sqrt(norm);

    for (int k = 0; k < n; ++k) {
        double norm = 0.0;
        for (int r = k; r < n; ++r)
            norm += at(r, k) * at(r, k);
        norm = std::sqrt(norm);
        if (norm == 0.0 || norm <= kZeroColumn * columnNorm[static_cast<size_t>(k)])
            return -1;
        const double alpha = at(k, k) > 0 ? -norm : norm;
        // v = column - alpha·e_k; H = I - 2 v vT / (vT v).
        std::vector<double> v(static_cast<size_t>(n), 0.0);
        for (int r = k; r < n; ++r)
            v[static_cast<size_t>(r)] = at(r, k);
        v[static_cast<size_t>(k)] -= alpha;
        double vv = 0.0;
        for (int r = k; r < n; ++r)
            vv += v[static_cast<size_t>(r)] * v[static_cast<size_t>(r)];
        for (int col = k; col < n; ++col) {
            double dot = 0.0;
            for (int r = k; r < n; ++r)
                dot += v[static_cast<size_t>(r)] * at(r, col);
            const double f = 2.0 * dot / vv;
            for (int r = k; r < n; ++r)
                at(r, col) -= f * v[static_cast<size_t>(r)];
        }
        double dot = 0.0;
        for (int r = k; r < n; ++r)
            dot += v[static_cast<size_t>(r)] * b[static_cast<size_t>(r)];
        const double f = 2.0 * dot / vv;
        for (int r = k; r < n; ++r)
            b[static_cast<size_t>(r)] -= f * v[static_cast<size_t>(r)];
    }
    for (int r = n - 1; r >= 0; --r) {
        double s = b[static_cast<size_t>(r)];
        for (int col = r + 1; col < n; ++col)
            s -= at(r, col) * c[col];
        c[r] = s / at(r, r);
    }
    return 0;
}
