// What the fuzz targets share: scratch files for the operations that take a path, a reader of
// the fuzzer's bytes, and the check that turns a broken promise into a crash the fuzzer sees.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/status.h"
#include "core/working_state.h"

namespace kestrup::fuzz {

using Bytes = std::vector<uint8_t>;

// Prints what failed and aborts, so that libFuzzer and the replay both stop on it.
[[noreturn]] void CheckFailed(const char* file, int line, const char* what);

#define KESTRUP_FUZZ_CHECK(cond)                                          \
  do {                                                                    \
    if (!(cond)) ::kestrup::fuzz::CheckFailed(__FILE__, __LINE__, #cond); \
  } while (0)

// A path in this process's own scratch folder (in memory where the system has /dev/shm); the
// folder is removed when the process ends.
std::string ScratchPath(const std::string& name);
std::string ScratchDir();

// Writes bytes to a path, replacing it; aborts when that fails, since no target can go on.
void WriteWholeFile(const std::string& path, const uint8_t* data, size_t size);
inline void WriteWholeFile(const std::string& path, const Bytes& b) {
  WriteWholeFile(path, b.data(), b.size());
}
Bytes ReadWholeFile(const std::string& path);
void RemoveFile(const std::string& path);

// One working state per target, made once: a fresh 1.4 MB state for every input would cost more
// than most inputs. Each call gives it back as a fresh state holds it in everything but the two
// frames, which keep what the last input left: a target that reads a frame sets it first.
WorkingState& FreshState();

// A second state for the checks of a target, kept the same way.
WorkingState& SpareState();

// Takes the fuzzer's bytes from the front; past the end every value is 0.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint16_t Word() { return static_cast<uint16_t>(Byte() | Byte() << 8); }
  // The next `count` bytes (fewer at the end).
  Bytes Take(size_t count);
  // Everything not taken yet.
  Bytes Rest();
  size_t Remaining() const { return size_ - pos_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// A report sink that keeps the lines.
struct Lines {
  std::vector<std::string> lines;
  ReportSink Sink() {
    return [this](const std::string& s) { lines.push_back(s); };
  }
};

}  // namespace kestrup::fuzz

// The entry point every target defines (libFuzzer's name and signature).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
