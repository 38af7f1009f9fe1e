#include "shp_load.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "byte_source.h"
#include "file_output.h"
#include "paths.h"
#include "program_text.h"
#include "shp_reader.h"

namespace kestrup {
namespace {

// The short name in the memo holds at most 15 characters of the file name.
constexpr size_t kShortNameChars = 15;

// The caption shows whole paths up to 33 characters; longer ones as the first 12, "..." and
// the last 19.
constexpr size_t kWholeCaptionChars = 33;
constexpr size_t kCaptionHeadChars = 12;
constexpr size_t kCaptionTailChars = 19;

// Byte offsets where the characters of a UTF-8 text start, so that cutting a path never splits
// a character; bytes that are no valid UTF-8 count one character each.
std::vector<size_t> CharStarts(std::string_view text) {
  std::vector<size_t> starts;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const bool continuation = (byte & 0xC0) == 0x80 && !starts.empty() && i - starts.back() < 4;
    if (!continuation) starts.push_back(i);
  }
  return starts;
}

// The first `count` characters of a text.
std::string HeadChars(std::string_view text, size_t count) {
  const std::vector<size_t> starts = CharStarts(text);
  if (starts.size() <= count) return std::string(text);
  return std::string(text.substr(0, starts[count]));
}

// The last `count` characters of a text.
std::string TailChars(std::string_view text, size_t count) {
  const std::vector<size_t> starts = CharStarts(text);
  if (starts.size() <= count) return std::string(text);
  return std::string(text.substr(starts[starts.size() - count]));
}

// A little-endian 32-bit value from four bytes at hand.
int32_t LongAt(const uint8_t* b) {
  return static_cast<int32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
}

// Reads the table behind the head: image offset then palette offset per image. The entries the
// file holds whole are read a piece at a time; the one it ends inside reads as ReadLong reads it,
// and past the end every value is four missing bytes.
void ReadOffsetTable(ByteSource& in, WorkingState& state, int32_t count) {
  constexpr int32_t kPieceEntries = 512;
  uint8_t piece[kPieceEntries * 8];
  int32_t n = 1;
  while (n <= count) {
    const int32_t want = std::min(kPieceEntries, count - n + 1);
    const int64_t start = in.Tell();
    const size_t got = in.Read(piece, static_cast<size_t>(want) * 8);
    const auto whole = static_cast<int32_t>(got / 8);
    for (int32_t i = 0; i < whole; ++i, ++n) {
      state.ImageOffsets[n] = LongAt(piece + i * 8);
      state.PaletteOffsets[n] = LongAt(piece + i * 8 + 4);
    }
    if (whole < want) {
      in.Seek(start + int64_t{whole} * 8);
      break;
    }
  }
  for (; n <= count && in.Tell() < in.Size(); ++n) {
    state.ImageOffsets[n] = in.ReadLong();
    state.PaletteOffsets[n] = in.ReadLong();
  }
  if (n > count) return;
  // Four missing bytes: -1 - 256 - 65536 - 16777216, as ReadLong gives them.
  constexpr int32_t kMissingLong = -16843009;
  std::fill(state.ImageOffsets.begin() + n, state.ImageOffsets.begin() + count + 1, kMissingLong);
  std::fill(state.PaletteOffsets.begin() + n, state.PaletteOffsets.begin() + count + 1,
            kMissingLong);
}

// Headers are read from the file in pieces of at most this many bytes, each holding the headers
// that follow one another at most kHeaderGap bytes apart; a header further on starts a piece of
// its own, so that a file of large images is not read whole to find its headers.
constexpr int64_t kHeaderPiece = int64_t{1} << 16;
constexpr int64_t kHeaderGap = 4096;

// The end of the piece that starts with image k's header at `start`: the headers of the images
// after k are taken in while each lies ahead of the last, close to it, and inside the piece.
int64_t HeaderPieceEnd(const WorkingState& state, int32_t k, int32_t count, int64_t start) {
  int64_t end = start + kImageHeaderSize;
  for (int32_t j = k + 1; j < count; ++j) {
    const int64_t at = state.ImageOffsets[j + 1];
    if (at < start || at - end > kHeaderGap || at + kImageHeaderSize - start > kHeaderPiece) break;
    end = std::max(end, at + kImageHeaderSize);
  }
  return end;
}

// MaxHeight and MaxWidth are the largest LastLine and LastCol of all images; CurHeader ends up
// holding the last image's header. Each header reads as ReadImageHeader reads it, bytes past the
// end of the file counting -1.
void ScanLargestFrame(ByteSource& in, WorkingState& state, int32_t count) {
  state.MaxHeight = 0;
  state.MaxWidth = 0;
  // The piece grows to the largest one needed, at most kHeaderPiece bytes.
  std::vector<uint8_t> piece;
  int64_t pieceStart = 0;
  int64_t pieceLength = 0;
  const int64_t size = in.Size();
  for (int32_t k = 0; k < count; ++k) {
    const int64_t at = state.ImageOffsets[k + 1];
    if (at < 0 || at >= size) {
      // Nothing of the header is in the file: every byte reads as -1.
      state.CurHeader = HeaderFromBytes(nullptr, 0);
    } else {
      if (at < pieceStart || at + kImageHeaderSize > pieceStart + pieceLength) {
        const auto length = static_cast<size_t>(HeaderPieceEnd(state, k, count, at) - at);
        if (piece.size() < length) piece.resize(length);
        pieceStart = at;
        pieceLength = static_cast<int64_t>(in.ReadAt(at, piece.data(), length));
      }
      // A header cut short by the end of the file holds fewer bytes here; the rest read as -1.
      const int64_t held = std::clamp<int64_t>(pieceStart + pieceLength - at, 0, kImageHeaderSize);
      const uint8_t* b = piece.data() + (at - pieceStart);
      if (held >= 4 && k + 1 < count) {
        // Only the last header is kept; of the others only the frame size counts.
        state.MaxHeight = std::max(state.MaxHeight, b[0] | b[1] << 8);
        state.MaxWidth = std::max(state.MaxWidth, b[2] | b[3] << 8);
        continue;
      }
      state.CurHeader = HeaderFromBytes(b, static_cast<size_t>(held));
    }
    state.MaxHeight = std::max(state.MaxHeight, state.CurHeader.LastLine);
    state.MaxWidth = std::max(state.MaxWidth, state.CurHeader.LastCol);
  }
}

}  // namespace

