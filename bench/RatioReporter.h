// A console reporter that also keeps each benchmark's time per iteration, so a program can print
// subject / baseline ratios after the table. Every benchmark here reports its goal as such a ratio.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace fm::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && !r.error_occurred) m_times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }

  // Prints subject / baseline; returns the ratio, or a negative value when either did not run.
  double printRatio(const std::string& subject, const std::string& baseline, const char* goal = "") const {
    const auto s = m_times.find(subject), b = m_times.find(baseline);
    if (s == m_times.end() || b == m_times.end() || b->second <= 0) return -1;
    const double ratio = s->second / b->second;
    std::printf("%-28s / %-28s = %8.3f  %s\n", subject.c_str(), baseline.c_str(), ratio, goal);
    return ratio;
  }

 private:
  std::map<std::string, double> m_times;
};

}  // namespace fm::bench
