// PNG files made to cost time or memory: image data that inflates far past its picture, a huge
// text chunk; and the chunk stream the reader now walks itself (interlaced pictures of every small
// size, chunks that cannot make a picture).
#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "picture/png_file.h"
#include "support/cli_runner.h"
#include "support/fixtures.h"

namespace kestrup::cli {

using namespace picture;
namespace {

using testing::Bytes;

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

void PutBig32(Bytes& b, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(v >> shift));
}

// Appends one chunk: length, type, data, CRC over type and data.
void AppendChunk(Bytes& file, const char* type, const Bytes& data) {
  PutBig32(file, static_cast<uint32_t>(data.size()));
  const size_t typeAt = file.size();
  file.insert(file.end(), type, type + 4);
  file.insert(file.end(), data.begin(), data.end());
  const auto crc = crc32(0, file.data() + typeAt, static_cast<uInt>(4 + data.size()));
  PutBig32(file, static_cast<uint32_t>(crc));
}

// The signature and an IHDR of an 8-bit RGB picture, not interlaced.
Bytes Head(uint32_t width, uint32_t height) {
  Bytes file(std::begin(kSignature), std::end(kSignature));
  Bytes ihdr;
  PutBig32(ihdr, width);
  PutBig32(ihdr, height);
  ihdr.insert(ihdr.end(), {8, PNG_COLOR_TYPE_RGB, 0, 0, 0});
  AppendChunk(file, "IHDR", ihdr);
  return file;
}

// The raw rows of a width x height picture of one colour, each with filter byte 0.
Bytes SolidRows(int width, int height, const std::array<uint8_t, 3>& rgb) {
  Bytes raw;
  for (int line = 0; line < height; ++line) {
    raw.push_back(0);
    for (int col = 0; col < width; ++col) raw.insert(raw.end(), rgb.begin(), rgb.end());
  }
  return raw;
}

// Deflates `in` into `z`'s stream with the given flush and returns what came out.
Bytes Deflate(z_stream& z, const Bytes& in, int flush) {
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  Bytes out;
  uint8_t buffer[1 << 16];
  do {
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    deflate(&z, flush);
    out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
  } while (z.avail_out == 0);
  return out;
}

// A valid zlib stream of `raw` followed by `extraMiB` MiB of zeros. One compressed MiB, flushed
// so that it stands on its own, is repeated: a stream that inflates to a GiB takes milliseconds.
Bytes InflatingStream(const Bytes& raw, int extraMiB) {
  z_stream z{};
  deflateInit(&z, Z_BEST_COMPRESSION);
  Bytes stream = Deflate(z, raw, Z_FULL_FLUSH);
  const Bytes zeros(1 << 20, 0);
  const Bytes mib = Deflate(z, zeros, Z_FULL_FLUSH);
  for (int i = 0; i < extraMiB; ++i) stream.insert(stream.end(), mib.begin(), mib.end());
  const Bytes tail = Deflate(z, {}, Z_FINISH);
  deflateEnd(&z);
  stream.insert(stream.end(), tail.begin(), tail.end());
  // The trailer is the Adler-32 of everything the stream inflates to.
  uLong adler = adler32(1, raw.data(), static_cast<uInt>(raw.size()));
  const uLong zerosAdler = adler32(1, zeros.data(), static_cast<uInt>(zeros.size()));
  for (int i = 0; i < extraMiB; ++i) adler = adler32_combine(adler, zerosAdler, 1 << 20);
  stream.resize(stream.size() - 4);
  PutBig32(stream, static_cast<uint32_t>(adler));
  return stream;
}

// A reader over bytes in memory that counts what it gave.
struct CountingReader {
  explicit CountingReader(const Bytes& b) : bytes(b) {}
  PngReadFn Fn() {
    return [this](uint8_t* out, size_t count) {
      const size_t given = std::min(count, bytes.size() - position);
      if (given > 0) std::memcpy(out, bytes.data() + position, given);
      position += given;
      return given;
    };
  }
  const Bytes& bytes;
  size_t position = 0;
};

TEST(PngLimits, ImageDataPastTheLastRowIsNeverInflated) {
  // 640 x 480 whose image data goes on to inflate to a GiB of zeros after the last row.
  Bytes file = Head(640, 480);
  AppendChunk(file, "IDAT", InflatingStream(SolidRows(640, 480, {10, 20, 30}), 1024));
  AppendChunk(file, "IEND", {});
  ASSERT_GT(file.size(), 1000000u);

  CountingReader reader(file);
  RgbPicture picture;
  const PngDecodeResult r = DecodePng(reader.Fn(), 640, 480, &picture);
  ASSERT_TRUE(r.ok) << r.problem;
  EXPECT_EQ(picture.width, 640);
  EXPECT_EQ(picture.height, 480);
  const size_t last = picture.At(639, 479);
  EXPECT_EQ((Bytes{picture.rgb[last], picture.rgb[last + 1], picture.rgb[last + 2]}),
            (Bytes{10, 20, 30}));
  EXPECT_LT(reader.position, 256u * 1024) << "reading stops once the rows are complete";

  // The same through the CLI: the file is read and converted.
  testing::TempDir dir;
  const testing::CliResult cli =
      testing::RunCli({"convert", dir.Write("bomb.png", file), "--record", dir.Path("bomb.sdf")});
  EXPECT_EQ(cli.exitCode, 0) << cli.err;
}

// Writes bytes to an open file.
void WriteAll(std::FILE* f, const Bytes& b) {
  ASSERT_EQ(std::fwrite(b.data(), 1, b.size(), f), b.size());
}

TEST(PngLimits, AHugeTextChunkIsSkippedUnread) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine: the peak says nothing here";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine: the peak says nothing here";
#endif
#endif
  // 10 x 10 with a 60 MB text chunk in front of the image data. The file is written a MiB at a
  // time, so that this process stays small: the child's peak counts what it was started from.
  testing::TempDir dir;
  const std::string path = dir.Path("text.png");
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  WriteAll(f, Head(10, 10));
  constexpr uint32_t kTextBytes = 60u << 20;
  Bytes piece;
  PutBig32(piece, kTextBytes);
  piece.insert(piece.end(), {'t', 'E', 'X', 't', 'C', 'o', 'm', 'm', 'e', 'n', 't', 0});
  uLong crc = crc32(0, piece.data() + 4, static_cast<uInt>(piece.size() - 4));
  WriteAll(f, piece);
  const Bytes xs(1 << 20, 'x');
  for (uint32_t left = kTextBytes - 8; left > 0;) {
    const uint32_t n = std::min<uint32_t>(left, static_cast<uint32_t>(xs.size()));
    crc = crc32(crc, xs.data(), n);
    ASSERT_EQ(std::fwrite(xs.data(), 1, n, f), n);
    left -= n;
  }
  piece.clear();
  PutBig32(piece, static_cast<uint32_t>(crc));
  z_stream z{};
  deflateInit(&z, Z_DEFAULT_COMPRESSION);
  AppendChunk(piece, "IDAT", Deflate(z, SolidRows(10, 10, {1, 2, 3}), Z_FINISH));
  deflateEnd(&z);
  AppendChunk(piece, "IEND", {});
  WriteAll(f, piece);
  ASSERT_EQ(std::fclose(f), 0);

