// The one channel for failure messages.
#pragma once

#include <QString>

namespace kestrup {

inline constexpr const char* kErrorBoxCaption = "Sorry, an error!";

// Shows `text` in a message box captioned "Sorry, an error!" with one OK button and no icon, and
// `detail` (the system's reason) beneath it when not empty; the box is wide enough for its
// caption. Returns when the user closes it.
void ErrorBox(const QString& text, const QString& detail = {});

}  // namespace kestrup
