#include "artwork.h"

#include <QDir>
#include <QIconEngine>
#include <QPainter>
#include <QResource>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <map>
#include <utility>
#include <vector>

#include "app/glyph.h"

// The artwork lies in the static GUI library's resources, linked in only when referred to.
static void InitArtworkResources() { Q_INIT_RESOURCE(kestrup); }

namespace kestrup {

namespace {

uint32_t LittleEndian(const QByteArray& bytes, qsizetype at, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

// The rendered picture ":/rendered/NAME.bmp" in `format`: a Windows bitmap of 24 bits, or of 32
// bits whose fourth byte is the pixel's alpha, uncompressed, as the artwork is rendered for both
// faces; the resources keep it as it is, so it is read in place. A null image when the resource
// is missing or holds no such bitmap.
QImage RenderedBitmap(const QString& name, QImage::Format format) {
  const QByteArray bytes = QResource(":/rendered/" + name + ".bmp").uncompressedData();
  if (bytes.size() < 54 || !bytes.startsWith("BM")) return {};
  const qsizetype offset = LittleEndian(bytes, 10, 4);
  const auto width = static_cast<int32_t>(LittleEndian(bytes, 18, 4));
  const auto height = static_cast<int32_t>(LittleEndian(bytes, 22, 4));
  const uint32_t bits = LittleEndian(bytes, 28, 2);
  const uint32_t compression = LittleEndian(bytes, 30, 4);
  if (width <= 0 || width > 4096 || height == 0 || height < -4096 || height > 4096 ||
      (bits != 24 && bits != 32) || compression != 0)
    return {};
  const int rows = height < 0 ? -height : height;
  const qsizetype stride = (static_cast<qsizetype>(width) * bits / 8 + 3) / 4 * 4;
  if (offset < 54 || offset + stride * rows > bytes.size()) return {};
  // Wraps the resource's rows, then copies them out top-down.
  const QImage rowsAsStored(reinterpret_cast<const uchar*>(bytes.constData()) + offset, width, rows,
                            stride, bits == 32 ? QImage::Format_ARGB32 : QImage::Format_BGR888);
  const QImage topDown = height > 0 ? rowsAsStored.mirrored() : rowsAsStored.copy();
  return topDown.convertToFormat(format);
}

// The rendered picture in `format`, or an image of `size` filled with `background` when there is
// none.
QImage Rendered(const QString& name, QSize size, QImage::Format format, QColor background) {
  QImage image = RenderedBitmap(name, format);
  if (image.isNull()) {
    image = QImage(size, format);
    image.fill(background);
  }
  return image;
}

QImage GlyphPicture(const QString& name) {
  return Rendered(name, QSize(kGlyphSize, kGlyphSize), QImage::Format_ARGB32_Premultiplied,
                  Qt::transparent);
}

QImage IconPicture(int size) {
  return Rendered("kestrup-" + QString::number(size), QSize(size, size),
                  QImage::Format_ARGB32_Premultiplied, Qt::transparent);
}

QImage SplashCard() { return Rendered("splash", QSize(300, 200), QImage::Format_RGB32, Qt::white); }

constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

QImage GreyGlyph(const QImage& glyph);

// The pictures decoded ahead, by key ("glyph:NAME", "disabled:NAME", "icon:SIZE", "splash"); made
// once by PlanArtwork, only read after that.
std::map<QString, std::shared_future<QImage>>& DecodedAhead() {
  static std::map<QString, std::shared_future<QImage>> decoded;
  return decoded;
}

// The glyph names by the cache key of the pixmaps ButtonGlyph gave, for DisabledGlyph.
std::map<qint64, QString>& GlyphNames() {
  static std::map<qint64, QString> names;
  return names;
}

// The picture planned under `key`, once decoded, or `decode()` on the spot when none was.
QImage Decoded(const QString& key, const std::function<QImage()>& decode) {
  const auto found = DecodedAhead().find(key);
  return found == DecodedAhead().end() ? decode() : found->second.get();
}

// A picture to decode ahead, with the promise of it.
struct Planned {
  QString key;
  std::function<QImage()> decode;
  std::promise<QImage> done;
};

// Made once by PlanArtwork, then only read (and its promises kept) by DecodeArtwork.
std::vector<Planned>& Plan() {
  static std::vector<Planned> plan;
  return plan;
}

}  // namespace

void PlanArtwork() {
  InitArtworkResources();
  std::vector<Planned>& plan = Plan();
  if (!plan.empty()) return;
  const auto add = [&plan](const QString& key, std::function<QImage()> decode) {
    plan.push_back({key, std::move(decode), {}});
    DecodedAhead()[key] = plan.back().done.get_future().share();
  };
  // In the order the window wants them: the buttons, the title card, and the icon last, as it is
  // wanted only once the window is shown.
  for (const QString& file : QDir(":/rendered").entryList({"*Btn.bmp"}, QDir::Files, QDir::Name)) {
    const QString name = file.chopped(4);
    add("glyph:" + name, [name] { return GlyphPicture(name); });
    // Made from the glyph just decoded.
    add("disabled:" + name, [name] { return GreyGlyph(DecodedAhead().at("glyph:" + name).get()); });
  }
  add("splash", SplashCard);
  for (const int size : kIconSizes)
    add("icon:" + QString::number(size), [size] { return IconPicture(size); });
}

void DecodeArtwork() {
  static std::atomic<bool> decoded{false};
  if (decoded.exchange(true)) return;
  for (Planned& planned : Plan()) {
    try {
      planned.done.set_value(planned.decode());
    } catch (...) {
      planned.done.set_exception(std::current_exception());
    }
  }
}

QPixmap ButtonGlyph(const QString& name) {
  const QPixmap glyph =
      QPixmap::fromImage(Decoded("glyph:" + name, [&name] { return GlyphPicture(name); }));
  GlyphNames()[glyph.cacheKey()] = name;
  return glyph;
}

QPixmap DisabledGlyph(const QPixmap& glyph) {
  const auto named = GlyphNames().find(glyph.cacheKey());
  if (named != GlyphNames().end())
    return QPixmap::fromImage(
        Decoded("disabled:" + named->second, [&glyph] { return GreyGlyph(glyph.toImage()); }));
  return QPixmap::fromImage(GreyGlyph(glyph.toImage()));
}

namespace {

// The glyph greyed and struck through, as the Windows face shows it too.
QImage GreyGlyph(const QImage& glyph) {
  const QImage straight = glyph.convertToFormat(QImage::Format_ARGB32);
  if (straight.width() != kGlyphSize || straight.height() != kGlyphSize) return straight;
  std::vector<uint32_t> pixels(static_cast<size_t>(kGlyphSize) * kGlyphSize);
  for (int y = 0; y < kGlyphSize; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(straight.constScanLine(y));
    std::copy(row, row + kGlyphSize, pixels.begin() + static_cast<ptrdiff_t>(y) * kGlyphSize);
  }
  MakeGlyphDisabled(pixels);
  QImage grey(kGlyphSize, kGlyphSize, QImage::Format_ARGB32);
  for (int y = 0; y < kGlyphSize; ++y) {
    std::copy_n(pixels.begin() + static_cast<ptrdiff_t>(y) * kGlyphSize, kGlyphSize,
                reinterpret_cast<QRgb*>(grey.scanLine(y)));
  }
  return grey;
}

// The program's icon, put together from its pictures only when it is first drawn (when a window
// is shown), so that making the windows need not wait for them.
class LateIconEngine : public QIconEngine {
 public:
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Icon().pixmap(size, mode, state);
  }
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Icon().actualSize(size, mode, state);
  }
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    return Icon().availableSizes(mode, state);
  }
  QIconEngine* clone() const override { return new LateIconEngine(); }

 private:
  static const QIcon& Icon() {
    static const QIcon icon = [] {
      QIcon made;
      for (const int size : kIconSizes)
        made.addPixmap(QPixmap::fromImage(
            Decoded("icon:" + QString::number(size), [size] { return IconPicture(size); })));
      return made;
    }();
    return icon;
  }
};

}  // namespace

QIcon ProgramIcon() { return QIcon(new LateIconEngine()); }

QImage SplashPicture() { return Decoded("splash", SplashCard); }

}  // namespace kestrup
