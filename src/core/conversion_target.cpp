/*
 * Works out which palette colours and indices a picture may be matched to and, when it stands for
 * an image of the loaded file, decodes that image's pixels to compare with. TargetFor is the
 * entry: without a number it gives the full palette, otherwise TargetForImage checks the number,
 * opens the file, picks the palette and decodes. ImageCandidatePalette takes the same route but
 * stops at the palette. The working state is only read; results go out through pointers that a
 * failure leaves untouched.
 */
#include "conversion_target.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "byte_source.h"
#include "color_match.h"
#include "program_text.h"
#include "shp_reader.h"

namespace kestrup {

CandidatePalette FullCandidatePalette(const Palette& fullPal, bool noFlash) {
  CandidatePalette p;
  p.colors = fullPal;
  p.colors[kTransparent] = KeyColor;
  for (int i = 0; i < kTransparent; ++i) p.listed.set(static_cast<size_t>(i));
  p.candidates = FullPaletteCandidates(noFlash);
  p.fullPalette = true;
  return p;
}

CandidatePalette BlockCandidatePalette(ByteSource& in, int32_t paletteOffset, bool noFlash) {
  CandidatePalette p;
  p.fullPalette = false;
  // The colours as the reader shows them.
  ReadPaletteBlock(in, paletteOffset, [&p](uint8_t index, Rgb colour) {
    // An index listed twice keeps its last colour, and one not listed stays black from the
    // initialiser. Entry 255 may be stored here too, but KeyColor replaces it below.
    p.colors[index] = colour;
    if (index != kTransparent) p.listed.set(index);
  });
  p.colors[kTransparent] = KeyColor;
  // With noFlash, a block listing 5, 120, 230 and 255 gives listed = {5, 120, 230} and candidates
  // = {5}.
  for (int i = 0; i < kTransparent; ++i)
    if (p.listed[static_cast<size_t>(i)] && !(noFlash && IsFlashIndex(i)))
      p.candidates.set(static_cast<size_t>(i));
  return p;
}

ConversionTarget FullPaletteTarget(const Palette& fullPal, bool noFlash) {
  ConversionTarget t;
  t.palette = FullCandidatePalette(fullPal, noFlash);
  return t;
}

namespace {

// The palette image `number` is shown with; `in` is the open loaded file.
CandidatePalette PaletteOfImage(const WorkingState& state, ByteSource& in, int number,
                                bool useFullPal, bool noFlash) {
  // The number indexes the table unchecked, so callers must have passed HoldsImage first.
  if (state.PaletteOffsets[number] <= 0 || useFullPal)
    return FullCandidatePalette(state.FullPal, noFlash);
  return BlockCandidatePalette(in, state.PaletteOffsets[number], noFlash);
}

}  // namespace

Status TargetForImage(const WorkingState& state, int number, bool useFullPal, bool noFlash,
                      ConversionTarget* target) {
  if (!state.HoldsImage(number)) return Status::Fail(NoImageLine(number));
  std::optional<ByteSource> in = ByteSource::OpenFile(state.ShpFileName);
  if (!in) return Status::Fail(ImageOpenFailedMessage(state.ShpFileName));
  ConversionTarget t;
  t.palette = PaletteOfImage(state, *in, number, useFullPal, noFlash);
  // Follows the palette really chosen: an image that has a block still gets 0 under useFullPal.
  t.paletteOffset = t.palette.fullPalette ? 0 : state.PaletteOffsets[static_cast<size_t>(number)];
  // The image is decoded as "Show Image #" decodes it, but into a frame of its own, so that what
  // the last Show left in ShpFrame, CurHeader and CurPal stays.
  const int64_t offset = state.ImageOffsets[static_cast<size_t>(number)];
  const ShpImageHeader header = ReadHeaderAt(*in, offset);
  // A refused header is not a failure: the target still carries its palette, with hasImage false.
  if (InViewerWindow(header)) {
    auto frame = std::make_shared<IndexFrame>();
    frame->fill(kTransparent);
    DecodeLines(*in, offset, header, *frame);
    t.hasImage = true;
    // LastCol is inclusive, hence the + 1: 99 gives width 100, -1 gives 0, and 700 is cut to the
    // frame width.
    t.width = std::clamp(header.LastCol + 1, 0, kFrameWidth);
    t.height = std::clamp(header.LastLine + 1, 0, kFrameHeight);
    t.image = std::move(frame);
  }
  *target = std::move(t);
  return Status::Ok();
}

Status ImageCandidatePalette(const WorkingState& state, int number, bool useFullPal, bool noFlash,
                             CandidatePalette* palette) {
  if (!state.HoldsImage(number)) return Status::Fail(NoImageLine(number));
  std::optional<ByteSource> in = ByteSource::OpenFile(state.ShpFileName);
  if (!in) return Status::Fail(ImageOpenFailedMessage(state.ShpFileName));
  *palette = PaletteOfImage(state, *in, number, useFullPal, noFlash);
  return Status::Ok();
}

Status TargetFor(const WorkingState& state, std::optional<int> number, bool useFullPal,
                 bool noFlash, ConversionTarget* target) {
  if (!number) {
    *target = FullPaletteTarget(state.FullPal, noFlash);
    return Status::Ok();
  }
  return TargetForImage(state, *number, useFullPal, noFlash, target);
}

std::optional<int32_t> AppendedPaletteOffset(const WorkingState& state,
                                             const std::optional<ConvertedFor>& convertedFor) {
  if (!convertedFor) return std::nullopt;
  // 0 is a definite answer, "no block", unlike nullopt, which leaves the choice to the caller.
  if (!convertedFor->ownBlock) return 0;
  // File names are compared as exact strings, and the number is checked again before it indexes
  // the table.
  if (convertedFor->file == state.ShpFileName && state.HoldsImage(convertedFor->number))
    return state.PaletteOffsets[static_cast<size_t>(convertedFor->number)];
  return std::nullopt;
}

}  // namespace kestrup
