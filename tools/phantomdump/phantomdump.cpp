// phantomdump: runs the measurement unit the way the engine does (gain bits, LED drives, a continuous scan of
// channels 0-3 at 300 per second in chunks of 217) on the virtual clock and prints the chunks as columns:
// sample, infrared AC, red AC, infrared DC, red DC (volts). Any plot tool reads it.
//
//   phantomdump [--scenario FILE | --scenario builtin:NAME] [--chunks N] [--drive RED IR] [--bits HEX]
//               [key=value ...]      (scenario keys, e.g. phantom.preset=awake phantom.hr=600)
#include "platform/devlib/Devlib.h"
#include "platform/devlib/Simulator.h"
#include "platform/win/Clock.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: phantomdump [--scenario FILE|builtin:NAME] [--chunks N] [--drive RED IR] [--bits HEX] "
               "[key=value ...]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace fm::devlib;
  std::string base_text, overrides;
  std::string base = "default";
  int chunks = 4;
  double red = 0.73, ir = 0.73;
  unsigned bits = 0x1B;   // red gain entry 0, infrared entry 5, amplifier step 1
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--scenario" && i + 1 < argc) {
      const std::string v = argv[++i];
      if (v.rfind("builtin:", 0) == 0) {
        base = v.substr(8);
        if (!is_builtin_scenario(base)) return usage();
      } else {
        std::ifstream in(v);
        if (!in) {
          std::fprintf(stderr, "phantomdump: cannot read %s\n", v.c_str());
          return 1;
        }
        std::stringstream s;
        s << in.rdbuf();
        base_text = s.str();
      }
    } else if (a == "--chunks" && i + 1 < argc) {
      chunks = std::atoi(argv[++i]);
      if (chunks < 1) return usage();
    } else if (a == "--drive" && i + 2 < argc) {
      red = std::atof(argv[++i]);
      ir = std::atof(argv[++i]);
    } else if (a == "--bits" && i + 1 < argc) {
      bits = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 16));
    } else if (a.find('=') != std::string::npos) {
      overrides += a + "\n";
    } else {
      return usage();
    }
  }
  fm::clock_set_virtual(0);
  if (const std::string err = use_scenario_text(base_text + overrides, base); !err.empty()) {
    std::fprintf(stderr, "phantomdump: %s\n", err.c_str());
    return 1;
  }
  const INT board = scenario().phantom_board;
  WORD red_count, ir_count;
  fmFromEngUnits(board, 114, static_cast<float>(red), &red_count);
  fmFromEngUnits(board, 114, static_cast<float>(ir), &ir_count);
  fmDConfigPort(board, kFirstPortA, kDigitalOutput);
  fmDConfigPort(board, kFirstPortB, kDigitalOutput);
  fmDOut(board, kFirstPortA, static_cast<WORD>(bits & 0xFF));
  fmDOut(board, kFirstPortB, static_cast<WORD>((bits >> 8) & 0xFF));
  fmAOut(board, 0, 114, red_count);
  fmAOut(board, 1, 114, ir_count);

  constexpr LONG kChunk = 4 * 217, kTotal = 4 * kChunk;
  WORD* buf = fmWinBufAlloc(kTotal);
  LONG rate = 300;
  if (INT rc = fmAInScan(board, 0, 3, kTotal, &rate, 0, buf, kBackground | kContinuous | kConvertData)) {
    char msg[128];
    fmGetErrMsg(rc, msg, sizeof msg);
    std::fprintf(stderr, "phantomdump: %s\n", msg);
    return 1;
  }
  std::printf("# sample ir_ac red_ac ir_dc red_dc\n");
  LONG next = 0;
  for (int c = 0; c < chunks; ++c) {
    SHORT status;
    LONG count = 0, index = -1;
    while (count < (c + 1) * kChunk) fmGetStatus(board, &status, &count, &index);
    for (LONG k = 0; k < kChunk; k += 4) {
      float v[4];
      for (int ch = 0; ch < 4; ++ch) fmToEngUnits(board, 0, buf[(next + k + ch) % kTotal], &v[ch]);
      std::printf("%ld %.5f %.5f %.5f %.5f\n", static_cast<long>((c * kChunk + k) / 4), v[0], v[1], v[2], v[3]);
    }
    next = (next + kChunk) % kTotal;
  }
  fmStopBackground(board);
  fmWinBufFree(buf);
  return 0;
}
