// PNG pictures on Windows, where the build has no libpng: the system's Windows Imaging Component
// decodes and encodes them, behind the same functions as the libpng backend (png_file.cpp), with
// the same results: palette pictures keep their indices, palette and transparency both ways.
#include <objbase.h>
#include <wincodec.h>
#include <windows.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "png_file.h"

namespace kestrup::picture {
namespace {

// Owns one reference to a COM object.
template <typename T>
class Com {
 public:
  Com() = default;
  ~Com() {
    if (p_ != nullptr) p_->Release();
  }
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  T* operator->() const { return p_; }
  T* get() const { return p_; }
  T** out() { return &p_; }

 private:
  T* p_ = nullptr;
};

// COM is ready on this thread while the object lives.
class ComScope {
 public:
  ComScope() : result_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ~ComScope() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  HRESULT result_;
};

// "the Windows Imaging Component could not read it, error 0x88982f50"
std::string Problem(const char* step, HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(hr));
  return std::string("the Windows Imaging Component could not ") + step + ", error " + code;
}

// The problem of a file that does not start with the PNG signature, in the libpng backend's words.
constexpr const char* kNotPng = "it is not a PNG file";

// The problem of a PNG file that the system cannot decode.
std::string CannotDecode(const std::string& why) {
  return "its PNG data cannot be decoded (" + why + ")";
}

// The PNG colour type of palette pictures.
constexpr uint8_t kPaletteColourType = 3;

// The bytes taken from the file at a time.
constexpr size_t kPieceBytes = 16 * 1024;

// The image data deflated anew goes out in chunks of at most this size.
constexpr size_t kImageChunkBytes = 1024 * 1024;

// The chunks besides the image data that the system is given are small: a 13-byte header, a
// palette of at most 256 entries, a transparency chunk of at most 256 bytes.
constexpr uint32_t kMostSmallChunkBytes = 1024;

// PNG chunk lengths are below 2^31.
constexpr uint32_t kMostChunkBytes = 0x7FFFFFFF;

// Chunk types as their four ASCII bytes, big-endian.
constexpr uint32_t ChunkType(const char (&name)[5]) {
  return static_cast<uint32_t>(name[0]) << 24 | static_cast<uint32_t>(name[1]) << 16 |
         static_cast<uint32_t>(name[2]) << 8 | static_cast<uint32_t>(name[3]);
}
constexpr uint32_t kIhdr = ChunkType("IHDR");
constexpr uint32_t kPlte = ChunkType("PLTE");
constexpr uint32_t kTrns = ChunkType("tRNS");
constexpr uint32_t kIdat = ChunkType("IDAT");
constexpr uint32_t kIend = ChunkType("IEND");

// A chunk whose type starts with a capital letter is critical: a reader that does not know it
// cannot show the picture.
bool IsCritical(uint32_t type) { return (type >> 24 & 0x20) == 0; }

uint32_t BigEndian32(const uint8_t* b) {
  return static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 |
         static_cast<uint32_t>(b[2]) << 8 | static_cast<uint32_t>(b[3]);
}

void PutBigEndian32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// Appends a chunk of the given type around `data`, with its CRC.
void PutChunk(std::vector<uint8_t>& out, uint32_t type, const uint8_t* data, size_t length) {
  PutBigEndian32(out, static_cast<uint32_t>(length));
  const size_t typeAt = out.size();
  PutBigEndian32(out, type);
  out.insert(out.end(), data, data + length);
  PutBigEndian32(out, static_cast<uint32_t>(crc32(0, &out[typeAt], static_cast<uInt>(length + 4))));
}

// The bits a pixel of this PNG colour type and bit depth takes, or 0 where the format has no such
// combination.
int BitsPerPixel(uint8_t colourType, uint8_t depth) {
  const bool low = depth == 1 || depth == 2 || depth == 4;
  const bool whole = depth == 8 || depth == 16;
  switch (colourType) {
    case 0:
      return low || whole ? depth : 0;  // grey
    case 2:
      return whole ? 3 * depth : 0;  // red, green, blue
    case kPaletteColourType:
      return low || depth == 8 ? depth : 0;
    case 4:
      return whole ? 2 * depth : 0;  // grey and alpha
    case 6:
      return whole ? 4 * depth : 0;  // red, green, blue and alpha
    default:
      return 0;
  }
}

// What the image data of a width x height picture inflates to: each row of each pass (one, or the
// seven of Adam7 interlacing) behind its filter byte.
uint64_t RawImageBytes(int width, int height, int bits, bool interlaced) {
  const auto rows = [bits](uint64_t columns, uint64_t lines) -> uint64_t {
    return columns == 0 || lines == 0
               ? 0
               : lines * (1 + (columns * static_cast<uint64_t>(bits) + 7) / 8);
  };
  if (!interlaced) return rows(static_cast<uint64_t>(width), static_cast<uint64_t>(height));
  // Adam7: first column, first line, column step, line step of each pass.
  static constexpr int kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                        {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  const auto count = [](int size, int first, int step) -> uint64_t {
    return size > first ? static_cast<uint64_t>((size - first + step - 1) / step) : 0;
  };
  uint64_t total = 0;
  for (const auto& p : kPasses) total += rows(count(width, p[0], p[2]), count(height, p[1], p[3]));
  return total;
}

// Reads exactly `count` bytes of the file into `out`; false when the file ends first.
bool ReadExactly(const PngReadFn& read, uint8_t* out, size_t count) {
  return read(out, count) == count;
}

// Reads past `count` bytes of the file; false when the file ends first.
bool Skip(const PngReadFn& read, uint64_t count) {
  std::vector<uint8_t> piece(kPieceBytes);
  while (count > 0) {
    const size_t size = static_cast<size_t>(std::min<uint64_t>(count, piece.size()));
    if (!ReadExactly(read, piece.data(), size)) return false;
    count -= size;
  }
  return true;
}

// Ends a zlib stream however its work ends.
struct ZStream {
  z_stream z{};
  bool inflating = false;
  bool deflating = false;
  ZStream() = default;
  ~ZStream() {
    if (inflating) inflateEnd(&z);
    if (deflating) deflateEnd(&z);
  }
  ZStream(const ZStream&) = delete;
  ZStream& operator=(const ZStream&) = delete;
};

// Appends the inflated image data `raw`, deflated anew, as image data chunks.
bool PutImageData(std::vector<uint8_t>& out, const std::vector<uint8_t>& raw) {
  ZStream zs;
  if (deflateInit(&zs.z, Z_BEST_SPEED) != Z_OK) return false;
  zs.deflating = true;
  std::vector<uint8_t> chunk(kImageChunkBytes);
  size_t given = 0;
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    const size_t size = std::min(raw.size() - given, kImageChunkBytes);
    zs.z.next_in = const_cast<Bytef*>(raw.data() + given);
    zs.z.avail_in = static_cast<uInt>(size);
    given += size;
    const int flush = given == raw.size() ? Z_FINISH : Z_NO_FLUSH;
    do {
      zs.z.next_out = chunk.data();
      zs.z.avail_out = static_cast<uInt>(chunk.size());
      status = deflate(&zs.z, flush);
      if (status == Z_STREAM_ERROR) return false;
      const size_t made = chunk.size() - zs.z.avail_out;
      if (made > 0) PutChunk(out, kIdat, chunk.data(), made);
    } while (zs.z.avail_out == 0);
  }
  return true;
}

// The part of a PNG file that makes its picture, as a PNG of its own for the system's decoder.
struct PictureData {
  bool ok = false;
  bool headerRead = false;  // the header chunk was read: the size and colour type are known
  bool tooLarge = false;    // wider or higher than the limits
  bool notPalette = false;  // no palette picture, where only one was wanted
  std::string problem;      // when not ok (and neither too large nor no palette picture)
  int width = 0;
  int height = 0;
  uint8_t colourType = 0;
  std::vector<uint8_t> png;
};

// Reads a PNG file from `read` as the libpng backend does: the header is checked against the
// limits before any pixel is read; only the header, palette and transparency chunks and the image
// data are used (other chunks are skipped unread, an unknown critical chunk is refused); and
// reading stops once the image data holds the picture's last row, so that data which inflates far
// beyond the picture is never inflated. The result holds those chunks alone, the image data
// deflated anew. With `paletteOnly`, reading stops at the header of any other kind of picture.
PictureData GatherPicture(const PngReadFn& read, int maxWidth, int maxHeight, bool paletteOnly) {
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  PictureData data;
  const auto fail = [&data](const std::string& why) {
    data.problem = CannotDecode(why);
    return std::move(data);
  };
  uint8_t head[8];
  if (!ReadExactly(read, head, 8) || !std::equal(kSignature, kSignature + 8, head)) {
    data.problem = kNotPng;
    return data;
  }
  data.png.assign(kSignature, kSignature + 8);
  constexpr const char* kEndsEarly = "the file ends before its picture does";
  uint64_t rawBytes = 0;  // what the image data inflates to, once the header is read
  std::vector<uint8_t> raw;
  std::vector<uint8_t> piece(kPieceBytes);
  std::vector<uint8_t> inflated(kPieceBytes);
  ZStream zs;
  bool seenImageData = false;
  for (;;) {
    if (!ReadExactly(read, head, 8)) return fail(kEndsEarly);
    const uint32_t length = BigEndian32(head);
    const uint32_t type = BigEndian32(head + 4);
    const std::string name(head + 4, head + 8);
    if (length > kMostChunkBytes) return fail("a chunk is longer than PNG allows");
    if (!data.headerRead && type != kIhdr) return fail("it does not start with a header chunk");
    if (type == kIend) return fail("the picture ends before its last row");
    if (type != kIhdr && type != kPlte && type != kTrns && type != kIdat) {
      if (IsCritical(type)) return fail("it holds a critical chunk of an unknown type");
      if (!Skip(read, uint64_t{length} + 4)) return fail(kEndsEarly);  // the data and its CRC
      continue;
    }
    if (type != kIdat) {
      if (length > kMostSmallChunkBytes)
        return fail("a header, palette or transparency chunk is too long");
      std::vector<uint8_t> chunk(head, head + 8);
      chunk.resize(size_t{12} + length);
      if (!ReadExactly(read, &chunk[8], size_t{length} + 4)) return fail(kEndsEarly);
      if (crc32(0, &chunk[4], length + 4) != BigEndian32(&chunk[8 + length]))
        return fail(name + ": CRC error");
      if (type == kIhdr) {
        if (data.headerRead) return fail("it holds a second header chunk");
        if (length != 13) return fail("its header chunk is not 13 bytes long");
        const uint32_t width = BigEndian32(&chunk[8]);
        const uint32_t height = BigEndian32(&chunk[12]);
        const int bits = BitsPerPixel(chunk[17], chunk[16]);
        // Sizes are at least 1 and below 2^31; compression and filter method 0, interlacing
        // none or Adam7.
        if (width == 0 || height == 0 || width > kMostChunkBytes || height > kMostChunkBytes ||
            bits == 0 || chunk[18] != 0 || chunk[19] != 0 || chunk[20] > 1)
          return fail("its header chunk is not valid");
        data.headerRead = true;
        data.width = static_cast<int>(width);
        data.height = static_cast<int>(height);
        data.colourType = chunk[17];
        if (paletteOnly && data.colourType != kPaletteColourType) {
          data.notPalette = true;
          return data;
        }
        if (data.width > maxWidth || data.height > maxHeight) {
          data.tooLarge = true;
          return data;
        }
        rawBytes = RawImageBytes(data.width, data.height, bits, chunk[20] == 1);
      } else if (seenImageData) {
        return fail(name + ": out of place, after the image data");
      }
      data.png.insert(data.png.end(), chunk.begin(), chunk.end());
      continue;
    }
    // Image data: inflated a piece at a time until it holds the picture's last row.
    seenImageData = true;
    if (!zs.inflating) {
      if (inflateInit(&zs.z) != Z_OK) return fail("out of memory");
      zs.inflating = true;
    }
    // The data and its CRC are read in pieces, as the libpng backend reads them: a file cut in
    // the CRC of the chunk that completes the picture is refused there too.
    uLong crc = crc32(0, head + 4, 4);
    uint8_t stored[4];
    size_t storedCount = 0;
    uint32_t dataLeft = length;
    for (uint64_t left = uint64_t{length} + 4; left > 0;) {
      const size_t size = static_cast<size_t>(std::min<uint64_t>(left, kPieceBytes));
      if (!ReadExactly(read, piece.data(), size)) return fail(kEndsEarly);
      left -= size;
      const uInt dataSize = static_cast<uInt>(std::min<size_t>(size, dataLeft));
      dataLeft -= dataSize;
      for (size_t i = dataSize; i < size; ++i) stored[storedCount++] = piece[i];
      crc = crc32(crc, piece.data(), dataSize);
      zs.z.next_in = piece.data();
      zs.z.avail_in = dataSize;
      while (zs.z.avail_in > 0 && raw.size() < rawBytes) {
        const uInt room =
            static_cast<uInt>(std::min<uint64_t>(inflated.size(), rawBytes - raw.size()));
        zs.z.next_out = inflated.data();
        zs.z.avail_out = room;
        const int status = inflate(&zs.z, Z_NO_FLUSH);
        raw.insert(raw.end(), inflated.begin(), inflated.begin() + (room - zs.z.avail_out));
        if (status == Z_STREAM_END && raw.size() < rawBytes)
          return fail("the image data ends before the picture's last row");
        if (status != Z_OK && status != Z_STREAM_END)
          return fail(zs.z.msg != nullptr ? zs.z.msg : "its image data is damaged");
      }
      if (raw.size() == rawBytes) {
        if (!PutImageData(data.png, raw)) return fail("out of memory");
        PutChunk(data.png, kIend, nullptr, 0);
        data.ok = true;
        return data;
      }
    }
    if (crc != BigEndian32(stored)) return fail("IDAT: CRC error");
  }
}

// A reader over bytes held in memory.
PngReadFn MemoryReader(const std::vector<uint8_t>& bytes, size_t& position) {
  return [&bytes, &position](uint8_t* out, size_t count) {
    const size_t given = std::min(count, bytes.size() - position);
    if (given > 0) std::memcpy(out, bytes.data() + position, given);
    position += given;
    return given;
  };
}

// The first frame of a PNG file held in memory, decoded by the system; `stream` reads from the
// bytes, which must outlive the frame. A failed HRESULT when the system cannot read the file.
HRESULT OpenFrame(IWICImagingFactory* factory, const std::vector<uint8_t>& bytes,
                  Com<IWICStream>& stream, Com<IWICBitmapDecoder>& decoder,
                  Com<IWICBitmapFrameDecode>& frame) {
  HRESULT hr = factory->CreateStream(stream.out());
  // WIC reads from the bytes in place; it never writes to them.
  if (SUCCEEDED(hr))
    hr = stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()),
                                      static_cast<DWORD>(bytes.size()));
  if (SUCCEEDED(hr)) hr = factory->CreateDecoder(GUID_ContainerFormatPng, nullptr, decoder.out());
  if (SUCCEEDED(hr)) hr = decoder->Initialize(stream.get(), WICDecodeMetadataCacheOnDemand);
  if (SUCCEEDED(hr)) hr = decoder->GetFrame(0, frame.out());
  return hr;
}

