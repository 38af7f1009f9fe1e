// The texts the program gives out on its own: its version, the names of the files it writes
// when the user names none, and the report line for an image number that names no image.
#pragma once

#include <string>

namespace kestrup {

inline constexpr const char* BigNewName = "Bignew.shp";
inline constexpr const char* NewShpName = "New_shp.shp";
inline constexpr const char* VersionText = "Version 0.48f";

// The report line for an image number that names no image (or one the viewer refuses).
inline std::string NoImageLine(int number) { return "No image #" + std::to_string(number); }

}  // namespace kestrup
