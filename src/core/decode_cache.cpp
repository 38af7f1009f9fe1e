#include "decode_cache.h"

#include <algorithm>
#include <cstring>

#include "shp_reader.h"

namespace kestrup {
namespace {

// A record or block is kept only when reading it took more bytes than copying it back costs.
bool WorthKeeping(int64_t bytesRead, size_t keptBytes) {
  return bytesRead > static_cast<int64_t>(keptBytes) + 1024;
}

// The width and height of the box a decode touched, cut to the frame.
int BoxCols(int32_t cols) { return std::clamp(cols, 0, kFrameWidth); }
int BoxLines(int32_t lines) { return std::clamp(lines, 0, kFrameHeight); }

// The record start of image k, -1 for an index the tables do not hold (as the reader takes it).
int64_t RecordOffset(const WorkingState& state, int k) {
  return k < 0 || k >= kMaxImages ? -1 : state.ImageOffsets[k + 1];
}

// Moves the counts of one decode into the state as DecodeImage does.
void TakeCounts(WorkingState& state, int32_t cols, int32_t lines, int32_t endCol) {
  state.DecodedCols = std::max(state.DecodedCols, cols);
  state.DecodedLines = std::max(state.DecodedLines, lines);
  state.CurCol = endCol;
}

}  // namespace

DecodedExtent DecodeCache::DecodeImage(ByteSource& in, WorkingState& state, int k) {
  const ShpImageHeader& h = state.CurHeader;
  const RecordKey key{RecordOffset(state, k), h.Left, h.Top, h.Bottom};
  if (const auto found = records_.find(key); found != records_.end()) {
    const Decoded& d = found->second;
    const int cols = BoxCols(d.cols);
    const auto lines = static_cast<size_t>(BoxLines(d.lines));
    for (int c = 0; c < cols; ++c)
      std::memcpy(&state.ShpFrame.At(c, 0), d.box.data() + static_cast<size_t>(c) * lines, lines);
    TakeCounts(state, d.cols, d.lines, d.endCol);
    return {d.cols, d.lines, d.endCol};
  }
  const int64_t offset = std::get<0>(key);
  const DecodedExtent reached = DecodeLines(in, offset, h, state.ShpFrame);
  TakeCounts(state, reached.cols, reached.lines, reached.endCol);
  if (offset < 0) return reached;

  const int cols = BoxCols(reached.cols);
  const auto lines = static_cast<size_t>(BoxLines(reached.lines));
  const size_t boxBytes = static_cast<size_t>(cols) * lines;
  const int64_t bytesRead = in.Tell() - (offset + kImageHeaderSize);
  if (!WorthKeeping(bytesRead, boxBytes) || heldBytes_ + boxBytes > mostHeldBytes_) return reached;
  Decoded d{reached.cols, reached.lines, reached.endCol, std::vector<uint8_t>(boxBytes)};
  for (int c = 0; c < cols; ++c)
    std::memcpy(d.box.data() + static_cast<size_t>(c) * lines, &state.ShpFrame.At(c, 0), lines);
  heldBytes_ += boxBytes;
  records_.emplace(key, std::move(d));
  return reached;
}

void DecodeCache::ReadImagePalette(ByteSource& in, WorkingState& state, int k) {
  if (k >= state.ImageCount() || k < 0 || k >= kMaxImages) return;
  const int32_t offset = state.PaletteOffsets[k + 1];
  if (const auto found = palettes_.find(offset); found != palettes_.end()) {
    state.CurPal = found->second;
    return;
  }
  kestrup::ReadImagePalette(in, state, k);
  if (offset >= 0 && WorthKeeping(in.Tell() - offset, sizeof(Palette))) {
    palettes_.emplace(offset, state.CurPal);
    heldBytes_ += sizeof(Palette);
  }
}

}  // namespace kestrup
