// Reading a PNG picture, as kestrup-cli does for names ending in ".png": decoded or refused with
// libpng's words, never larger than the frame, and a picture that decodes encodes and decodes
// again to the same pixels; read through the CLI's picture front, a refused file leaves BmpFrame
// as it was. The input is the PNG file itself.
#include <memory>

#include "fuzz_support.h"
#include "picture/image_io.h"
#include "picture/png_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestrup;
  using namespace kestrup::fuzz;
  const Bytes bytes(data, data + size);
  picture::RgbPicture picture;
  const picture::PngDecodeResult r = picture::DecodePng(bytes, kFrameWidth, kFrameHeight, &picture);
  if (r.ok) {
    KESTRUP_FUZZ_CHECK(picture.width >= 1 && picture.width <= kFrameWidth);
    KESTRUP_FUZZ_CHECK(picture.height >= 1 && picture.height <= kFrameHeight);
    const size_t pixels = static_cast<size_t>(picture.width) * picture.height;
    KESTRUP_FUZZ_CHECK(picture.rgb.size() == pixels * 3);
    KESTRUP_FUZZ_CHECK(picture.clear.empty() || picture.clear.size() == pixels);
    Bytes again;
    KESTRUP_FUZZ_CHECK(picture::EncodePng(picture, &again, "again.png").ok);
    picture::RgbPicture back;
    KESTRUP_FUZZ_CHECK(picture::DecodePng(again, kFrameWidth, kFrameHeight, &back).ok);
    KESTRUP_FUZZ_CHECK(back.width == picture.width && back.height == picture.height);
    KESTRUP_FUZZ_CHECK(back.rgb == picture.rgb);
  } else {
    KESTRUP_FUZZ_CHECK(r.tooLarge || !r.problem.empty());
  }

  const std::string path = ScratchPath("in.png");
  WriteWholeFile(path, data, size);
  WorkingState* state = &FreshState();
  static const RgbFrame& filled = []() -> const RgbFrame& {
    auto* f = new RgbFrame;
    f->fill(77);
    return *f;
  }();
  state->BmpFrame = filled;
  const BmpReadOutcome read = picture::ReadImageFile(*state, path);
  KESTRUP_FUZZ_CHECK(read.status.ok == r.ok);
  if (!read.status.ok) {
    KESTRUP_FUZZ_CHECK(!read.status.message.empty());
    KESTRUP_FUZZ_CHECK(state->importedBmpWidth == 0);
    KESTRUP_FUZZ_CHECK(state->BmpFrame == filled);
  } else {
    KESTRUP_FUZZ_CHECK(read.width == picture.width && read.height == picture.height);
  }
  return 0;
}