// A PNG encoder writing into `stream`, with one frame of width x height pixels in `format`
// (exactly that format, or a failed HRESULT).
HRESULT StartFrame(IWICImagingFactory* factory, int width, int height,
                   const WICPixelFormatGUID& format, Com<IStream>& stream,
                   Com<IWICBitmapEncoder>& encoder, Com<IWICBitmapFrameEncode>& frame) {
  HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, stream.out());
  if (SUCCEEDED(hr)) hr = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.out());
  if (SUCCEEDED(hr)) hr = encoder->Initialize(stream.get(), WICBitmapEncoderNoCache);
  Com<IPropertyBag2> options;
  if (SUCCEEDED(hr)) hr = encoder->CreateNewFrame(frame.out(), options.out());
  if (SUCCEEDED(hr)) hr = frame->Initialize(options.get());
  if (SUCCEEDED(hr)) hr = frame->SetSize(static_cast<UINT>(width), static_cast<UINT>(height));
  WICPixelFormatGUID given = format;
  if (SUCCEEDED(hr)) hr = frame->SetPixelFormat(&given);
  if (SUCCEEDED(hr) && !IsEqualGUID(given, format)) hr = WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
  return hr;
}

// The bits a pixel of an indexed pixel format, or 0 for any other format.
UINT IndexBits(const WICPixelFormatGUID& format) {
  if (IsEqualGUID(format, GUID_WICPixelFormat8bppIndexed)) return 8;
  if (IsEqualGUID(format, GUID_WICPixelFormat4bppIndexed)) return 4;
  if (IsEqualGUID(format, GUID_WICPixelFormat2bppIndexed)) return 2;
  if (IsEqualGUID(format, GUID_WICPixelFormat1bppIndexed)) return 1;
  return 0;
}