  rusage before{};
  getrusage(RUSAGE_CHILDREN, &before);
  if (before.ru_maxrss >= 64 * 1024) GTEST_SKIP() << "an earlier child process was larger";
  const testing::CliResult cli =
      testing::RunCli({"convert", path, "--record", dir.Path("text.sdf")});
  EXPECT_EQ(cli.exitCode, 0) << cli.err;
  rusage after{};
  getrusage(RUSAGE_CHILDREN, &after);
  EXPECT_LT(after.ru_maxrss, 64 * 1024) << "peak in KiB of kestrup-cli reading the file";
}

// Writes an interlaced 8-bit RGB PNG with libpng's own writer.
void CollectBytes(png_structp png, png_bytep data, size_t count) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + count);
}
Bytes InterlacedPng(int width, int height, const Bytes& rgb) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, CollectBytes, nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_bytep> rows;
  for (int line = 0; line < height; ++line)
    rows.push_back(const_cast<png_bytep>(rgb.data() + static_cast<size_t>(line) * width * 3));
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

TEST(PngLimits, InterlacedPicturesOfEverySmallSizeReadWhole) {
  // Small sizes leave some of the seven passes empty; the last row of the last pass still ends
  // the reading only once every pixel is in.
  std::mt19937 rng(5);
  for (auto [w, h] :
       {std::pair{1, 1}, {1, 2}, {2, 1}, {1, 9}, {9, 1}, {3, 5}, {8, 8}, {640, 480}}) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    Bytes rgb(static_cast<size_t>(w) * h * 3);
    for (uint8_t& b : rgb) b = static_cast<uint8_t>(rng());
    RgbPicture picture;
    const PngDecodeResult r = DecodePng(InterlacedPng(w, h, rgb), 640, 480, &picture);
    ASSERT_TRUE(r.ok) << r.problem;
    EXPECT_EQ(picture.rgb, rgb);
  }
}

TEST(PngLimits, ChunksThatCannotMakeAPictureAreRefused) {
  const auto withChunk = [](const char* type, const Bytes& data) {
    Bytes file = Head(2, 1);
    AppendChunk(file, type, data);
    z_stream z{};
    deflateInit(&z, Z_DEFAULT_COMPRESSION);
    AppendChunk(file, "IDAT", Deflate(z, SolidRows(2, 1, {1, 2, 3}), Z_FINISH));
    deflateEnd(&z);
    AppendChunk(file, "IEND", {});
    return file;
  };
  Bytes endsEarly = Head(2, 1);
  AppendChunk(endsEarly, "IEND", {});
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"unknown critical chunk", withChunk("QRST", {1, 2})},
      {"palette far too long", withChunk("PLTE", Bytes(3000, 1))},
      {"no image data", endsEarly}};
  for (const auto& [name, file] : cases) {
    SCOPED_TRACE(name);
    RgbPicture picture;
    const PngDecodeResult r = DecodePng(file, 640, 480, &picture);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.problem.rfind("its PNG data cannot be decoded (", 0), 0u) << r.problem;
  }
  RgbPicture picture;
  EXPECT_TRUE(DecodePng(withChunk("quRt", {1, 2}), 640, 480, &picture).ok)
      << "an unknown ancillary chunk is skipped";
}

}  // namespace
}  // namespace kestrup::cli
