#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace kestrup::fuzz {
namespace fs = std::filesystem;
namespace {

void RemoveScratch();

// Never destroyed, so that the removal at exit still finds the name.
const std::string& Scratch() {
  static const std::string& dir = *new std::string([] {
    std::error_code ec;
    fs::path base =
        fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path(ec);
    fs::path d = base / ("kestrup-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(d, ec);
    std::atexit(RemoveScratch);
    return d.string();
  }());
  return dir;
}

void RemoveScratch() {
  std::error_code ec;
  fs::remove_all(Scratch(), ec);
}

}  // namespace

void CheckFailed(const char* file, int line, const char* what) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
  std::fflush(stderr);
  std::abort();
}

std::string ScratchDir() { return Scratch(); }

std::string ScratchPath(const std::string& name) { return (fs::path(Scratch()) / name).string(); }

void WriteWholeFile(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  KESTRUP_FUZZ_CHECK(f != nullptr);
  const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  KESTRUP_FUZZ_CHECK(std::fclose(f) == 0 && ok);
}

Bytes ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void RemoveFile(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

Bytes Input::Take(size_t count) {
  const size_t n = count < Remaining() ? count : Remaining();
  Bytes b(data_ + pos_, data_ + pos_ + n);
  pos_ += n;
  return b;
}

Bytes Input::Rest() { return Take(Remaining()); }

}  // namespace kestrup::fuzz
