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

namespace kestrup::testing {

// Three images on the built-in palette's colours: a 4 x 3 block of index 20; a 6 x 4 frame whose
// box (1, 1)..(4, 2) holds the indices 2 3 4 5 over four of index 12; a 5 x 5 block of index 7
// drawn with the image's own palette block.
inline Bytes ThreeImages() {
  FixtureImage first;
  first.header = MakeHeader(4, 3, 0, 0, 3, 2);
  first.codes = {8, 20, 0, 8, 20, 0, 8, 20, 0};
  FixtureImage second;
  second.header = MakeHeader(6, 4, 1, 1, 4, 2);
  second.codes = {9, 2, 3, 4, 5, 0, 8, 12, 0};
  FixtureImage third;
  third.header = MakeHeader(5, 5, 0, 0, 4, 4);
  for (int line = 0; line < 5; ++line) third.codes.insert(third.codes.end(), {10, 7, 0});
  third.hasPalette = true;
  third.palette = {{7, 10, 20, 30}};
  return BuildShp({first, second, third});
}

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