// The imaging factory, or false with the reason.
bool MakeFactory(Com<IWICImagingFactory>& factory, std::string* problem) {
  const HRESULT hr =
      CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                       IID_IWICImagingFactory, reinterpret_cast<void**>(factory.out()));
  if (FAILED(hr)) *problem = Problem("start", hr);
  return SUCCEEDED(hr);
}

// The first frame of a PNG file held in memory, opened by the system with COM ready for as long as
// the object lives; the bytes must outlive it.
class DecodedPng {
 public:
  // The gathered picture's size goes to `result`. Not ok: false with the reason in
  // `result.problem` when the gathering failed or the system cannot start, or the failed HRESULT
  // in `hr` when it cannot read the file or tell its size.
  bool Open(const PictureData& data, PngDecodeResult& result) {
    result.width = data.width;
    result.height = data.height;
    result.tooLarge = data.tooLarge;
    if (!data.ok) {
      result.problem = data.problem;
      return false;
    }
    if (!MakeFactory(factory, &result.problem)) return false;
    hr = OpenFrame(factory.get(), data.png, stream_, decoder_, frame);
    if (SUCCEEDED(hr)) hr = frame->GetSize(&width, &height);
    return true;
  }

  ComScope com;  // first made, last gone
  Com<IWICImagingFactory> factory;
  Com<IWICBitmapFrameDecode> frame;
  HRESULT hr = E_FAIL;
  UINT width = 0, height = 0;

