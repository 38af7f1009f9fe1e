// The records and palette blocks decoded during one command that walks many images (a collage, an
// export of every image), so that a record many table entries name is decoded only once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

#include "byte_source.h"
#include "shp_reader.h"
#include "working_state.h"

namespace kestrup {

// The decoded boxes a cache keeps at most, unless it is given a share of them.
inline constexpr size_t kDecodeCacheBytes = size_t{64} << 20;

class DecodeCache {
 public:
  // A cache that keeps at most `mostHeldBytes` of decoded boxes; records met after that are
  // decoded each time, as without a cache. Several caches at work at once share the default.
  explicit DecodeCache(size_t mostHeldBytes = kDecodeCacheBytes) : mostHeldBytes_(mostHeldBytes) {}

  // Decodes image k + 1's lines onto the cleared ShpFrame as DecodeImage does (same frame, same
  // DecodedCols, DecodedLines and CurCol). A record at the same offset with the same header that
  // was decoded before through this cache is copied in place of decoding it again. Returns how far
  // this image's decode reached.
  DecodedExtent DecodeImage(ByteSource& in, WorkingState& state, int k);

  // Reads image k + 1's palette block into CurPal as ReadImagePalette does; a block at the same
  // offset read before through this cache is copied.
  void ReadImagePalette(ByteSource& in, WorkingState& state, int k);

 private:
  // The header fields the decoder places the lines by, and where the record starts.
  using RecordKey = std::tuple<int64_t, int32_t, int32_t, int32_t>;

  // What decoding a record onto a cleared frame gives: the touched box (columns 0..cols - 1 and
  // lines 0..lines - 1, cut to the frame, column by column), the counts and the end column.
  struct Decoded {
    int32_t cols = 0;
    int32_t lines = 0;
    int32_t endCol = 0;
    std::vector<uint8_t> box;
  };

  std::map<RecordKey, Decoded> records_;
  std::map<int32_t, Palette> palettes_;
  size_t heldBytes_ = 0;
  size_t mostHeldBytes_;
};

}  // namespace kestrup
