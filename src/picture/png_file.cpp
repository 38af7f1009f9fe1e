// libpng reports errors by a long jump back to the setjmp of the call that started the work.
// Each job therefore keeps everything that must survive such a jump (buffers, the message, the
// read position) in a struct owned by the caller, and the functions that call setjmp hold no
// local object with a destructor, so that a jump never skips one.
#include "png_file.h"

#ifdef KESTRUP_HAVE_PNG
#include <png.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace kestrup::picture {

bool PngSupported() { return true; }

namespace {

// The bytes handed to libpng at a time.
constexpr size_t kPieceBytes = 16 * 1024;

// The chunks besides the image data that libpng is given are small: a 13-byte header, a palette
// of at most 256 entries, a transparency chunk of at most 256 bytes, an empty end chunk.
constexpr uint32_t kMostSmallChunkBytes = 1024;

// PNG chunk lengths are below 2^31.
constexpr uint32_t kMostChunkBytes = 0x7FFFFFFF;

// The problem of a file that does not start with the PNG signature.
constexpr const char* kNotPng = "it is not a PNG file";

// Chunk types as their four ASCII bytes, big-endian.
constexpr uint32_t ChunkType(const char (&name)[5]) {
  return static_cast<uint32_t>(name[0]) << 24 | static_cast<uint32_t>(name[1]) << 16 |
         static_cast<uint32_t>(name[2]) << 8 | static_cast<uint32_t>(name[3]);
}
constexpr uint32_t kIdat = ChunkType("IDAT");

// The chunks that make the picture; every other one is skipped before libpng sees it.
bool MakesThePicture(uint32_t type) {
  return type == ChunkType("IHDR") || type == ChunkType("PLTE") || type == ChunkType("tRNS") ||
         type == kIdat || type == ChunkType("IEND");
}

// A chunk whose type starts with a capital letter is critical: a reader that does not know it
// cannot show the picture.
bool IsCritical(uint32_t type) { return (type >> 24 & 0x20) == 0; }

uint32_t BigEndian32(const uint8_t* b) {
  return static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 |
         static_cast<uint32_t>(b[2]) << 8 | static_cast<uint32_t>(b[3]);
}

// What a decoding or encoding keeps across libpng's error jump.
struct PngJob {
  const PngReadFn* read = nullptr;  // decoding: the source of the file's bytes
  std::vector<uint8_t> piece;       // decoding: the bytes on their way to libpng
  int maxWidth = 0;                 // decoding: the limits and the result they are checked into
  int maxHeight = 0;
  PngDecodeResult* result = nullptr;
  int passes = 1;                          // decoding: 7 for an interlaced picture
  bool rowsDone = false;                   // decoding: the last row of the last pass is in
  std::vector<uint8_t>* output = nullptr;  // encoding: the bytes written so far
  std::vector<uint8_t> pixels;  // decoding: 4 bytes a pixel (red, green, blue, alpha), or one
                                // index a pixel for a palette picture kept as it is
  IndexedPngPicture* indexed = nullptr;  // decoding a palette picture's indices: its table
  bool isPalette = false;                // the picture is a palette picture
  std::vector<png_bytep> rows;
  ByteSink* sink = nullptr;                                     // encoding row by row: the file
  bool sinkFailed = false;                                      // a write into it failed
  const std::function<void(int, uint8_t*)>* fillRow = nullptr;  // and the source of the rows
  std::vector<uint8_t> row;
  char message[256] = {0};
};

// libpng's error handler: keeps the message and jumps back to the setjmp of the job.
void OnPngError(png_structp png, png_const_charp text) {
  auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
  std::snprintf(job->message, sizeof job->message, "%s", text ? text : "unknown libpng error");
  png_longjmp(png, 1);
}

// Warnings (a damaged ancillary chunk and the like) do not stop the work.
void OnPngWarning(png_structp, png_const_charp) {}

// libpng's writer: appends to the output bytes.
void WriteToJob(png_structp png, png_bytep bytes, size_t count) {
  auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
  job->output->insert(job->output->end(), bytes, bytes + count);
}

// libpng's writer when encoding row by row: straight into the caller's file.
void WriteToSink(png_structp png, png_bytep bytes, size_t count) {
  auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
  if (job->sink->Write(bytes, count)) return;
  job->sinkFailed = true;
  png_error(png, "the file could not be written");
}

// Nothing to flush: the bytes stay in memory until the caller writes the file.
void FlushJob(png_structp) {}

// Every colour type becomes 8-bit red, green, blue, alpha: palettes and low grey depths are
// expanded, a transparency chunk becomes alpha, pixels without alpha get an opaque one.
void RequestRgba(png_structp png, png_infop info, PngJob* job) {
  png_set_expand(png);
  png_set_strip_16(png);
  const png_byte type = png_get_color_type(png, info);
  if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  job->passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
}

// Keeps a palette picture's indices: its colour table and transparency into the job's picture,
// low bit depths widened to one byte a pixel.
void RequestIndices(png_structp png, png_infop info, PngJob* job) {
  png_colorp colours = nullptr;
  int count = 0;
  if (png_get_PLTE(png, info, &colours, &count) != 0)
    for (int i = 0; i < count && i < 256; ++i)
      job->indexed->table[static_cast<size_t>(i)] =
          Rgb{colours[i].red, colours[i].green, colours[i].blue};
  png_bytep alpha = nullptr;
  int alphas = 0;
  if (png_get_tRNS(png, info, &alpha, &alphas, nullptr) != 0 && alpha != nullptr)
    for (int i = 0; i < alphas && i < 256; ++i)
      job->indexed->clear[static_cast<size_t>(i)] = alpha[i] == 0;
  png_set_packing(png);
  job->passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
}

// libpng's call once the header chunks are in: checks the size against the limits, asks for RGBA
// (or, for the indices of a palette picture, one byte a pixel) and makes room for the rows.
void OnPngInfo(png_structp png, png_infop info) {
  auto* job = static_cast<PngJob*>(png_get_progressive_ptr(png));
  PngDecodeResult* result = job->result;
  result->width = static_cast<int>(png_get_image_width(png, info));
  result->height = static_cast<int>(png_get_image_height(png, info));
  job->isPalette = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE;
  if (job->indexed != nullptr && !job->isPalette) png_error(png, "it is no palette picture");
  if (result->width > job->maxWidth || result->height > job->maxHeight) {
    result->tooLarge = true;
    png_error(png, "the picture is larger than the limits");
  }
  const size_t bytesPerPixel = job->indexed != nullptr ? 1 : 4;
  if (job->indexed != nullptr)
    RequestIndices(png, info, job);
  else
    RequestRgba(png, info, job);
  if (png_get_rowbytes(png, info) != static_cast<size_t>(result->width) * bytesPerPixel)
    png_error(png, "unexpected row size after conversion");
  job->pixels.resize(static_cast<size_t>(result->width) * static_cast<size_t>(result->height) *
                     bytesPerPixel);
  job->rows.resize(static_cast<size_t>(result->height));
  for (size_t line = 0; line < job->rows.size(); ++line)
    job->rows[line] =
        job->pixels.data() + line * static_cast<size_t>(result->width) * bytesPerPixel;
}

// libpng's call for each row of each pass: merges the pass's pixels into the row (a row the pass
// does not touch comes as null and changes nothing).
void OnPngRow(png_structp png, png_bytep newRow, png_uint_32 rowNumber, int pass) {
  auto* job = static_cast<PngJob*>(png_get_progressive_ptr(png));
  if (rowNumber >= job->rows.size()) return;
  png_progressive_combine_row(png, job->rows[rowNumber], newRow);
  if (pass == job->passes - 1 && rowNumber + 1 == job->rows.size()) job->rowsDone = true;
}

// Reads exactly `count` bytes of the file into `out`; a file that ends first is an error.
void ReadExactly(png_structp png, PngJob* job, uint8_t* out, size_t count) {
  if ((*job->read)(out, count) != count) png_error(png, "the file ends before its picture does");
}

// Hands the next `count` bytes of the file to libpng a piece at a time, or (when not `keep`)
// reads past them. Stops once the picture's rows are complete: whatever image data follows is
// never inflated.
void PassOn(png_structp png, png_infop info, PngJob* job, uint64_t count, bool keep) {
  while (count > 0 && !job->rowsDone) {
    const size_t size = static_cast<size_t>(std::min<uint64_t>(count, job->piece.size()));
    ReadExactly(png, job, job->piece.data(), size);
    if (keep) png_process_data(png, info, job->piece.data(), size);
    count -= size;
  }
}

// Runs the decoding under libpng's error jump: the file chunk by chunk, the picture's chunks to
// libpng, until the last row is complete. Writes only through `job`.
bool DecodeUnderJump(png_structp png, png_infop info, PngJob* job) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_progressive_read_fn(png, job, OnPngInfo, OnPngRow, nullptr);
  // libpng keeps no chunk it is not asked for, and allocates little for any it reads.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_set_chunk_malloc_max(png, kMostSmallChunkBytes * 64);
  uint8_t* head = job->piece.data();
  if ((*job->read)(head, 8) != 8 || png_sig_cmp(head, 0, 8) != 0) png_error(png, kNotPng);
  png_process_data(png, info, head, 8);
  while (!job->rowsDone) {
    ReadExactly(png, job, head, 8);
    const uint32_t length = BigEndian32(head);
    const uint32_t type = BigEndian32(head + 4);
    if (length > kMostChunkBytes) png_error(png, "a chunk is longer than PNG allows");
    if (type == ChunkType("IEND")) png_error(png, "the picture ends before its last row");
    if (!MakesThePicture(type)) {
      if (IsCritical(type)) png_error(png, "it holds a critical chunk of an unknown type");
      PassOn(png, info, job, uint64_t{length} + 4, false);  // the data and its CRC
      continue;
    }
    if (type != kIdat && length > kMostSmallChunkBytes)
      png_error(png, "a header, palette or transparency chunk is too long");
    png_process_data(png, info, head, 8);
    PassOn(png, info, job, uint64_t{length} + 4, true);
  }
  return true;
}

