// Writes a seed corpus for kestra_fuzz: small valid files of each kind, so the fuzzer starts past identification.
#include "recorder/kestra/testing/KestraFixture.h"

#include <cstdio>
#include <string>

using kestra::testing::KestraFixture;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kestra_fuzz_seeds <corpus folder>\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  const std::pair<const char*, KestraFixture> seeds[] = {
      {"standard", KestraFixture(29, 3).withScans(20).withMark(5).withMark(7, 30, "note").withAnnotations({"a", "b", "c"})},
      {"writer", KestraFixture(254, 7).withScans(4).withMark(0, std::nullopt, "zero")},
      {"wide", KestraFixture(30, 30).withScans(2).withMark(1, 1, "x")},
      {"growing", KestraFixture(29, 2).withScans(5).growing().withTail({9})},
  };
  for (const auto& [name, fixture] : seeds) fixture.writeTo(dir / name);
  return 0;
}
