#pragma once
// Least-squares polynomial through measured points: the normal equations,
// solved by Householder reflections. A dead or stuck channel must show as a
// singular system, so nothing is regularised. Qt-free.

// Fits y = c[0]·x^d + ... + c[d] (highest power first) through the m points
// x[i], y[i]. 0 done; -1 when the system is singular (a column without norm:
// fewer distinct x than the degree needs), then c is incomplete.
int FitPolynomial(int m, int d, const double* x, const double* y, double* c);
