// A main window presenter over a fake view, started as a program in a fresh folder: its scratch
// files, Bignew.shp and New_shp.shp all land there.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/main_presenter.h"
#include "core/working_state.h"
#include "fake_view.h"
#include "support/fixtures.h"
#include "support/shp_images.h"

namespace kestrup::testing {

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousDir_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    main_.Start({dir_.Path("kestrup")});
  }
  void TearDown() override { std::filesystem::current_path(previousDir_); }

  // Runs an action whose dialog is answered with `path`.
  template <typename Action>
  void WithPath(const std::string& path, Action action) {
    view_.paths.push_back(path);
    action();
  }
  void Load(const std::string& path) {
    WithPath(path, [&] { main_.LoadShp(); });
  }
  void ShowImage(int n) {
    view_.SetImageNumber(n);
    main_.Show();
  }
  // Shows image n, exports it, loads the export and converts it.
  void ConvertImage(int n) {
    ShowImage(n);
    const std::string bmp = dir_.Path("image" + std::to_string(n) + ".bmp");
    WithPath(bmp, [&] { main_.ExportImage(); });
    WithPath(bmp, [&] { main_.LoadPicture(); });
    main_.Convert();
  }
  bool MemoHas(const std::string& line) const {
    for (const std::string& l : view_.memo)
      if (l == line) return true;
    return false;
  }

  TempDir dir_;
  std::filesystem::path previousDir_;
  std::unique_ptr<WorkingState> state_ = std::make_unique<WorkingState>();
  FakeMainView view_;
  MainPresenter main_{*state_, view_};
};

}  // namespace kestrup::testing
