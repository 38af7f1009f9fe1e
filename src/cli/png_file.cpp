// libpng reports errors by a long jump back to the setjmp of the call that started the work.
// Each job therefore keeps everything that must survive such a jump (buffers, the message, the
// read position) in a struct owned by the caller, and the functions that call setjmp hold no
// local object with a destructor, so that a jump never skips one.
#include "png_file.h"

#ifdef KESTRUP_HAVE_PNG
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace kestrup::cli {

bool PngSupported() { return true; }

namespace {

// What a decoding or encoding keeps across libpng's error jump.
struct PngJob {
  const std::vector<uint8_t>* input = nullptr;  // decoding: the whole file
  size_t position = 0;
  std::vector<uint8_t>* output = nullptr;  // encoding: the bytes written so far
  std::vector<uint8_t> pixels;             // decoding: 4 bytes a pixel (red, green, blue, alpha)
  std::vector<png_bytep> rows;
  ByteSink* sink = nullptr;                                     // encoding row by row: the file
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

// libpng's reader: the next bytes of the file in memory; running past its end is an error.
void ReadFromJob(png_structp png, png_bytep out, size_t count) {
  auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
  const std::vector<uint8_t>& in = *job->input;
  if (count > in.size() - job->position) png_error(png, "the file ends before its picture does");
  std::memcpy(out, in.data() + job->position, count);
  job->position += count;
}

// libpng's writer: appends to the output bytes.
void WriteToJob(png_structp png, png_bytep bytes, size_t count) {
  auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
  job->output->insert(job->output->end(), bytes, bytes + count);
}

// libpng's writer when encoding row by row: straight into the caller's file.
void WriteToSink(png_structp png, png_bytep bytes, size_t count) {
  auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
  if (!job->sink->Write(bytes, count)) png_error(png, "the file could not be written");
}

// Nothing to flush: the bytes stay in memory until the caller writes the file.
void FlushJob(png_structp) {}

// Every colour type becomes 8-bit red, green, blue, alpha: palettes and low grey depths are
// expanded, a transparency chunk becomes alpha, pixels without alpha get an opaque one.
void RequestRgba(png_structp png, png_infop info) {
  png_set_expand(png);
  png_set_strip_16(png);
  const png_byte type = png_get_color_type(png, info);
  if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
}

// Runs the decoding under libpng's error jump. Writes only through `job` and `result`.
bool DecodeUnderJump(png_structp png, png_infop info, PngJob* job, int maxWidth, int maxHeight,
                     PngDecodeResult* result) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, job, ReadFromJob);
  png_read_info(png, info);
  result->width = static_cast<int>(png_get_image_width(png, info));
  result->height = static_cast<int>(png_get_image_height(png, info));
  if (result->width > maxWidth || result->height > maxHeight) {
    result->tooLarge = true;
    return false;
  }
  RequestRgba(png, info);
  if (png_get_rowbytes(png, info) != static_cast<size_t>(result->width) * 4)
    png_error(png, "unexpected row size after conversion to RGBA");
  job->pixels.resize(static_cast<size_t>(result->width) * result->height * 4);
  job->rows.resize(static_cast<size_t>(result->height));
  for (int line = 0; line < result->height; ++line)
    job->rows[line] = job->pixels.data() + static_cast<size_t>(line) * result->width * 4;
  png_read_image(png, job->rows.data());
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

// Runs the encoding under libpng's error jump.
bool EncodeUnderJump(png_structp png, png_infop info, PngJob* job, const RgbPicture& picture) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, job, WriteToJob, FlushJob);
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
               static_cast<png_uint_32>(picture.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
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
  png_write_info(png, info);
  for (int line = 0; line < height; ++line) {
    (*job->fillRow)(line, job->row.data());
    png_write_row(png, job->row.data());
  }
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

PngDecodeResult DecodePng(const std::vector<uint8_t>& bytes, int maxWidth, int maxHeight,
                          RgbPicture* picture) {
  PngDecodeResult result;
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
    result.problem = "it is not a PNG file";
    return result;
  }
  PngJob job;
  job.input = &bytes;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    result.problem = "out of memory";
    return result;
  }
  result.ok = DecodeUnderJump(png, info, &job, maxWidth, maxHeight, &result);
  png_destroy_read_struct(&png, &info, nullptr);
  if (result.ok)
    SplitAlpha(job, result.width, result.height, picture);
  else if (!result.tooLarge)
    result.problem = std::string("its PNG data cannot be decoded (") + job.message + ")";
  return result;
}

bool EncodePng(const RgbPicture& picture, std::vector<uint8_t>* bytes, std::string* problem) {
  if (picture.width <= 0 || picture.height <= 0) {
    *problem = "the picture has no pixels";
    return false;
  }
  PngJob job;
  job.output = bytes;
  job.rows.resize(static_cast<size_t>(picture.height));
  for (int line = 0; line < picture.height; ++line)
    job.rows[line] = const_cast<png_bytep>(&picture.rgb[picture.At(0, line)]);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    *problem = "out of memory";
    return false;
  }
  const bool ok = EncodeUnderJump(png, info, &job, picture);
  png_destroy_write_struct(&png, &info);
  if (!ok) *problem = job.message;
  return ok;
}

bool EncodePngRows(int width, int height, const std::function<void(int, uint8_t*)>& fillRow,
                   ByteSink& out, std::string* problem) {
  if (width <= 0 || height <= 0) {
    *problem = "the picture has no pixels";
    return false;
  }
  PngJob job;
  job.sink = &out;
  job.fillRow = &fillRow;
  job.row.resize(static_cast<size_t>(width) * 3);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    *problem = "out of memory";
    return false;
  }
  const bool ok = EncodeRowsUnderJump(png, info, &job, width, height);
  png_destroy_write_struct(&png, &info);
  if (!ok) *problem = job.message;
  return ok;
}

}  // namespace kestrup::cli

#else  // built without libpng: every PNG request is refused by the caller

namespace kestrup::cli {

bool PngSupported() { return false; }

PngDecodeResult DecodePng(const std::vector<uint8_t>&, int, int, RgbPicture*) {
  PngDecodeResult result;
  result.problem = "this kestrup-cli was built without PNG support";
  return result;
}

bool EncodePng(const RgbPicture&, std::vector<uint8_t>*, std::string* problem) {
  *problem = "this kestrup-cli was built without PNG support";
  return false;
}

bool EncodePngRows(int, int, const std::function<void(int, uint8_t*)>&, ByteSink&,
                   std::string* problem) {
  *problem = "this kestrup-cli was built without PNG support";
  return false;
}

}  // namespace kestrup::cli

#endif