 private:
  Com<IWICStream> stream_;
  Com<IWICBitmapDecoder> decoder_;
};

// The encoded bytes of a memory stream, appended to `out`. False with the reason in `problem`,
// or with `sinkFailed` set when the write to `out` failed (its own Failure says why).
bool CopyStream(IStream* stream, ByteSink& out, std::string* problem, bool* sinkFailed) {
  HGLOBAL memory = nullptr;
  HRESULT hr = GetHGlobalFromStream(stream, &memory);
  STATSTG stat{};
  if (SUCCEEDED(hr)) hr = stream->Stat(&stat, STATFLAG_NONAME);
  const auto* bytes = SUCCEEDED(hr) ? static_cast<const uint8_t*>(GlobalLock(memory)) : nullptr;
  if (SUCCEEDED(hr) && bytes == nullptr) hr = E_OUTOFMEMORY;
  if (FAILED(hr)) {
    *problem = Problem("hand over the encoded picture", hr);
    return false;
  }
  const bool written = out.Write(bytes, static_cast<size_t>(stat.cbSize.QuadPart));
  GlobalUnlock(memory);
  *sinkFailed = !written;
  return written;
}

}  // namespace

bool PngSupported() { return true; }

PngDecodeResult DecodePng(const PngReadFn& read, int maxWidth, int maxHeight, RgbPicture* picture) {
  PngDecodeResult result;
  const PictureData data = GatherPicture(read, maxWidth, maxHeight, false);
  DecodedPng png;
  if (!png.Open(data, result)) return result;
  HRESULT hr = png.hr;
  Com<IWICImagingFactory>& factory = png.factory;
  Com<IWICBitmapFrameDecode>& frame = png.frame;
  const UINT width = png.width, height = png.height;
  if (FAILED(hr)) {
    result.problem = CannotDecode(Problem("read it", hr));
    return result;
  }
  if (width != static_cast<UINT>(data.width) || height != static_cast<UINT>(data.height)) {
    result.problem = CannotDecode("the system reads another size from it");
    return result;
  }
  // Every PNG layout converts to 8-bit blue, green, red and straight alpha.
  Com<IWICFormatConverter> converter;
  hr = factory->CreateFormatConverter(converter.out());
  if (SUCCEEDED(hr))
    hr = converter->Initialize(frame.get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone,
                               nullptr, 0.0, WICBitmapPaletteTypeCustom);
  const UINT stride = width * 4;
  std::vector<BYTE> bgra(static_cast<size_t>(stride) * height);
  if (SUCCEEDED(hr))
    hr = converter->CopyPixels(nullptr, stride, static_cast<UINT>(bgra.size()), bgra.data());
  if (FAILED(hr)) {
    result.problem = CannotDecode(Problem("decode the pixels", hr));
    return result;
  }
  picture->width = result.width;
  picture->height = result.height;
  picture->rgb.assign(static_cast<size_t>(width) * height * 3, 0);
  picture->clear.clear();
  std::vector<uint8_t> clear(static_cast<size_t>(width) * height, 0);
  bool anyClear = false;
  for (size_t i = 0; i < clear.size(); ++i) {
    picture->rgb[i * 3] = bgra[i * 4 + 2];
    picture->rgb[i * 3 + 1] = bgra[i * 4 + 1];
    picture->rgb[i * 3 + 2] = bgra[i * 4];
    clear[i] = bgra[i * 4 + 3] == 0 ? 1 : 0;
    anyClear = anyClear || clear[i] != 0;
  }
  if (anyClear) picture->clear = std::move(clear);
  result.ok = true;
  return result;
}