// RGBA rows into the picture; alpha 0 marks a pixel as clear, any other alpha keeps the colour.
void SplitAlpha(const PngJob& job, int width, int height, RgbPicture* picture) {
  picture->width = width;
  picture->height = height;
  const size_t count = static_cast<size_t>(width) * height;
  picture->rgb.resize(count * 3);
  picture->clear.assign(count, 0);
  bool anyClear = false;
  for (size_t i = 0; i < count; ++i) {
    std::memcpy(&picture->rgb[i * 3], &job.pixels[i * 4], 3);
    if (job.pixels[i * 4 + 3] == 0) picture->clear[i] = anyClear = true;
  }
  if (!anyClear) picture->clear.clear();
}

// The writer's settings, chosen by measurement on sprites of 60 x 50 to 640 x 480: no row filter
// and zlib's fastest level. Their pixels repeat exactly (runs, transparent key colour) rather than
// change smoothly, so filtering them only blurs the repeats: unfiltered pictures come out smaller
// as well as about three times quicker to compress than with libpng's adaptive filters at its
// default level. Every reader takes them: filter type 0 and any zlib level are plain PNG.
void SetWriterSettings(png_structp png) {
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, 1);
}

// Runs the encoding under libpng's error jump.
bool EncodeUnderJump(png_structp png, png_infop info, PngJob* job, const RgbPicture& picture) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, job, WriteToJob, FlushJob);
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
               static_cast<png_uint_32>(picture.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  SetWriterSettings(png);
  png_write_info(png, info);
  png_write_image(png, job->rows.data());
  png_write_end(png, nullptr);
  return true;
}

