// A compiled 20-operator formula evaluated by the formula language against the same expression in C++.
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/RatioReporter.h"
#include "math/formula/FormulaParser.h"

namespace {

// 20 operators: 12 binary, 2 negations, 3 functions, 3 more binary inside the function arguments.
constexpr const char* kFormula =
    "(a + b) * c - d / (f + 1) + sin(a * 0.5) * 2 - cos(b) ^ 2 + sqrt(c + d) * -a + b % 3 - -c";

void Evaluate(benchmark::State& state) {
  fm::math::FormulaParser p;
  // Compiled once outside the loop, so the timing covers setting the variables and evaluating, not
  // parsing.
  p.Compile(kFormula);
  if (p.ErrorCode() != 0) {
    state.SkipWithError(p.Message().c_str());
    return;
  }
  double a = 1.5, b = 2.5, c = 3.5, d = 4.5, f = 5.5;
  for (auto _ : state) {
    // All five variables are set by name in each pass, so their cost is part of the measured time.
    p.SetVariable(u"a", a);
    p.SetVariable(u"b", b);
    p.SetVariable(u"c", c);
    p.SetVariable(u"d", d);
    p.SetVariable(u"f", f);
    benchmark::DoNotOptimize(p.Evaluate());
    // The small step gives each pass a new input while the value hardly moves: a million passes
    // take a from 1.5 to 1.501.
    a += 1e-9;
  }
}
BENCHMARK(Evaluate);

void NativeExpression(benchmark::State& state) {
  double a = 1.5, b = 2.5, c = 3.5, d = 4.5, f = 5.5;
  for (auto _ : state) {
    // The compiler must treat a and b as changed here, so it can't work out the sine and cosine
    // beforehand.
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    // Must stay term for term the same as kFormula, with ^ as pow and % as fmod. The first term
    // starts at (1.5 + 2.5) * 3.5 = 14, and the closing "- -c" adds 3.5.
    const double v = (a + b) * c - d / (f + 1) + std::sin(a * 0.5) * 2 - std::pow(std::cos(b), 2) +
                     std::sqrt(c + d) * -a + std::fmod(b, 3) - -c;
    benchmark::DoNotOptimize(v);
    a += 1e-9;
  }
}
BENCHMARK(NativeExpression);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  fm::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nRatios (time per iteration, smaller is faster):\n");
  reporter.printRatio("Evaluate", "NativeExpression", "(the interpreter's cost per evaluation)");
  benchmark::Shutdown();
  return 0;
}