PngDecodeResult DecodePng(const std::vector<uint8_t>& bytes, int maxWidth, int maxHeight,
                          RgbPicture* picture) {
  size_t position = 0;
  return DecodePng(MemoryReader(bytes, position), maxWidth, maxHeight, picture);
}

namespace {

// EncodePngRows with the encoder's words in `problem`; `sinkFailed` tells a failed write to `out`.
bool EncodeRows(int width, int height, const std::function<void(int, uint8_t*)>& fillRow,
                ByteSink& out, std::string* problem, bool* sinkFailed) {
  if (width <= 0 || height <= 0) {
    *problem = "the picture has no pixels";
    return false;
  }
  ComScope com;
  Com<IWICImagingFactory> factory;
  if (!MakeFactory(factory, problem)) return false;
  Com<IStream> stream;
  Com<IWICBitmapEncoder> encoder;
  Com<IWICBitmapFrameEncode> frame;
  HRESULT hr =
      StartFrame(factory.get(), width, height, GUID_WICPixelFormat24bppBGR, stream, encoder, frame);
  if (FAILED(hr)) {
    *problem = Problem("start a PNG picture", hr);
    return false;
  }
  const UINT stride = static_cast<UINT>(width) * 3;
  std::vector<uint8_t> row(stride);
  for (int line = 0; line < height && SUCCEEDED(hr); ++line) {
    fillRow(line, row.data());
    for (size_t at = 0; at < row.size(); at += 3) std::swap(row[at], row[at + 2]);
    hr = frame->WritePixels(1, stride, stride, row.data());
  }
  if (SUCCEEDED(hr)) hr = frame->Commit();
  if (SUCCEEDED(hr)) hr = encoder->Commit();
  if (FAILED(hr)) {
    *problem = Problem("encode the picture", hr);
    return false;
  }
  return CopyStream(stream.get(), out, problem, sinkFailed);
}

}  // namespace