// Runs the row-by-row encoding under libpng's error jump. Rows are filled between libpng's
// calls, so no jump passes through the caller's code.
bool EncodeRowsUnderJump(png_structp png, png_infop info, PngJob* job, int width, int height) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, job, WriteToSink, FlushJob);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  SetWriterSettings(png);
  png_write_info(png, info);
  for (int line = 0; line < height; ++line) {
    (*job->fillRow)(line, job->row.data());
    png_write_row(png, job->row.data());
  }
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

PngDecodeResult DecodePng(const PngReadFn& read, int maxWidth, int maxHeight, RgbPicture* picture) {
  PngDecodeResult result;
  PngJob job;
  job.read = &read;
  job.piece.resize(kPieceBytes);
  job.maxWidth = maxWidth;
  job.maxHeight = maxHeight;
  job.result = &result;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    result.problem = "out of memory";
    return result;
  }
  result.ok = DecodeUnderJump(png, info, &job);
  png_destroy_read_struct(&png, &info, nullptr);
  if (result.ok)
    SplitAlpha(job, result.width, result.height, picture);
  else if (std::strcmp(job.message, kNotPng) == 0)
    result.problem = job.message;
  else if (!result.tooLarge)
    result.problem = std::string("its PNG data cannot be decoded (") + job.message + ")";
  return result;
}

