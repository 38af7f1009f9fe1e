// The Steel Panthers header fix window's behaviour: shows one image's header as read and a
// proposed header measured from its coded lines, the image three times enlarged with two guides,
// and writes the proposed header over the image's header in place.
#pragma once

#include <string>

#include "core/canvas.h"
#include "core/sp_scan.h"
#include "core/working_state.h"

namespace kestrup {

class MainPresenter;

// The header fix window, as a face draws it. Field i of the eight values is in header order:
// X Size, Y Size, X Offs, Y Offs, Left, Top, Right, Bottom.
class HeaderFixView {
 public:
  virtual ~HeaderFixView() = default;
  virtual void ShowError(const std::string& message) = 0;
  // The main window's file caption and "#" with its image number.
  virtual void SetNameLabel(const std::string& text) = 0;
  virtual void SetNumberLabel(const std::string& text) = 0;
  virtual void SetOldValue(int field, const std::string& text) = 0;
  virtual void SetNewValue(int field, const std::string& text) = 0;
  // What the New edit of `field` holds, as typed.
  virtual std::string NewValueText(int field) const = 0;
  virtual void SetSize(int width, int height) = 0;
  // The two up-downs' positions.
  virtual void SetGuidePositions(int column, int line) = 0;
  virtual void SetWriteEnabled(bool enabled) = 0;
  // The 264 x 264 enlarged picture.
  virtual Canvas& MagPicture() = 0;
};

enum class GuideAxis { kColumn, kLine };

class HeaderFixPresenter {
 public:
  // The window reads the image number, the file caption, "Use Full Pal" and the memo of `main`.
  HeaderFixPresenter(WorkingState& state, HeaderFixView& view, MainPresenter& main);

  // The window became the active one: repeats the main window's file caption and image number.
  void Activate();
  // Reads the image the main window's number names, measures its coded lines, fills the edits and
  // draws the enlarged picture with the guides through the proposed origin; enables Write.
  void Show();
  // Moves the column guide one column keeping Right - Left (up: the right arrow), or the line
  // guide one line keeping Bottom - Top (up: the up arrow).
  void Step(GuideAxis axis, bool up);
  // Writes the eight New values over the header of the image Show filled them for. Refused, with
  // a message, before Show, and once the image number or the loaded file is no longer the one
  // Show ran for.
  void Write();

 private:
  bool FieldValue(int field, int32_t* value);

  WorkingState& state_;
  HeaderFixView& view_;
  MainPresenter& main_;
  // The image the New values were filled for; 0 before Show.
  int shownNumber_ = 0;
  std::string shownFile_;
};

}  // namespace kestrup
