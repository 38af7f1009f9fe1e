// What a picture is converted for: the palette its image is shown with (the colours and the
// indices matching may choose) and, when the picture replaces a known image, that image's indices,
// so that every pixel the user did not paint keeps the index it had.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "color_match.h"
#include "status.h"
#include "working_state.h"

namespace kestrup {

class ByteSource;

// The colours an image is shown with and the indices a picture may be matched to.
struct CandidatePalette {
  Palette colors{};     // as shown: FullPal, or a block's 6-bit values times 4 (unlisted black);
                        // entry 255 is KeyColor
  CandidateSet listed;  // the indices the palette gives colours for: 0..254 of the full palette, or
                        // those a block lists; never 255, which is reserved for KeyColor
  CandidateSet candidates;  // the listed indices, less the flash indices with "SP-No Flash"
  bool fullPalette = true;  // false: the colours of an image's own block
};

// The full palette's candidates: 0..254, the flash indices left out with noFlash.
CandidatePalette FullCandidatePalette(const Palette& fullPal, bool noFlash);

// The candidates of the palette block at `paletteOffset` of `in`: exactly the indices it lists
// (but 255), in their colours as shown; a block that runs past the end of the file ends there.
CandidatePalette BlockCandidatePalette(ByteSource& in, int32_t paletteOffset, bool noFlash);

// The picture a conversion is for.
struct ConversionTarget {
  CandidatePalette palette;
  // The palette offset the converted image is shown with in the loaded file: the target image's
  // block, or 0 for the full palette.
  int32_t paletteOffset = 0;
  // The target image as its export shows it: width x height of its frame (cut to 640 x 480) and
  // its indices. None when no image is known or the viewer refuses it.
  bool hasImage = false;
  int width = 0;
  int height = 0;
  std::shared_ptr<const IndexFrame> image;

  uint8_t IndexAt(int col, int line) const { return image->At(col, line); }
};

// A conversion against the full palette with no image to keep (no file loaded).
ConversionTarget FullPaletteTarget(const Palette& fullPal, bool noFlash);

// The target for image `number` of the loaded file (ShpFileName): its palette as "Show Image #"
// chooses it (the full palette when it has no block or with `useFullPal`) and its decoded frame.
// The working state is not changed. Failure: "No image #N" for a number the tables do not hold,
// "Could not open file %s" when the file does not open.
Status TargetForImage(const WorkingState& state, int number, bool useFullPal, bool noFlash,
                      ConversionTarget* target);

// The target a picture is converted for: image `number` of the loaded file as TargetForImage
// gives it (refusing a number the tables do not hold), or with no number the full palette.
Status TargetFor(const WorkingState& state, std::optional<int> number, bool useFullPal,
                 bool noFlash, ConversionTarget* target);

// What an image record was converted for: the shp file and image number whose target it took,
// and whether that image's own palette block gave the candidates (false: the full palette).
struct ConvertedFor {
  std::string file;
  int number = 0;
  bool ownBlock = false;
};

// The palette offset the entry of an appended record names: for a record converted for the full
// palette 0 (no block); for one converted for an image of the loaded file (`state`), that image's
// block; otherwise (a block of another file, or a record of unknown origin: nothing given) none,
// and the appended entry takes the block of the image that was last.
std::optional<int32_t> AppendedPaletteOffset(const WorkingState& state,
                                             const std::optional<ConvertedFor>& convertedFor);

// The candidate palette image `number` is shown with, as TargetForImage gives it.
Status ImageCandidatePalette(const WorkingState& state, int number, bool useFullPal, bool noFlash,
                             CandidatePalette* palette);

}  // namespace kestrup