PngDecodeResult DecodePng(const std::vector<uint8_t>& bytes, int maxWidth, int maxHeight,
                          RgbPicture* picture) {
  size_t position = 0;
  const PngReadFn fromMemory = [&bytes, &position](uint8_t* out, size_t count) {
    const size_t given = std::min(count, bytes.size() - position);
    if (given > 0) std::memcpy(out, bytes.data() + position, given);
    position += given;
    return given;
  };
  return DecodePng(fromMemory, maxWidth, maxHeight, picture);
}

Status EncodePng(const RgbPicture& picture, std::vector<uint8_t>* bytes, const std::string& name) {
  if (picture.width <= 0 || picture.height <= 0)
    return PngEncodeFailure(name, "the picture has no pixels");
  PngJob job;
  job.output = bytes;
  job.rows.resize(static_cast<size_t>(picture.height));
  for (int line = 0; line < picture.height; ++line)
    job.rows[line] = const_cast<png_bytep>(&picture.rgb[picture.At(0, line)]);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return PngEncodeFailure(name, "out of memory");
  }
  const bool ok = EncodeUnderJump(png, info, &job, picture);
  png_destroy_write_struct(&png, &info);
  return ok ? Status::Ok() : PngEncodeFailure(name, job.message);
}

Status EncodePngRows(int width, int height, const std::function<void(int, uint8_t*)>& fillRow,
                     ByteSink& out, const std::string& name) {
  if (width <= 0 || height <= 0) return PngEncodeFailure(name, "the picture has no pixels");
  PngJob job;
  job.sink = &out;
  job.fillRow = &fillRow;
  job.row.resize(static_cast<size_t>(width) * 3);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return PngEncodeFailure(name, "out of memory");
  }
  const bool ok = EncodeRowsUnderJump(png, info, &job, width, height);
  png_destroy_write_struct(&png, &info);
  if (ok) return Status::Ok();
  return job.sinkFailed ? out.Failure() : PngEncodeFailure(name, job.message);
}

namespace {

// Runs the palette encoding under libpng's error jump.
bool EncodeIndexedUnderJump(png_structp png, png_infop info, PngJob* job,
                            const IndexedPngPicture& picture, png_colorp colours, png_bytep alpha,
                            int alphas) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, job, WriteToJob, FlushJob);
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
               static_cast<png_uint_32>(picture.height), 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, colours, 256);
  if (alphas > 0) png_set_tRNS(png, info, alpha, alphas, nullptr);
  SetWriterSettings(png);
  png_write_info(png, info);
  png_write_image(png, job->rows.data());
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