Status EncodePngRows(int width, int height, const std::function<void(int, uint8_t*)>& fillRow,
                     ByteSink& out, const std::string& name) {
  std::string problem;
  bool sinkFailed = false;
  if (EncodeRows(width, height, fillRow, out, &problem, &sinkFailed)) return Status::Ok();
  return sinkFailed ? out.Failure() : PngEncodeFailure(name, problem);
}

Status EncodePng(const RgbPicture& picture, std::vector<uint8_t>* bytes, const std::string& name) {
  MemorySink sink;
  const auto fillRow = [&picture](int line, uint8_t* row) {
    const size_t at = picture.At(0, line);
    std::copy(picture.rgb.begin() + static_cast<long>(at),
              picture.rgb.begin() + static_cast<long>(at + static_cast<size_t>(picture.width) * 3),
              row);
  };
  if (Status encoded = EncodePngRows(picture.width, picture.height, fillRow, sink, name); !encoded)
    return encoded;
  *bytes = std::move(sink.bytes);
  return Status::Ok();
}

PngDecodeResult DecodeIndexedPng(const std::vector<uint8_t>& bytes, int maxWidth, int maxHeight,
                                 IndexedPngPicture* picture, bool* isPalette) {
  *isPalette = false;
  PngDecodeResult result;
  size_t position = 0;
  const PictureData data = GatherPicture(MemoryReader(bytes, position), maxWidth, maxHeight, true);
  // As with libpng, only a file whose header was read is known to be a palette picture or not, and
  // of the others only one that is no PNG at all is named.
  if (!data.headerRead) {
    if (data.problem == kNotPng) result.problem = data.problem;
    return result;
  }
  if (data.notPalette) return result;
  *isPalette = true;
  DecodedPng png;
  if (!png.Open(data, result)) return result;
  HRESULT hr = png.hr;
  Com<IWICImagingFactory>& factory = png.factory;
  Com<IWICBitmapFrameDecode>& frame = png.frame;
  const UINT width = png.width, height = png.height;
  WICPixelFormatGUID format{};
  if (SUCCEEDED(hr)) hr = frame->GetPixelFormat(&format);
  Com<IWICPalette> palette;
  if (SUCCEEDED(hr)) hr = factory->CreatePalette(palette.out());
  if (SUCCEEDED(hr)) hr = frame->CopyPalette(palette.get());
  // The palette's colours are 0xAARRGGBB; the transparency chunk is their alpha.
  std::vector<WICColor> colours(256);
  UINT colourCount = 0;
  if (SUCCEEDED(hr)) hr = palette->GetColors(256, colours.data(), &colourCount);
  if (FAILED(hr)) {
    result.problem = CannotDecode(Problem("read it", hr));
    return result;
  }
  const UINT bits = IndexBits(format);
  if (bits == 0 || width != static_cast<UINT>(data.width) ||
      height != static_cast<UINT>(data.height)) {
    result.problem = CannotDecode("the system reads it as another kind of picture");
    return result;
  }
  // The system gives 1, 2 and 4-bit indices packed as the file holds them, the first pixel in
  // the highest bits of a byte, each row starting on a byte of its own.
  const UINT stride = (width * bits + 7) / 8;
  std::vector<BYTE> packed(static_cast<size_t>(stride) * height);
  hr = frame->CopyPixels(nullptr, stride, static_cast<UINT>(packed.size()), packed.data());
  if (FAILED(hr)) {
    result.problem = CannotDecode(Problem("decode the pixels", hr));
    return result;
  }
  IndexedPngPicture decoded;
  decoded.width = data.width;
  decoded.height = data.height;
  for (UINT i = 0; i < colourCount && i < 256; ++i) {
    const WICColor c = colours[i];
    decoded.table[i] =
        Rgb{static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)};
    decoded.clear[i] = (c >> 24) == 0;
  }
  decoded.indices.resize(static_cast<size_t>(width) * height);
  const UINT mask = (1u << bits) - 1;
  for (UINT line = 0; line < height; ++line) {
    const BYTE* row = &packed[static_cast<size_t>(line) * stride];
    uint8_t* out = &decoded.indices[static_cast<size_t>(line) * width];
    for (UINT col = 0; col < width; ++col) {
      const UINT bit = col * bits;
      out[col] = static_cast<uint8_t>(row[bit / 8] >> (8 - bits - bit % 8) & mask);
    }
  }
  *picture = std::move(decoded);
  result.ok = true;
  return result;
}

