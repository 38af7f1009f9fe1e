// PNG pictures on Windows, where the build has no libpng: the system's Windows Imaging Component
// decodes and encodes them, behind the same functions as the libpng backend (png_file.cpp), with
// the same results: palette pictures keep their indices, palette and transparency both ways.
#include <objbase.h>
#include <wincodec.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "png_file.h"

namespace kestrup::cli {
namespace {

// A file larger than this cannot hold a picture that fits the frame, whatever its extra chunks.
constexpr size_t kMaxPngBytes = 64u * 1024 * 1024;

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

// What the header chunk of a PNG file says. It is read before the file goes to the system, so
// that a picture beyond the limits is refused before a single pixel is decoded.
struct PngHead {
  bool ok = false;
  std::string problem;  // when not ok: kNotPng, or what is wrong with the header
  int width = 0;
  int height = 0;
  uint8_t colourType = 0;
};

uint32_t BigEndian32(const uint8_t* b) {
  return static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 |
         static_cast<uint32_t>(b[2]) << 8 | static_cast<uint32_t>(b[3]);
}

// The signature and the header chunk, which the format puts first: 8 + 8 + 13 bytes.
PngHead ReadHead(const std::vector<uint8_t>& bytes) {
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  PngHead head;
  if (bytes.size() < 8 || !std::equal(kSignature, kSignature + 8, bytes.begin())) {
    head.problem = kNotPng;
    return head;
  }
  static constexpr uint8_t kHeaderChunk[8] = {0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  if (bytes.size() < 8 + 8 + 13 || !std::equal(kHeaderChunk, kHeaderChunk + 8, bytes.begin() + 8)) {
    head.problem = CannotDecode("it does not start with a header chunk");
    return head;
  }
  const uint32_t width = BigEndian32(&bytes[16]);
  const uint32_t height = BigEndian32(&bytes[20]);
  // PNG sizes are at least 1 and below 2^31.
  if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) {
    head.problem = CannotDecode("its header gives an invalid size");
    return head;
  }
  head.width = static_cast<int>(width);
  head.height = static_cast<int>(height);
  head.colourType = bytes[25];
  head.ok = true;
  return head;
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

// The encoded bytes of a memory stream, appended to `out`.
bool CopyStream(IStream* stream, ByteSink& out, std::string* problem) {
  HGLOBAL memory = nullptr;
  HRESULT hr = GetHGlobalFromStream(stream, &memory);
  STATSTG stat{};
  if (SUCCEEDED(hr)) hr = stream->Stat(&stat, STATFLAG_NONAME);
  if (FAILED(hr)) {
    *problem = Problem("hand over the encoded picture", hr);
    return false;
  }
  const auto* bytes = static_cast<const uint8_t*>(GlobalLock(memory));
  const bool written =
      bytes != nullptr && out.Write(bytes, static_cast<size_t>(stat.cbSize.QuadPart));
  if (bytes != nullptr) GlobalUnlock(memory);
  if (!written) *problem = "a write failed";
  return written;
}

}  // namespace

bool PngSupported() { return true; }

PngDecodeResult DecodePng(const std::vector<uint8_t>& bytes, int maxWidth, int maxHeight,
                          RgbPicture* picture) {
  PngDecodeResult result;
  if (bytes.size() > kMaxPngBytes) {
    result.problem = "the file is larger than 64 MiB, too large for a picture that fits the frame";
    return result;
  }
  const PngHead head = ReadHead(bytes);
  if (!head.ok) {
    result.problem = head.problem;
    return result;
  }
  result.width = head.width;
  result.height = head.height;
  if (head.width > maxWidth || head.height > maxHeight) {
    result.tooLarge = true;
    return result;
  }
  ComScope com;
  Com<IWICImagingFactory> factory;
  if (!MakeFactory(factory, &result.problem)) return result;
  Com<IWICStream> stream;
  Com<IWICBitmapDecoder> decoder;
  Com<IWICBitmapFrameDecode> frame;
  HRESULT hr = OpenFrame(factory.get(), bytes, stream, decoder, frame);
  UINT width = 0, height = 0;
  if (SUCCEEDED(hr)) hr = frame->GetSize(&width, &height);
  if (FAILED(hr)) {
    result.problem = CannotDecode(Problem("read it", hr));
    return result;
  }
  if (width != static_cast<UINT>(head.width) || height != static_cast<UINT>(head.height)) {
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

PngDecodeResult DecodePng(const PngReadFn& read, int maxWidth, int maxHeight, RgbPicture* picture) {
  // WIC decodes from memory: the file is read whole, up to the size no fitting picture needs.
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  for (size_t got; (got = read(chunk, sizeof chunk)) > 0;) {
    bytes.insert(bytes.end(), chunk, chunk + got);
    if (bytes.size() > kMaxPngBytes) break;
  }
  return DecodePng(bytes, maxWidth, maxHeight, picture);
}

bool EncodePngRows(int width, int height, const std::function<void(int, uint8_t*)>& fillRow,
                   ByteSink& out, std::string* problem) {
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
  return CopyStream(stream.get(), out, problem);
}

bool EncodePng(const RgbPicture& picture, std::vector<uint8_t>* bytes, std::string* problem) {
  MemorySink sink;
  const auto fillRow = [&picture](int line, uint8_t* row) {
    const size_t at = picture.At(0, line);
    std::copy(picture.rgb.begin() + static_cast<long>(at),
              picture.rgb.begin() + static_cast<long>(at + static_cast<size_t>(picture.width) * 3),
              row);
  };
  if (!EncodePngRows(picture.width, picture.height, fillRow, sink, problem)) return false;
  *bytes = std::move(sink.bytes);
  return true;
}

PngDecodeResult DecodeIndexedPng(const std::vector<uint8_t>& bytes, int maxWidth, int maxHeight,
                                 IndexedPngPicture* picture, bool* isPalette) {
  *isPalette = false;
  PngDecodeResult result;
  if (bytes.size() > kMaxPngBytes) {
    result.problem = "the file is larger than 64 MiB, too large for a picture that fits the frame";
    return result;
  }
  // As with libpng, a file whose header cannot be read is not known to be a palette picture:
  // only a file that is no PNG at all is named.
  const PngHead head = ReadHead(bytes);
  if (!head.ok) {
    if (head.problem == kNotPng) result.problem = head.problem;
    return result;
  }
  if (head.colourType != kPaletteColourType) return result;
  *isPalette = true;
  result.width = head.width;
  result.height = head.height;
  if (head.width > maxWidth || head.height > maxHeight) {
    result.tooLarge = true;
    return result;
  }
  ComScope com;
  Com<IWICImagingFactory> factory;
  if (!MakeFactory(factory, &result.problem)) return result;
  Com<IWICStream> stream;
  Com<IWICBitmapDecoder> decoder;
  Com<IWICBitmapFrameDecode> frame;
  HRESULT hr = OpenFrame(factory.get(), bytes, stream, decoder, frame);
  UINT width = 0, height = 0;
  if (SUCCEEDED(hr)) hr = frame->GetSize(&width, &height);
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
  if (bits == 0 || width != static_cast<UINT>(head.width) ||
      height != static_cast<UINT>(head.height)) {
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
  decoded.width = head.width;
  decoded.height = head.height;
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

bool EncodeIndexedPng(const IndexedPngPicture& picture, std::vector<uint8_t>* bytes,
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
  if (!CopyStream(stream.get(), sink, problem)) return false;
  *bytes = std::move(sink.bytes);
  return true;
}

}  // namespace kestrup::cli
