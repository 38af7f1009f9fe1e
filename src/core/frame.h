// The two 640 x 480 frames the working state holds: palette indices and RGB pixels, both stored
// column-major: all 480 lines of column 0, then column 1, and so on.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "palette.h"
#include "shp_format.h"

namespace kestrup {

// The bytes of a column-major frame of `kBytesPerPixel` bytes a pixel, with the container
// interface of the array it is (begin, end, data, size, fill, element access by byte).
template <size_t kBytesPerPixel>
class ColumnMajorFrame {
 public:
  static constexpr size_t kBytes = static_cast<size_t>(kFramePixels) * kBytesPerPixel;

  // A frame of zeros. The bytes come zeroed from the system, so a frame costs no clearing and
  // no memory until it is written.
  ColumnMajorFrame() : bytes_(Allocate(true)) {}
  ColumnMajorFrame(const ColumnMajorFrame& o) : bytes_(Allocate(false)) {
    std::memcpy(bytes_.get(), o.bytes_.get(), kBytes);
  }
  ColumnMajorFrame& operator=(const ColumnMajorFrame& o) {
    if (this != &o) std::memcpy(bytes_.get(), o.bytes_.get(), kBytes);
    return *this;
  }
  ~ColumnMajorFrame() = default;

  uint8_t& operator[](size_t i) { return bytes_[i]; }
  uint8_t operator[](size_t i) const { return bytes_[i]; }
  uint8_t* data() { return bytes_.get(); }
  const uint8_t* data() const { return bytes_.get(); }
  static constexpr size_t size() { return kBytes; }
  uint8_t* begin() { return bytes_.get(); }
  uint8_t* end() { return bytes_.get() + kBytes; }
  const uint8_t* begin() const { return bytes_.get(); }
  const uint8_t* end() const { return bytes_.get() + kBytes; }
  uint8_t& back() { return bytes_[kBytes - 1]; }
  uint8_t back() const { return bytes_[kBytes - 1]; }
  void fill(uint8_t value) { std::memset(bytes_.get(), value, kBytes); }
  // Exchanges the bytes of two frames without copying them.
  void swap(ColumnMajorFrame& o) noexcept { bytes_.swap(o.bytes_); }

  // True when (col, line) lies inside the 640 x 480 frame.
  static constexpr bool Holds(int col, int line) {
    return col >= 0 && col < kFrameWidth && line >= 0 && line < kFrameHeight;
  }
  // The first byte of the pixel at (col, line): a column is 480 pixels; (col, line) must hold.
  static constexpr size_t Offset(int col, int line) {
    return (static_cast<size_t>(col) * kFrameHeight + static_cast<size_t>(line)) * kBytesPerPixel;
  }

  friend bool operator==(const ColumnMajorFrame& a, const ColumnMajorFrame& b) {
    return std::memcmp(a.bytes_.get(), b.bytes_.get(), kBytes) == 0;
  }

 protected:
  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  // kBytes of memory, zeroed when `zeroed`; throws std::bad_alloc as new does.
  static uint8_t* Allocate(bool zeroed) {
    void* p = zeroed ? std::calloc(kBytes, 1) : std::malloc(kBytes);
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<uint8_t*>(p);
  }

  std::unique_ptr<uint8_t[], Free> bytes_;
};

// 640 x 480 palette indices: the pixel at column c, line l is byte c * 480 + l.
class IndexFrame : public ColumnMajorFrame<1> {
 public:
  // The index at (col, line); the caller keeps (col, line) inside the frame.
  uint8_t& At(int col, int line) { return bytes_[Offset(col, line)]; }
  uint8_t At(int col, int line) const { return bytes_[Offset(col, line)]; }

  // Sets `count` pixels of line `line` from column `col` on to `value`, dropping those that fall
  // outside the frame; a column run walks the frame 480 bytes at a time.
  void FillRun(int64_t col, int64_t line, int64_t count, uint8_t value) {
    if (line < 0 || line >= kFrameHeight || count <= 0) return;
    const int64_t first = std::max<int64_t>(col, 0);
    const int64_t last = std::min<int64_t>(col + count, kFrameWidth);  // one past
    for (int64_t c = first; c < last; ++c)
      bytes_[Offset(static_cast<int>(c), static_cast<int>(line))] = value;
  }

  // Sets `count` pixels of line `line` from column `col` on to `values`, dropping those that fall
  // outside the frame.
  void PutPixels(int64_t col, int64_t line, const uint8_t* values, int64_t count) {
    if (line < 0 || line >= kFrameHeight || count <= 0) return;
    const int64_t first = std::max<int64_t>(col, 0);
    const int64_t last = std::min<int64_t>(col + count, kFrameWidth);  // one past
    for (int64_t c = first; c < last; ++c)
      bytes_[Offset(static_cast<int>(c), static_cast<int>(line))] = values[c - col];
  }

  // Sets columns 0..cols-1 of lines 0..lines-1, cut to the frame, to `value`: the corner a decode
  // that reached `cols` columns and `lines` lines can have written.
  void FillCorner(int64_t cols, int64_t lines, uint8_t value) {
    const auto height = static_cast<size_t>(std::clamp<int64_t>(lines, 0, kFrameHeight));
    const int width = static_cast<int>(std::clamp<int64_t>(cols, 0, kFrameWidth));
    for (int c = 0; c < width; ++c) std::fill_n(&bytes_[Offset(c, 0)], height, value);
  }

  friend bool operator==(const IndexFrame&, const IndexFrame&) = default;
};

// 640 x 480 RGB pixels: the pixel at column c, line l starts at byte c * 1440 + l * 3 and holds
// red, green and blue in this order.
class RgbFrame : public ColumnMajorFrame<3> {
 public:
  // The colour at (col, line); the caller keeps (col, line) inside the frame.
  Rgb At(int col, int line) const {
    const size_t at = Offset(col, line);
    return Rgb{bytes_[at], bytes_[at + 1], bytes_[at + 2]};
  }
  // Stores the colour at (col, line); the caller keeps (col, line) inside the frame.
  void Set(int col, int line, const Rgb& c) {
    const size_t at = Offset(col, line);
    bytes_[at] = c.r;
    bytes_[at + 1] = c.g;
    bytes_[at + 2] = c.b;
  }

  friend bool operator==(const RgbFrame&, const RgbFrame&) = default;
};

}  // namespace kestrup
