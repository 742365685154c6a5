#include "unit/bass/BassCircuit.h"

namespace kestrune {
namespace bassarm {

namespace {

// Each coefficient of the circuit's transfer function is a polynomial in the
// pot position: c0 + c1 x + c2 x^2 (the s^0 terms are linear, the s^4 terms
// depend on x only through x (1 - x)). Values are the doubles nearest to the
// exact expansions of the circuit's symbolic transfer function.
struct Quadratic
{
    double c0, c1, c2;
};

constexpr Quadratic kNumBase[5] = {
    { -1.6156066248e+22, 8.078033124e+21, 0.0 },
    { -2.8062595859840637e+20, -4.324671086359681e+19, 2.6111820483e+19 },
    { -2.627968018474109e+18, -5.175610027790832e+17, 2.765784425472432e+17 },
    { -1147335942979195.0, -290851975916107.3, 278491019332075.2 },
    { -99628687408.31999, -28604854534.032005, 28604854534.031998 },
};

constexpr Quadratic kNumSlope[5] = {
    { -3.47782248e+24, 1.73891124e+24, 0.0 },
    { -1.120349447072064e+24, 5.20660895908032e+23, 5.62093983e+21 },
    { -1.152239990587488e+21, 5.55686420140368e+20, 5.113787616432004e+18 },
    { -2.46158612731152e+17, 2.923189493716798e+16, -612349098767995.0 },
    { -12030863803199.998, 122906203199.99765, -122906203199.99913 },
};

constexpr Quadratic kDenBase[5] = {
    { 9.6936397488e+21, 8.078033124e+21, 0.0 },
    { 3.45376146782903e+20, 5.689985346662404e+18, -2.6603613517824e+19 },
    { 3.395625079693029e+18, -1694746952639891.2, -2.9241569866118394e+17 },
    { 1608246258735594.0, 337016596433207.1, -356444818186141.4 },
    { 180798475802.112, 51302648066.342384, -51302648066.34239 },
};

constexpr Quadratic kDenSlope[5] = {
    { 2.0866934880000001e+24, 1.73891124e+24, 0.0 },
    { 7.103115525458304e+23, 5.3119521407462403e+23, -5.72680525824e+21 },
    { 6.953535395402112e+20, 6.735260217945601e+20, -6.617030999039995e+18 },
    { 2.7061535280003834e+17, 3.887755347421443e+16, 530137394265607.4 },
    { 16924537808639.998, -220431594240.00247, 220431594239.99933 },
};

inline double evaluate(const Quadratic& q, double x)
{
    return q.c0 + x * (q.c1 + x * q.c2);
}

void evaluateAll(const Quadratic (&table)[5], double x, double (&out)[5])
{
    for (int k = 0; k < 5; ++k)
        out[k] = evaluate(table[k], x);
}

} // namespace

void bassPrep(double x, BassPolys& out)
{
    evaluateAll(kNumBase, x, out.numBase);
    evaluateAll(kNumSlope, x, out.numSlope);
    evaluateAll(kDenBase, x, out.denBase);
    evaluateAll(kDenSlope, x, out.denSlope);
}

} // namespace bassarm
} // namespace kestrune
