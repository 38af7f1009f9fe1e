#include "app/places.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "core/paths.h"

namespace kestrup {

namespace fs = std::filesystem;

namespace {

// The path's extension in lower case, without its dot.
std::string LowerExtension(const std::string& path) {
  const std::string name = FileNamePart(path);
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return {};
  std::string ext = name.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

// The folder's absolute path ending with the platform's separator.
std::string WithSeparator(const fs::path& dir) {
  std::error_code error;
  fs::path full = fs::absolute(dir, error);
  if (error) full = dir;
  std::string text = Utf8Path(full.make_preferred());
  if (text.empty() || !IsDirSeparator(text.back()))
    text += static_cast<char>(fs::path::preferred_separator);
  return text;
}

}  // namespace

DropKind DropKindOf(const std::string& path) {
  const std::string ext = LowerExtension(path);
  if (ext == "shp") return DropKind::kShp;
  if (ext == "bmp" || ext == "png") return DropKind::kPicture;
  if (ext == "pal") return DropKind::kPalette;
  return DropKind::kNone;
}

StartArguments ReadStartArguments(const std::vector<std::string>& arguments) {
  StartArguments start;
  if (arguments.empty()) return start;
  start.programDir = DirWithSeparator(arguments[0]);
  for (size_t i = 1; i < std::min<size_t>(arguments.size(), 3); ++i) {
    std::string& slot = LowerExtension(arguments[i]) == "shp" ? start.shpFile : start.paletteFile;
    if (slot.empty()) slot = arguments[i];
  }
  // As a dialog would give it: the full path, so that the label, Bignew.shp and the "Wrote"
  // lines name the folder whatever the current one is.
  if (!start.shpFile.empty()) {
    std::error_code error;
    const fs::path full = fs::absolute(FsPath(start.shpFile), error);
    if (!error) start.shpFile = Utf8Path(fs::path(full).make_preferred());
  }
  return start;
}

bool FolderTakesFiles(const std::string& dir) {
  std::error_code error;
  const fs::path folder = dir.empty() ? fs::current_path(error) : FsPath(dir);
  if (error) return false;
  // A name no other run picks at the same time (the clock and where this run's stack lies); the
  // start waits for this check, so it takes no seeding of a random generator.
  const auto seed =
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
      static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&error));
  for (uint64_t attempt = 0; attempt < 8; ++attempt) {
    const fs::path probe =
        folder / ("kestrup-write-check-" + std::to_string((seed + attempt) % 1000000000u));
    if (fs::exists(probe, error)) continue;
    std::FILE* out = OpenUtf8File(Utf8Path(probe), "wb");
    if (out == nullptr) return false;
    std::fclose(out);
    fs::remove(probe, error);
    return true;
  }
  return false;
}

std::string ScratchFolder(const std::string& programDir, const std::string& userDir) {
  if (FolderTakesFiles(programDir)) return programDir.empty() ? std::string() : programDir;
  std::error_code error;
  if (!userDir.empty()) {
    fs::create_directories(FsPath(userDir), error);
    if (FolderTakesFiles(userDir)) return WithSeparator(FsPath(userDir));
  }
  const fs::path temp = fs::temp_directory_path(error);
  return error ? std::string() : WithSeparator(temp);
}

std::string FindHelpFile(const std::string& fileName, const std::string& programDir) {
  const fs::path name = FsPath(fileName);
  std::vector<fs::path> places;
  if (name.is_absolute()) {
    places.push_back(name);
  } else {
    // Beside the program in the build tree; in the data folder once installed (bin/ and
    // share/kestrup/ under one prefix).
    if (!programDir.empty()) {
      const fs::path dir = FsPath(programDir);
      places.push_back(dir / name);
      places.push_back(dir / ".." / "share" / "kestrup" / name);
    }
    places.push_back(name);
  }
  for (const fs::path& place : places) {
    std::error_code error;
    if (fs::is_regular_file(place, error)) {
      const fs::path full = fs::weakly_canonical(fs::absolute(place, error), error);
      return Utf8Path(fs::path(full).make_preferred());
    }
  }
  return {};
}

}  // namespace kestrup