namespace {

// LoadShpFile's steps; without `scanHeaders` the largest frame is left at 0 and not reported.
LoadOutcome Load(WorkingState& state, const std::string& path, const ReportSink& report,
                 bool scanHeaders) {
  state.ShpFileName = path;
  state.ShpDir = DirWithSeparator(path);
  state.OutShpName = state.ShpDir + BigNewName;
  const std::string shortName = HeadChars(FileNamePart(path), kShortNameChars);
  // The stamp is taken before the file is read, so that a change while it is read shows later.
  const FileStamp stamp = StampOf(path);
  state.LoadedPath.clear();
  state.LoadedStamp = {};

  std::optional<ByteSource> in = ByteSource::OpenFile(path);
  if (!in) return {Status::Fail(OpenFailedMessage(path))};
  // A file that ends inside its 8-byte head holds no count: read on, the missing bytes would
  // give a count of -16843009 images.
  if (in->Size() < kHeadSize)
    return {Status::Fail(FormatMessage("File %s is too short to be a shp file.", path))};
  // Bytes 0..3 are the magic, never looked at; bytes 4..7 the image count.
  in->ReadLong();
  const int32_t count = in->ReadLong();
  report(shortName);
  if (count > kMaxImages) {
    report(std::to_string(count) + " icons exceeds");
    report(std::to_string(kMaxImages) + " maximum");
    // The count of the last good load stays with its tables, so every image number the user
    // can choose still lies inside them.
    return {Status::Ok(), true};
  }
  state.ImageOffsets[0] = count;
  report(std::to_string(count) + " Icons");
  ReadOffsetTable(*in, state, count);
  state.LoadedPath = path;
  state.LoadedStamp = stamp;
  if (!scanHeaders) {
    state.MaxHeight = 0;
    state.MaxWidth = 0;
    return {Status::Ok(), false};
  }
  ScanLargestFrame(*in, state, count);
  report(std::to_string(state.MaxHeight) + " Max Height");
  report(std::to_string(state.MaxWidth) + " Max Width");
  return {Status::Ok(), false};
}

}  // namespace

LoadOutcome LoadShpFile(WorkingState& state, const std::string& path, const ReportSink& report) {
  return Load(state, path, report, true);
}

LoadOutcome LoadShpTables(WorkingState& state, const std::string& path, const ReportSink& report) {
  return Load(state, path, report, false);
}

Status CheckStillAsLoaded(const WorkingState& state, const std::string& path,
                          const FileStamp& now) {
  if (state.LoadedPath == path && state.LoadedStamp.known && state.LoadedStamp == now)
    return Status::Ok();
  return Status::Fail(FormatMessage(
      "File %s has changed since it was loaded; load it again. Nothing was written.", path));
}

void NoteWrittenFromTables(WorkingState& state, const std::string& path, const FileStamp& now) {
  state.LoadedPath = path;
  state.LoadedStamp = now;
}

std::string DamageWarning(const WorkingState& state, int64_t fileSize) {
  const int64_t count = state.ImageCount();
  const std::string tail = ": it is damaged or not a shp file.";
  const std::string ends = "Warning: the file ends at byte " + std::to_string(fileSize);
  if (count < 0) return "Warning: the file names " + std::to_string(count) + " images" + tail;
  const int64_t tableEnd = kHeadSize + count * 8;
  if (tableEnd > fileSize)
    return ends + ", inside the table of " + std::to_string(count) + " images" + tail;
  if (count == 0 && fileSize > kHeadSize)
    return "Warning: the file names no images, yet holds " + std::to_string(fileSize) + " bytes" +
           tail;
  for (int n = 1; n <= std::min<int64_t>(count, kMaxImages); ++n) {
    const int64_t image = state.ImageOffsets[static_cast<size_t>(n)];
    if (image < 0 || image + kImageHeaderSize > fileSize)
      return ends + ", and image #" + std::to_string(n) + " starts at byte " +
             std::to_string(image) + tail;
    const int64_t palette = state.PaletteOffsets[static_cast<size_t>(n)];
    if (palette > 0 && palette >= fileSize)
      return ends + ", and the palette of image #" + std::to_string(n) + " starts at byte " +
             std::to_string(palette) + tail;
  }
  return {};
}

