// A program started inside a fresh folder, for the tests of the edit road and the header fix
// window: its scratch files and the current directory lie in that folder, so "New_shp.sdf",
// "~temp.shp" and "New_shp.shp" land there and go with it.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/working_state.h"
#include "forms.h"
#include "gui_test_support.h"
#include "main_form.h"
#include "platform/image_control.h"
#include "platform/up_down.h"
#include "support/fixtures.h"

namespace kestrup::testing {

class ProgramInFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    previousDir_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    StartProgramPastSplash();
    // As for a program installed in the folder: its scratch files lie beside it. Tests that run
    // at the same time then never share them.
    WorkingState& state = State();
    state.ExeDir = dir_.Path("");
    state.NewImagePath = state.ExeDir + "New_shp.sdf";
    state.TempShpPath = state.ExeDir + "~temp.shp";
  }

  void TearDown() override { std::filesystem::current_path(previousDir_); }

  static QString Q(const std::string& s) { return QString::fromStdString(s); }

  // Picks `path` in the dialog that the button opens.
  static void ClickWithFile(const QString& button, const std::string& path) {
    AnswerNextFileDialog(Q(path));
    ClickButton(button);
  }

  static void LoadShp(const std::string& path) { ClickWithFile("LoadShpBtn", path); }

  // Selects image n on the main window and shows it.
  static void ShowImage(int n) {
    MainForm->ImageUpDown->SetPosition(n);
    ClickButton("ShowBtn");
  }

  // The packed colours of the top-left width x height pixels of a picture, line by line.
  static std::vector<uint32_t> Pixels(const QString& form, const QString& image, int width,
                                      int height) {
    std::vector<uint32_t> out;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) out.push_back(CanvasPixel(form, image, x, y));
    }
    return out;
  }

  // Runs `action`, which must end in the error box, and returns the box's text ("" when none
  // came or it had another caption).
  static QString ErrorTextOf(const std::function<void()>& action) {
    auto seen = AnswerNextMessageBox();
    action();
    if (!seen->seen || seen->title != "Sorry, an error!") return {};
    return seen->text;
  }

  TempDir dir_;

 private:
  std::filesystem::path previousDir_;
};

}  // namespace kestrup::testing
