// libFuzzer entry: formula text, compiled and evaluated with two variables set.
#include "math/formula/FormulaParser.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, unsigned long size) {
  fm::math::FormulaParser p;
  p.SetVariable(u"a", 1.5);
  p.SetVariable(u"b", -2);
  p.Compile(std::string_view(reinterpret_cast<const char*>(data), size));
  p.Evaluate();
  return 0;
}
