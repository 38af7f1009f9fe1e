// Text between the core, which speaks std::string (UTF-8), and Qt's QString.
#pragma once

#include <QString>
#include <string>

namespace kestrup {

// The core's UTF-8 text as a QString.
inline QString FromStd(const std::string& s) { return QString::fromStdString(s); }
// A QString as the core's UTF-8 text.
inline std::string ToStd(const QString& s) { return s.toStdString(); }

}  // namespace kestrup