std::string EditingCaption(const std::string& path) {
  if (CharStarts(path).size() <= kWholeCaptionChars) return "Editing: " + path;
  return "Editing: " + HeadChars(path, kCaptionHeadChars) + "..." +
         TailChars(path, kCaptionTailChars);
}

namespace {

// DecodeForShow's steps once the file is open, with the frame cleared by `clearFrame`.
template <class ClearFn>
ShowOutcome ShowFrom(ByteSource& in, WorkingState& state, int number, bool useFullPal,
                     const ReportSink& report, DecodeCache* cache, ClearFn clearFrame) {
  const std::string noImage = NoImageLine(number);
  const int k = number - 1;
  clearFrame();
  ReadImageHeader(in, state, k);
  if (!InViewerWindow(state.CurHeader)) {
    report(noImage);
    return {};
  }
  if (state.CurHeader.Left < 0 || state.CurHeader.Top < 0)
    report("#" + std::to_string(number) + " Problem??");
  if (state.PaletteOffsets[number] <= 0 || useFullPal)
    state.CurPal = state.FullPal;
  else if (cache != nullptr)
    cache->ReadImagePalette(in, state, k);
  else
    ReadImagePalette(in, state, k);
  if (cache != nullptr)
    cache->DecodeImage(in, state, k);
  else
    DecodeImage(in, state, k);
  return {Status::Ok(), true};
}

// Resets the counts; false (after reporting "No image #N") when the number names no image.
bool StartShow(WorkingState& state, int number, const ReportSink& report) {
  state.CancelFlag = false;
  state.DecodedCols = 0;
  state.DecodedLines = 0;
  if (state.HoldsImage(number)) return true;
  report(NoImageLine(number));
  return false;
}

Status CannotOpen(const WorkingState& state) {
  return Status::Fail(ImageOpenFailedMessage(state.ShpFileName));
}

}  // namespace

ShowOutcome DecodeForShow(WorkingState& state, int number, bool useFullPal,
                          const ReportSink& report, DecodeCache* cache) {
  if (!StartShow(state, number, report)) return {};
  std::optional<ByteSource> in = ByteSource::OpenFile(state.ShpFileName);
  if (!in) return {CannotOpen(state)};
  return ShowFrom(*in, state, number, useFullPal, report, cache, [&state] { ClearFrame(state); });
}

ShowOutcome DecodeForShow(WorkingState& state, ByteSource& in, int number, bool useFullPal,
                          const ReportSink& report, DecodeCache* cache) {
  if (!StartShow(state, number, report)) return {};
  return ShowFrom(in, state, number, useFullPal, report, cache, [&state] { ClearFrame(state); });
}

ByteSource* ShowSession::Source(const std::string& path) {
  if (!in_ || path != path_) {
    in_ = ByteSource::OpenFile(path);
    path_ = path;
    // Another file: nothing decoded from the last one may be reused.
    cache_ = DecodeCache();
  }
  return in_ ? &*in_ : nullptr;
}

void ShowSession::ClearFrame(WorkingState& state) {
  // Column-major: each column of the box is one run of bytes.
  for (int col = 0; col < dirtyCols_; ++col)
    std::fill_n(&state.ShpFrame[IndexFrame::Offset(col, 0)], dirtyLines_, kTransparent);
  dirtyCols_ = 0;
  dirtyLines_ = 0;
}

void ShowSession::NoteDecoded(const WorkingState& state) {
  dirtyCols_ = std::clamp(std::max(dirtyCols_, state.DecodedCols), 0, kFrameWidth);
  dirtyLines_ = std::clamp(std::max(dirtyLines_, state.DecodedLines), 0, kFrameHeight);
}

ShowOutcome DecodeForShow(WorkingState& state, int number, bool useFullPal,
                          const ReportSink& report, ShowSession& session) {
  if (!StartShow(state, number, report)) return {};
  ByteSource* in = session.Source(state.ShpFileName);
  if (in == nullptr) return {CannotOpen(state)};
  const ShowOutcome shown = ShowFrom(*in, state, number, useFullPal, report, &session.Cache(),
                                     [&] { session.ClearFrame(state); });
  session.NoteDecoded(state);
  return shown;
}

std::string DecodedLine(const WorkingState& state) {
  return "cols " + std::to_string(state.DecodedCols) + ", lines " +
         std::to_string(state.DecodedLines);
}

}  // namespace kestrup
