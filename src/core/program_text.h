// The texts the program gives out on its own: its version, the names of the files it writes
// when the user names none, and the report line for an image number that names no image.
#pragma once

#include <string>

#include "core/version.h"

namespace kestrup {

inline constexpr const char* BigNewName = "Bignew.shp";
inline constexpr const char* NewShpName = "New_shp.shp";
// The About box's version line, made from the one version of the build.
inline constexpr const char* VersionText = kVersionText;

// The report line for an image number that names no image (or one the viewer refuses).
inline std::string NoImageLine(int number) { return "No image #" + std::to_string(number); }

}  // namespace kestrup
