/*
 * Keeps an on/off flag per action: a starting set, then a new set derived after each event. Events
 * only switch actions on, so their order and repetition don't change the result.
 */
#include "app/actions.h"

#include <initializer_list>

namespace kestrup {

EnabledActions EnabledActions::AtStart() {
  EnabledActions set;
  set.on_.fill(true);
  // Everything not listed here starts enabled, so a new action that must wait for an event has to
  // be added.
  for (Action a : {Action::kShow, Action::kCollage, Action::kExportImage, Action::kSaveView,
                   Action::kConvert, Action::kReplace, Action::kAppend, Action::kShowPalette})
    set.on_[static_cast<size_t>(a)] = false;
  return set;
}

EnabledActions EnabledActions::After(AppEvent event) const {
  // Works on a copy: the caller must keep the returned set.
  EnabledActions set = *this;
  auto enable = [&set](std::initializer_list<Action> actions) {
    for (Action a : actions) set.on_[static_cast<size_t>(a)] = true;
  };
  switch (event) {
    case AppEvent::kShpLoaded:
      enable({Action::kShow, Action::kCollage, Action::kShowPalette});
      break;
    case AppEvent::kPaletteLoaded:
      enable({Action::kShowPalette});
      break;
    case AppEvent::kImageShown:
      enable({Action::kExportImage, Action::kSaveView});
      break;
    // Neither event enables kExportImage, which waits for kImageShown.
    case AppEvent::kCollageFinished:
    case AppEvent::kPaletteShown:
      enable({Action::kSaveView});
      break;
    case AppEvent::kPictureLoaded:
      enable({Action::kConvert});
      break;
    case AppEvent::kConverted:
      enable({Action::kReplace, Action::kAppend});
      break;
  }
  return set;
}

}  // namespace kestrup
