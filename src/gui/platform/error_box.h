// The one channel for failure messages.
#pragma once

#include <QString>

namespace kestrup {

inline constexpr const char* kErrorBoxCaption = "Sorry, an error!";

// Shows `text` in a message box captioned "Sorry, an error!" with one OK button and no icon;
// returns when the user closes it.
void ErrorBox(const QString& text);

}  // namespace kestrup
