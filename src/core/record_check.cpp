/*
 * Walks the codes that follow an image record's header, checking that none runs past the end and
 * that the last is an EndOfLine, and counts the lines on the way. Both CheckRecordForSplice
 * overloads do this walk first, then compare the count with the lines an old header asks for. The
 * outcome comes back as a Status, and nothing is written here.
 */
#include "record_check.h"

#include <optional>

#include "byte_source.h"
#include "program_text.h"
#include "shp_format.h"

namespace kestrup {
namespace {

Status NotARecord(const std::string& name, const std::string& reason) {
  return Status::Fail(name + " is not an image record: " + reason + ".");
}

// How many bytes follow code byte c: a count for a skip, an index for a run, c / 2 indices for a
// literal, none for an EndOfLine.
int BytesAfter(int c) {
  // Tested first, so that an EndOfLine is not taken for a run or a literal. A literal code 9 is
  // followed by 9 / 2 = 4 bytes.
  if (c == kEndOfLine) return 0;
  if (c == kSkipCode || c % 2 == 0) return 1;
  return c / 2;
}

}  // namespace

Status CheckImageRecord(ByteSource& in, const std::string& name, int64_t* lines) {
  const int64_t size = in.Size();
  // A header alone is refused too, so the loop below reads at least one code.
  if (size <= kImageHeaderSize)
    return NotARecord(name, "it is " + std::to_string(size) +
                                " bytes long, too short for a 24-byte header and a coded line");
  in.Seek(kImageHeaderSize);
  int64_t at = kImageHeaderSize;
  int64_t count = 0;
  int last = -1;
  while (at < size) {
    last = in.ReadByte();
    const int64_t codeAt = at;
    // A literal code 9 at byte 24 moves this to 24 + 1 + 4 = 29: a 28-byte record is cut short, a
    // 29-byte one ends exactly here.
    at += 1 + BytesAfter(last);
    if (at > size)
      return NotARecord(name, "its code at byte " + std::to_string(codeAt) +
                                  " is cut short by the end of the file");
    // Bytes that belong to a code are jumped over, so one that equals EndOfLine is not counted as
    // a line.
    in.Seek(at);
    if (last == kEndOfLine) ++count;
  }
  if (last != kEndOfLine)
    return NotARecord(name, "its coded lines do not end with an EndOfLine code");
  *lines = count;
  return Status::Ok();
}

Status CheckImageRecordFile(const std::string& path, int64_t* lines) {
  std::optional<ByteSource> in = ByteSource::OpenFile(path);
  if (!in) return Status::Fail(OpenFailedMessage(path));
  return CheckImageRecord(*in, path, lines);
}

namespace {

// CheckRecordForSplice once the record has `lines` lines; `name` names it where `source` is empty.
Status CheckLinesForSplice(const WorkingState& state, int64_t lines, const std::string& name,
                           int number, bool useOldHeader, const std::string& source) {
  if (number == 0 || !useOldHeader) return Status::Ok();
  // The number must be valid before it indexes ImageOffsets below.
  if (!state.HoldsImage(number)) return Status::Fail(NoImageLine(number));
  std::optional<ByteSource> in = ByteSource::OpenFile(state.ShpFileName);
  if (!in) return Status::Fail(OpenFailedMessage(state.ShpFileName));
  // Top and Bottom are the 32-bit fields at bytes 12 and 20 of the header; the decoder reads
  // Bottom - Top + 1 lines, also for a negative Top.
  in->Seek(int64_t{state.ImageOffsets[number]} + 12);
  const int64_t top = in->ReadLong();
  in->Seek(int64_t{state.ImageOffsets[number]} + 20);
  const int64_t bottom = in->ReadLong();
  // Worked in 64 bits, so extreme fields cannot overflow. Top -2 and Bottom 7 ask for 10 lines; a
  // Bottom below Top gives zero or less, which no checked record matches.
  const int64_t asked = bottom - top + 1;
  if (asked == lines) return Status::Ok();
  return Status::Fail("The old header of image #" + std::to_string(number) + " asks for " +
                      std::to_string(asked) + " lines (Bottom - Top + 1), but " +
                      (source.empty() ? "the image record " + name : source) + " holds " +
                      std::to_string(lines) +
                      "; nothing was written. Replace without the old header, or use a record of " +
                      std::to_string(asked) + " lines.");
}

}  // namespace

Status CheckRecordForSplice(const WorkingState& state, const std::string& recordPath, int number,
                            bool useOldHeader, const std::string& source) {
  int64_t lines = 0;
  // The line count is set only when the walk succeeds, so a failure returns before it is used.
  if (Status s = CheckImageRecordFile(recordPath, &lines); !s) return s;
  return CheckLinesForSplice(state, lines, recordPath, number, useOldHeader, source);
}

Status CheckRecordForSplice(const WorkingState& state, const std::vector<uint8_t>& record,
                            const std::string& name, int number, bool useOldHeader,
                            const std::string& source) {
  int64_t lines = 0;
  ByteSource in = ByteSource::FromMemory(record);
  if (Status s = CheckImageRecord(in, name, &lines); !s) return s;
  return CheckLinesForSplice(state, lines, name, number, useOldHeader, source);
}

}  // namespace kestrup
