// PNG pictures on Windows, where the build has no libpng: the system's Windows Imaging Component
// decodes and encodes them, behind the same functions as the libpng backend (png_file.cpp).
#include <objbase.h>
#include <wincodec.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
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

// "the Windows Imaging Component could not read the picture (error 0x88982f50)"
std::string Problem(const char* step, HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(hr));
  return std::string("the Windows Imaging Component could not ") + step + " (error " + code + ")";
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
  ComScope com;
  Com<IWICImagingFactory> factory;
  if (!MakeFactory(factory, &result.problem)) return result;
  Com<IWICStream> stream;
  HRESULT hr = factory->CreateStream(stream.out());
  // WIC reads from the bytes in place; it never writes to them.
  if (SUCCEEDED(hr))
    hr = stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()),
                                      static_cast<DWORD>(bytes.size()));
  Com<IWICBitmapDecoder> decoder;
  if (SUCCEEDED(hr)) hr = factory->CreateDecoder(GUID_ContainerFormatPng, nullptr, decoder.out());
  if (SUCCEEDED(hr)) hr = decoder->Initialize(stream.get(), WICDecodeMetadataCacheOnDemand);
  Com<IWICBitmapFrameDecode> frame;
  if (SUCCEEDED(hr)) hr = decoder->GetFrame(0, frame.out());
  UINT width = 0, height = 0;
  if (SUCCEEDED(hr)) hr = frame->GetSize(&width, &height);
  if (FAILED(hr)) {
    result.problem = "not a PNG file that can be read (" + Problem("read it", hr) + ")";
    return result;
  }
  result.width = static_cast<int>(width);
  result.height = static_cast<int>(height);
  if (width == 0 || height == 0) {
    result.problem = "the picture has no pixels";
    return result;
  }
  if (width > static_cast<UINT>(maxWidth) || height > static_cast<UINT>(maxHeight)) {
    result.tooLarge = true;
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
    result.problem = Problem("decode the pixels", hr);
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
  HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, stream.out());
  Com<IWICBitmapEncoder> encoder;
  if (SUCCEEDED(hr)) hr = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.out());
  if (SUCCEEDED(hr)) hr = encoder->Initialize(stream.get(), WICBitmapEncoderNoCache);
  Com<IWICBitmapFrameEncode> frame;
  Com<IPropertyBag2> options;
  if (SUCCEEDED(hr)) hr = encoder->CreateNewFrame(frame.out(), options.out());
  if (SUCCEEDED(hr)) hr = frame->Initialize(options.get());
  if (SUCCEEDED(hr)) hr = frame->SetSize(static_cast<UINT>(width), static_cast<UINT>(height));
  WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
  if (SUCCEEDED(hr)) hr = frame->SetPixelFormat(&format);
  if (SUCCEEDED(hr) && !IsEqualGUID(format, GUID_WICPixelFormat24bppBGR)) hr = E_FAIL;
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

// The Windows build keeps no palette PNG of its own: such a file is read through DecodePng, its
// colours matched as any true-colour picture's (an 8-bit bitmap keeps indices on every system).
PngDecodeResult DecodeIndexedPng(const std::vector<uint8_t>&, int, int, IndexedPngPicture*,
                                 bool* isPalette) {
  *isPalette = false;
  PngDecodeResult result;
  result.ok = false;
  return result;
}

bool EncodeIndexedPng(const IndexedPngPicture&, std::vector<uint8_t>*, std::string* problem) {
  *problem = "the Windows build writes no palette PNG; an 8-bit bitmap (.bmp) keeps every index";
  return false;
}

}  // namespace kestrup::cli
