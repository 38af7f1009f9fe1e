// Loading a shp file into the offset tables, and decoding one image for showing.
#pragma once

#include <optional>
#include <string>

#include "byte_source.h"
#include "decode_cache.h"
#include "status.h"
#include "working_state.h"

namespace kestrup {

struct LoadOutcome {
  Status status;  // not ok: "Could not open file %s." with the path, or a file too short to
                  // hold the 8-byte head
  // More than 10000 images: the image count, the tables and the largest frame keep the values of
  // the last good load, so no image number can reach past the tables.
  bool refused = false;
};

// Sets ShpFileName, ShpDir and OutShpName, reads the count and the offset tables, scans every
// image header for MaxHeight and MaxWidth and reports the short name, "N Icons", "H Max Height"
// and "W Max Width" (or the two "exceeds" / "maximum" lines of a refused file).
LoadOutcome LoadShpFile(WorkingState& state, const std::string& path, const ReportSink& report);

// LoadShpFile without the scan of every image header, for work that needs only the tables (a
// rewrite, an export of every image): MaxHeight and MaxWidth are 0 and their two lines are not
// reported. A file of 9999 large images is then read for its 80 KB table alone.
LoadOutcome LoadShpTables(WorkingState& state, const std::string& path, const ReportSink& report);

// Not ok, with a message that asks to load the file again, when `now` (the stamp of `path` as it
// is open for writing) is not the file whose tables `state` holds: it changed, was replaced, or
// was never loaded.
Status CheckStillAsLoaded(const WorkingState& state, const std::string& path, const FileStamp& now);

// After a write through the loaded tables kept them right (the file rewritten with tables that
// follow it), records the file's new stamp so that the next write is not refused.
void NoteWrittenFromTables(WorkingState& state, const std::string& path, const FileStamp& now);

// The warning for a loaded file (`fileSize` bytes, tables in `state`) that is damaged or no shp
// file at all: its table reaches past its end ("Warning: the file ends at byte 100, inside the
// table of 36 images: it is damaged or not a shp file."), an image's header or a palette block
// lies outside it, or it names no images though it holds more than its head. Empty for a whole
// file.
std::string DamageWarning(const WorkingState& state, int64_t fileSize);

// The "Editing: ..." caption for a loaded path.
std::string EditingCaption(const std::string& path);

struct ShowOutcome {
  Status status;         // not ok: "Could not open file %s" (no full stop) with ShpFileName
  bool decoded = false;  // false when the image was refused ("No image #N" reported)
};

// Decodes image `number` (1..count) of ShpFileName for showing: resets DecodedCols and
// DecodedLines, clears the frame, reads the header, checks the viewer's window (reporting
// "No image #N" or "#N Problem??"), chooses the palette (FullPal when the image has no block or
// `useFullPal`), decodes. A number outside 1..count reports "No image #N". Painting is the
// caller's; after it the caller reports DecodedLine(). A command that shows many images passes
// one `cache` for all of them, so a record they share is decoded once.
ShowOutcome DecodeForShow(WorkingState& state, int number, bool useFullPal,
                          const ReportSink& report, DecodeCache* cache = nullptr);

// The same on a source already open on the loaded file's bytes (a memory copy, say); the status
// is then always ok.
ShowOutcome DecodeForShow(WorkingState& state, ByteSource& in, int number, bool useFullPal,
                          const ReportSink& report, DecodeCache* cache = nullptr);

// What a command that shows many images of one file in turn (an export of every image) keeps
// between them: the file, opened once and read through one buffer; the decode cache; and the box
// of ShpFrame the images shown so far may have written, so that only that box is cleared before
// the next. Only DecodeForShow may write ShpFrame while a session is in use.
class ShowSession {
 public:
  // A session whose cache keeps at most `cacheBytes` of decoded boxes.
  explicit ShowSession(size_t cacheBytes = kDecodeCacheBytes) : cache_(cacheBytes) {}
  // The open file of this path, opened on the first call (and again for another path);
  // nullptr when it does not open.
  ByteSource* Source(const std::string& path);
  DecodeCache& Cache() { return cache_; }
  // Sets ShpFrame to 255 where an earlier image may have written it (all of it the first time).
  void ClearFrame(WorkingState& state);
  // Notes the box the image just decoded reached (DecodedCols x DecodedLines).
  void NoteDecoded(const WorkingState& state);

 private:
  std::string path_;
  std::optional<ByteSource> in_;
  DecodeCache cache_;
  int32_t dirtyCols_ = kFrameWidth;
  int32_t dirtyLines_ = kFrameHeight;
};

// DecodeForShow for one image of many, through `session`: the same frame, palette, counts and
// report lines.
ShowOutcome DecodeForShow(WorkingState& state, int number, bool useFullPal,
                          const ReportSink& report, ShowSession& session);

// "cols C, lines L" from DecodedCols and DecodedLines.
std::string DecodedLine(const WorkingState& state);

}  // namespace kestrup
