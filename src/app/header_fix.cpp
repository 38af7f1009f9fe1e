#include "app/header_fix.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>

#include "app/main_presenter.h"
#include "core/magnified_view.h"
#include "core/whole_number.h"

namespace kestrup {

namespace {

// A guide further out than this lies far outside the 264-pixel view, so it is drawn and erased
// there alike; the bound keeps 3 * c + 1 well inside int.
constexpr int kGuideLimit = 10000;

// The names the refusal messages give the New edits, in header field order.
constexpr std::array<const char*, 8> kNewFieldNames = {"New X Size", "New Y Size", "New X Offs",
                                                       "New Y Offs", "New Left",   "New Top",
                                                       "New Right",  "New Bottom"};
constexpr int kLeft = 4;
constexpr int kTop = 5;
constexpr int kRight = 6;
constexpr int kBottom = 7;

// The column or line a guide is drawn at for an edit's value: its absolute value, bounded.
int GuideIndex(int64_t value) {
  return static_cast<int>(std::min<int64_t>(value < 0 ? -value : value, kGuideLimit));
}

bool FitsInt32(int64_t v) {
  return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

// A step that would take a value past what the 32-bit header fields hold leaves both as they were.
GuidePair KeptIn32Bits(GuidePair moved, GuidePair before) {
  return FitsInt32(moved.first) && FitsInt32(moved.last) ? moved : before;
}

}  // namespace

HeaderFixPresenter::HeaderFixPresenter(WorkingState& state, HeaderFixView& view,
                                       MainPresenter& main)
    : state_(state), view_(view), main_(main) {
  view_.SetWriteEnabled(false);
}

void HeaderFixPresenter::Activate() {
  view_.SetNameLabel(main_.PathLabel());
  view_.SetNumberLabel("#" + main_.View().ImageNumberText());
  // New values shown for another image than the one the number names now cannot be written.
  int number = 0;
  const bool same =
      main_.ImageNumber(&number).ok && number == shownNumber_ && state_.ShpFileName == shownFile_;
  view_.SetWriteEnabled(shownNumber_ != 0 && same);
}

bool HeaderFixPresenter::FieldValue(int field, int32_t* value) {
  const std::string text = view_.NewValueText(field);
  const std::optional<int32_t> parsed = ParseWholeNumber(text, true);
  if (!parsed) {
    view_.ShowError(NotWholeNumberMessage(kNewFieldNames[static_cast<size_t>(field)], text));
    return false;
  }
  *value = *parsed;
  return true;
}

void HeaderFixPresenter::Show() {
  int number = 0;
  if (Status s = main_.ImageNumber(&number); !s) {
    view_.ShowError(s.message);
    return;
  }
  const SpShowOutcome outcome =
      SpShow(state_, number, main_.OptionChecked(Option::kFullPalette), main_.MemoSink());
  if (!outcome.status) {
    view_.ShowError(outcome.status.message);
    return;
  }
  if (!outcome.shown) return;
  for (int i = 0; i < 8; ++i) {
    view_.SetOldValue(i, std::to_string(outcome.oldValues[static_cast<size_t>(i)]));
    view_.SetNewValue(i, std::to_string(outcome.newValues[static_cast<size_t>(i)]));
  }
  view_.SetGuidePositions(static_cast<int16_t>(state_.CurHeader.Left),
                          static_cast<int16_t>(state_.CurHeader.Top));
  view_.SetSize(outcome.width, outcome.height);
  PaintSpView(view_.MagPicture(), state_, outcome.newValues[kLeft], outcome.newValues[kTop],
              PaintHooks{[this] { main_.View().ProcessMessages(); }, {}});
  view_.MagPicture().Update();
  shownNumber_ = number;
  shownFile_ = state_.ShpFileName;
  view_.SetWriteEnabled(true);
}

void HeaderFixPresenter::Step(GuideAxis axis, bool up) {
  const bool column = axis == GuideAxis::kColumn;
  const int firstField = column ? kLeft : kTop;
  const int lastField = column ? kRight : kBottom;
  int32_t first = 0;
  int32_t last = 0;
  if (!FieldValue(firstField, &first) || !FieldValue(lastField, &last)) return;
  Canvas& picture = view_.MagPicture();
  if (column)
    EraseColGuide(picture, GuideIndex(first));
  else
    EraseRowGuide(picture, GuideIndex(first));
  const GuidePair before{first, last};
  const GuidePair moved =
      KeptIn32Bits(column ? StepColumnGuide(before, up) : StepRowGuide(before, up), before);
  view_.SetNewValue(firstField, std::to_string(moved.first));
  view_.SetNewValue(lastField, std::to_string(moved.last));
  if (column)
    DrawColGuide(picture, GuideIndex(moved.first));
  else
    DrawRowGuide(picture, GuideIndex(moved.first));
  picture.Update();
}

void HeaderFixPresenter::Write() {
  int number = 0;
  if (Status s = main_.TypedImageNumber(&number); !s) {
    view_.ShowError(s.message);
    return;
  }
  // Only the values Show measured for this very image may go over its header.
  if (shownNumber_ == 0 || number != shownNumber_ || state_.ShpFileName != shownFile_) {
    view_.SetWriteEnabled(false);
    view_.ShowError("Click Show for image #" + std::to_string(number) +
                    " before writing its header.");
    return;
  }
  SpHeaderValues values{};
  for (int i = 0; i < 8; ++i) {
    int32_t value = 0;
    if (!FieldValue(i, &value)) return;
    values[static_cast<size_t>(i)] = value;
  }
  // The core refuses a number that names no image of the loaded file, in its own words.
  const Status status = WriteSpHeader(state_, number, values);
  if (!status) {
    view_.ShowError(status.message);
    return;
  }
  main_.ReportWritten(state_.ShpFileName);
}

}  // namespace kestrup
