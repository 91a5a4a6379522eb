// The LED wavelength window: its lists, SET and Insert Defaults.
#include "monitor/windows/LedWavelengthWindow.h"

#include <filesystem>
#include <initializer_list>
#include <string>

#include "monitor/engine/EngineWindow.h"
#include "monitor/globals/Globals.h"
#include "monitor/globals/ListFormat.h"
#include "platform/forms/LateBound.h"
#include "platform/forms/Runtime.h"
#include "platform/services/Files.h"
#include "platform/services/MachineRoot.h"
#include "platform/services/RuntimeFunctions.h"
#include "platform/services/WinError.h"

namespace pulsara {

namespace {

constexpr const char* kTitle = "Kemra";
constexpr const char* kWaveFile = "c:\\bwl\\WaveDefault.txt";

// a0 x^n + a1 x^(n-1) + ... term by term, each coefficient a single, the sum in double.
float polynomial(std::initializer_list<float> a, double x) {
  const int n = static_cast<int>(a.size()) - 1;
  double sum = 0;
  int power = n;
  for (const float c : a) {
    double term = c;
    for (int k = 0; k < power; ++k) term *= x;
    sum += term;
    --power;
  }
  return static_cast<float>(sum);
}

std::string number_text(double x) { return fm::Variant(x).to_text().value_or(""); }

void add_item(IDispatch* list, const std::string& item) { fm::forms::call(list, "AddItem", item); }

}  // namespace

LedWavelengthWindow::LedWavelengthWindow(const std::filesystem::path& layouts) : ProgramWindow("Form2", layouts) {
  on("Command1_Click", &LedWavelengthWindow::Command1_Click);
  on("Command2_Click", &LedWavelengthWindow::Command2_Click);
}

LedWavelengthWindow::Coefficients LedWavelengthWindow::coefficients(float red, float ir) {
  const double r = red, i = ir;
  return {polynomial({-2.92216E-06f, 0.00583729f, -3.88974f, 865.41f}, r),
          polynomial({1.3681E-08f, -3.69194E-05f, 0.037365f, -16.809f, 2836.08f}, r),
          polynomial({7.36443E-09f, -2.71601E-05f, 0.0375269f, -23.0234f, 5292.43f}, i),
          polynomial({-7.9466E-06f, 0.0147235f, -6.51452f}, i)};
}

// 650 to 685 and 890 to 945 nm, half a nanometre apart.
void LedWavelengthWindow::after_initialize() {
  for (int k = 0; k <= 70; ++k) add_item(control("Combo1").get(), number_text(650 + 0.5 * k));
  for (int k = 0; k <= 110; ++k) add_item(control("Combo2").get(), number_text(890 + 0.5 * k));
}

// Both texts are checked before anything is applied; a file that cannot be written is told, and what was
// applied stays.
void LedWavelengthWindow::Command1_Click() {
  const std::string red = fm::forms::get(control("Combo1"), "Text").to_text().value_or("");
  const std::string ir = fm::forms::get(control("Combo2"), "Text").to_text().value_or("");
  const std::optional<double> r = fm::IsNumeric(red) ? fm::Variant(red).to_r8() : std::nullopt;
  const std::optional<double> i = fm::IsNumeric(ir) ? fm::Variant(ir).to_r8() : std::nullopt;
  if (!r || !i) {
    fm::forms::MsgBox("The wavelength must be a number", MB_OK, kTitle);
    return;
  }
  Hide();
  EngineWindow* engine = engine_window();
  if (!engine) return;
  engine->REDWave = static_cast<float>(*r);
  engine->IRWave = static_cast<float>(*i);
  const Coefficients c = coefficients(engine->REDWave, engine->IRWave);
  engine->RedEHb = c.RedEHb;
  engine->RedEHbO2 = c.RedEHbO2;
  engine->IREHb = c.IREHb;
  engine->IREHbO2 = c.IREHbO2;
  Globals& g = globals();
  g.WaveDefaultFileName = kWaveFile;
  const std::filesystem::path file = fm::map_path(g.WaveDefaultFileName);
  // The folder is not made here: a missing one is a failure to write.
  if (!std::filesystem::is_directory(file.parent_path()) ||
      fm::replace_file_atomically(file, list_line({engine->REDWave, engine->IRWave})) != ERROR_SUCCESS)
    fm::forms::MsgBox(std::string("Could not write ") + kWaveFile, MB_OK, kTitle);
}

// The red list gets its usual default, the infrared list the infrared box's start text.
void LedWavelengthWindow::Command2_Click() {
  add_item(control("Combo1").get(), "656");
  add_item(control("Combo2").get(), "906");
}

}  // namespace pulsara
