// Recolouring images without a paint program: palette indices rewritten in the coded lines of
// chosen images, with headers, table, blocks and layout left as they are.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "status.h"

namespace kestrup {

// Entry i is the index that pixels of index i get.
using IndexMap = std::array<uint8_t, 256>;

// The map of the pairs (from, to); every other index keeps its value. Refused: an index outside
// 0..255, index 255 on either side (it is the transparent index, never remapped), and one index
// given two different targets.
Status MakeIndexMap(const std::vector<std::pair<int, int>>& pairs, IndexMap* map);

struct RemapOutcome {
  Status status;
  std::vector<uint8_t> bytes;  // the new file
  int64_t pixelsChanged = 0;   // pixels whose index the map changed, over every chosen image
  int recordsCopied = 0;       // records that had to move to the end of the file (see below)
};

// Rewrites the index bytes of runs and literals in the records of images first..last (1-based,
// inclusive; a `last` of 0 means the file's last image); skip counts, line ends and index 255 stay.
// A record is changed where it lies, so the file keeps its size, unless it is also used by an image
// outside the range or its bytes overlap another record, a palette block or the table: then the
// chosen images get a recoloured copy at the end of the file and the original stays for the others.
// `name` names the file in messages. The new file is made in the buffer of `file`, which is
// taken, so that the file is held in memory once.
RemapOutcome RemapShpFile(std::vector<uint8_t> file, const IndexMap& map, int first, int last,
                          const std::string& name);

}  // namespace kestrup