PngDecodeResult DecodeIndexedPng(const std::vector<uint8_t>& bytes, int maxWidth, int maxHeight,
                                 IndexedPngPicture* picture, bool* isPalette) {
  PngDecodeResult result;
  size_t position = 0;
  const PngReadFn read = [&bytes, &position](uint8_t* out, size_t count) {
    const size_t given = std::min(count, bytes.size() - position);
    if (given > 0) std::memcpy(out, bytes.data() + position, given);
    position += given;
    return given;
  };
  IndexedPngPicture decoded;
  PngJob job;
  job.read = &read;
  job.piece.resize(kPieceBytes);
  job.maxWidth = maxWidth;
  job.maxHeight = maxHeight;
  job.result = &result;
  job.indexed = &decoded;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    result.problem = "out of memory";
    return result;
  }
  result.ok = DecodeUnderJump(png, info, &job);
  png_destroy_read_struct(&png, &info, nullptr);
  *isPalette = job.isPalette;
  if (result.ok) {
    decoded.width = result.width;
    decoded.height = result.height;
    decoded.indices = std::move(job.pixels);
    *picture = std::move(decoded);
  } else if (std::strcmp(job.message, kNotPng) == 0) {
    result.problem = job.message;
  } else if (job.isPalette && !result.tooLarge) {
    result.problem = std::string("its PNG data cannot be decoded (") + job.message + ")";
  }
  return result;
}

Status EncodeIndexedPng(const IndexedPngPicture& picture, std::vector<uint8_t>* bytes,
                        const std::string& name) {
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.indices.size() !=
          static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height))
    return PngEncodeFailure(name, "the picture has no pixels");
  PngJob job;
  job.output = bytes;
  job.rows.resize(static_cast<size_t>(picture.height));
  for (int line = 0; line < picture.height; ++line)
    job.rows[static_cast<size_t>(line)] = const_cast<png_bytep>(
        &picture.indices[static_cast<size_t>(line) * static_cast<size_t>(picture.width)]);
  std::array<png_color, 256> colours{};
  std::array<png_byte, 256> alpha{};
  int alphas = 0;
  for (size_t i = 0; i < 256; ++i) {
    colours[i] = png_color{picture.table[i].r, picture.table[i].g, picture.table[i].b};
    alpha[i] = picture.clear[i] ? 0 : 255;
    if (picture.clear[i]) alphas = static_cast<int>(i) + 1;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return PngEncodeFailure(name, "out of memory");
  }
  const bool ok =
      EncodeIndexedUnderJump(png, info, &job, picture, colours.data(), alpha.data(), alphas);
  png_destroy_write_struct(&png, &info);
  return ok ? Status::Ok() : PngEncodeFailure(name, job.message);
}

}  // namespace kestrup::picture

#else  // built without libpng: every PNG request is refused by the caller

namespace kestrup::picture {

bool PngSupported() { return false; }

PngDecodeResult DecodePng(const PngReadFn&, int, int, RgbPicture*) {
  PngDecodeResult result;
  result.problem = "this kestrup-cli was built without PNG support";
  return result;
}

PngDecodeResult DecodePng(const std::vector<uint8_t>&, int, int, RgbPicture*) {
  PngDecodeResult result;
  result.problem = "this kestrup-cli was built without PNG support";
  return result;
}

Status EncodePng(const RgbPicture&, std::vector<uint8_t>*, const std::string& name) {
  return PngEncodeFailure(name, "this kestrup-cli was built without PNG support");
}

Status EncodePngRows(int, int, const std::function<void(int, uint8_t*)>&, ByteSink&,
                     const std::string& name) {
  return PngEncodeFailure(name, "this kestrup-cli was built without PNG support");
}

PngDecodeResult DecodeIndexedPng(const std::vector<uint8_t>&, int, int, IndexedPngPicture*,
                                 bool* isPalette) {
  *isPalette = false;
  PngDecodeResult result;
  result.problem = "this kestrup-cli was built without PNG support";
  return result;
}

Status EncodeIndexedPng(const IndexedPngPicture&, std::vector<uint8_t>*, const std::string& name) {
  return PngEncodeFailure(name, "this kestrup-cli was built without PNG support");
}

}  // namespace kestrup::picture

#endif
