// A read-only source of bytes with the format's end-of-file rule: a byte read past the end counts
// as -1. Backed by a buffered file or by memory, so tests and fuzzers feed bytes without files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kestrup {

class ByteSource {
 public:
  // Opens a file for reading as untranslated bytes ("rb"); nullopt when it does not open.
  static std::optional<ByteSource> OpenFile(const std::string& path);
  // Reads from memory that outlives the source.
  static ByteSource FromMemory(std::span<const uint8_t> bytes);
  // Reads from its own copy of the bytes.
  static ByteSource FromBytes(std::vector<uint8_t> bytes);

  ByteSource(ByteSource&&) noexcept;
  ByteSource& operator=(ByteSource&&) noexcept;
  ~ByteSource();

  // The next byte 0..255, or -1 past the end (and after a seek to a negative position).
  int ReadByte() {
    if (const uint64_t at = InWindow(); at < static_cast<uint64_t>(bufLen_)) {
      ++pos_;
      return data_[at];
    }
    return ReadSlow();
  }

  // Copies up to `count` bytes from the position into `out` and moves past them; returns how many
  // there were (fewer only at the end, or after a seek to a negative position).
  size_t Read(uint8_t* out, size_t count) {
    if (const uint64_t at = InWindow();
        at < static_cast<uint64_t>(bufLen_) && count <= static_cast<uint64_t>(bufLen_) - at) {
      std::memcpy(out, data_ + at, count);
      pos_ += static_cast<int64_t>(count);
      return count;
    }
    return ReadSlowly(out, count);
  }

  // Copies up to `count` bytes from `position` into `out` without moving the position or filling
  // the buffer, so that a few bytes far apart cost one small read each; returns how many there
  // were (0 at a negative position or past the end).
  size_t ReadAt(int64_t position, uint8_t* out, size_t count);

  // Four bytes little-endian as a signed 32-bit value; each missing byte adds -1 times its weight.
  int32_t ReadLong();

  // Moves to an absolute position. Positions past the end are allowed (reads give -1); a
  // negative position makes every read give -1 until the next seek.
  void Seek(int64_t position);
  int64_t Tell() const { return pos_; }
  // Total size in bytes.
  int64_t Size() const { return size_; }

 private:
  ByteSource() = default;
  // The position's distance into the window; a position before the window gives a value far
  // larger than any window, so one unsigned test covers both ends.
  uint64_t InWindow() const {
    return static_cast<uint64_t>(pos_) - static_cast<uint64_t>(bufStart_);
  }
  int ReadSlow();
  size_t ReadSlowly(uint8_t* out, size_t count);

  std::FILE* file_ = nullptr;
  std::vector<uint8_t> owned_;     // buffer for files, or the copied bytes
  const uint8_t* data_ = nullptr;  // window of bytes starting at file offset bufStart_
  int64_t bufStart_ = 0;
  int64_t bufLen_ = 0;
  int64_t pos_ = 0;
  int64_t size_ = 0;
};

}  // namespace kestrup