namespace {

// EncodeIndexedPng with the encoder's words in `problem`.
bool EncodeIndexed(const IndexedPngPicture& picture, std::vector<uint8_t>* bytes,
                   std::string* problem) {
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.indices.size() !=
          static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height)) {
    *problem = "the picture has no pixels";
    return false;
  }
  ComScope com;
  Com<IWICImagingFactory> factory;
  if (!MakeFactory(factory, problem)) return false;
  Com<IStream> stream;
  Com<IWICBitmapEncoder> encoder;
  Com<IWICBitmapFrameEncode> frame;
  HRESULT hr = StartFrame(factory.get(), picture.width, picture.height,
                          GUID_WICPixelFormat8bppIndexed, stream, encoder, frame);
  // All 256 colours, opaque but for the clear indices: the encoder writes the alpha as the
  // transparency chunk, up to the last index that is not opaque, and none when all are.
  std::vector<WICColor> colours(256);
  for (size_t i = 0; i < 256; ++i) {
    const Rgb& c = picture.table[i];
    const WICColor alpha = picture.clear[i] ? 0u : 0xFF000000u;
    colours[i] = alpha | static_cast<WICColor>(c.r) << 16 | static_cast<WICColor>(c.g) << 8 | c.b;
  }
  Com<IWICPalette> palette;
  if (SUCCEEDED(hr)) hr = factory->CreatePalette(palette.out());
  if (SUCCEEDED(hr)) hr = palette->InitializeCustom(colours.data(), 256);
  if (SUCCEEDED(hr)) hr = frame->SetPalette(palette.get());
  if (FAILED(hr)) {
    *problem = Problem("start a palette PNG picture", hr);
    return false;
  }
  const UINT stride = static_cast<UINT>(picture.width);
  for (int line = 0; line < picture.height && SUCCEEDED(hr); ++line)
    hr = frame->WritePixels(
        1, stride, stride, const_cast<BYTE*>(&picture.indices[static_cast<size_t>(line) * stride]));
  if (SUCCEEDED(hr)) hr = frame->Commit();
  if (SUCCEEDED(hr)) hr = encoder->Commit();
  if (FAILED(hr)) {
    *problem = Problem("encode the picture", hr);
    return false;
  }
  MemorySink sink;
  bool sinkFailed = false;  // memory takes every byte
  if (!CopyStream(stream.get(), sink, problem, &sinkFailed)) return false;
  *bytes = std::move(sink.bytes);
  return true;
}

}  // namespace

Status EncodeIndexedPng(const IndexedPngPicture& picture, std::vector<uint8_t>* bytes,
                        const std::string& name) {
  std::string problem;
  if (EncodeIndexed(picture, bytes, &problem)) return Status::Ok();
  return PngEncodeFailure(name, problem);
}

}  // namespace kestrup::picture
