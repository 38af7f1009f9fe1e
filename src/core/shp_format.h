// The on-disk layout of shp sprite files and every bound Kestrup holds them to.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "status.h"

namespace kestrup {

// Frame size: ShpFrame and BmpFrame hold 640 columns by 480 lines.
inline constexpr int kFrameWidth = 640;
inline constexpr int kFrameHeight = 480;
inline constexpr int kFramePixels = kFrameWidth * kFrameHeight;

// Offset tables hold at most this many images; a file that declares more is refused.
inline constexpr int kMaxImages = 10000;

// The end of every refusal of too many images: "10001 images; a shp file holds at most 10000".
inline std::string TooManyImagesText(size_t count) {
  return std::to_string(count) + " images; a shp file holds at most " + std::to_string(kMaxImages);
}

// Refuses a new file of more images than the offset tables hold: "A shp file holds at most 10000
// images; 10001 were given."
inline Status CheckImageCount(size_t count) {
  if (count <= static_cast<size_t>(kMaxImages)) return Status::Ok();
  return Status::Fail("A shp file holds at most " + std::to_string(kMaxImages) + " images; " +
                      std::to_string(count) + " were given.");
}

// Offsets are signed 32-bit values, so no record or block may start beyond 2^31 - 1: refuses a
// new file whose bytes would reach past that.
inline Status CheckFileEnd(int64_t end) {
  if (end <= std::numeric_limits<int32_t>::max()) return Status::Ok();
  return Status::Fail("The images are too large together for one shp file (more than 2 GiB).");
}

// File head: 4 magic bytes, the 32-bit image count, then 8 bytes of offsets per image.
inline constexpr int kHeadSize = 8;
inline constexpr int kTableEntrySize = 8;
inline constexpr char kNewFileMagic[4] = {'1', '.', '1', '0'};

// Every image record starts with a 24-byte header.
inline constexpr int kImageHeaderSize = 24;

// Line codes.
inline constexpr int kEndOfLine = 0;
inline constexpr int kSkipCode = 1;
inline constexpr int kMaxSkip = 255;         // a skip never covers more than 255 pixels
inline constexpr int kMaxRunCode = 254;      // 127 pixels
inline constexpr int kMaxLiteralCode = 255;  // 127 pixels

// Palette index 255 is transparent.
inline constexpr uint8_t kTransparent = 255;

// A line of at most 640 pixels never needs more than this many code bytes: 320 single
// transparent pixels alternating with 320 single opaque ones, 4 bytes a pair, and the EndOfLine.
inline constexpr int kLineBufferSize = 1281;

// The window a viewer accepts Left and Top in; outside it the image is refused.
inline constexpr int kMinLeft = -100;
inline constexpr int kMaxLeft = 641;
inline constexpr int kMinTop = -100;
inline constexpr int kMaxTop = 481;

// The 24-byte image header as Kestrup keeps it: seven signed 32-bit values.
struct ShpImageHeader {
  int32_t LastLine = 0;  // frame height - 1 (0..65535)
  int32_t LastCol = 0;   // frame width - 1 (0..65535)
  int32_t XYOffs = 0;    // XOffs in the low 16 bits, YOffs in the high 16 bits
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;

  uint16_t XOffs() const { return static_cast<uint16_t>(static_cast<uint32_t>(XYOffs) & 0xFFFF); }
  int16_t YOffs() const { return static_cast<int16_t>(static_cast<uint32_t>(XYOffs) >> 16); }
};

// True when Left and Top lie inside the window that viewers accept (bounds inclusive).
inline bool InViewerWindow(const ShpImageHeader& h) {
  return h.Left >= kMinLeft && h.Left <= kMaxLeft && h.Top >= kMinTop && h.Top <= kMaxTop;
}

}  // namespace kestrup
