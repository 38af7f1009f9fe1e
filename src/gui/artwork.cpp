#include "artwork.h"

#include <QDir>
#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

// The artwork lies in the static GUI library's resources, linked in only when referred to.
static void InitArtworkResources() { Q_INIT_RESOURCE(kestrup); }

namespace kestrup {

namespace {

// The SVG resource drawn to fill an image of `size` over `background`; only the background when
// the resource is missing.
QImage RenderSvg(const QString& resource, QSize size, QImage::Format format, QColor background) {
  QImage image(size, format);
  image.fill(background);
  QSvgRenderer renderer(resource);
  if (renderer.isValid()) {
    QPainter painter(&image);
    renderer.render(&painter);
  }
  return image;
}

QImage RenderGlyph(const QString& name) {
  return RenderSvg(":/art/" + name + ".svg", QSize(32, 32), QImage::Format_ARGB32_Premultiplied,
                   Qt::transparent);
}

QImage RenderIcon(int size) {
  return RenderSvg(":/desktop/kestrup.svg", QSize(size, size), QImage::Format_ARGB32_Premultiplied,
                   Qt::transparent);
}

QImage RenderSplash() {
  return RenderSvg(":/art/splash.svg", QSize(300, 200), QImage::Format_RGB888, Qt::white);
}

constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

QImage GreyGlyph(const QImage& glyph);

// The pictures drawn ahead, by key ("glyph:NAME", "disabled:NAME", "icon:SIZE", "splash"); made
// once by StartDrawingArtwork, read only after that.
std::map<QString, std::shared_future<QImage>>& DrawnAhead() {
  static std::map<QString, std::shared_future<QImage>> drawn;
  return drawn;
}

// The glyph names by the cache key of the pixmaps ButtonGlyph gave, for DisabledGlyph.
std::map<qint64, QString>& GlyphNames() {
  static std::map<qint64, QString> names;
  return names;
}

// The picture drawn ahead under `key`, or `draw()` on the spot when none was.
QImage Drawn(const QString& key, const std::function<QImage()>& draw) {
  const auto found = DrawnAhead().find(key);
  return found == DrawnAhead().end() ? draw() : found->second.get();
}

}  // namespace

ArtworkDrawing StartDrawingArtwork() {
  InitArtworkResources();
  // Each job draws the pictures of its keys, in that order.
  struct Job {
    std::vector<QString> keys;
    std::function<std::vector<QImage>()> draw;
    std::vector<std::promise<QImage>> done;
  };
  auto jobs = std::make_shared<std::vector<Job>>();
  // The largest first, so that the threads finish together; the icon last, as it is wanted only
  // once the main window is shown.
  jobs->push_back({{"splash"}, [] { return std::vector<QImage>{RenderSplash()}; }, {}});
  for (const QString& file : QDir(":/art").entryList({"*Btn.svg"}, QDir::Files, QDir::Name)) {
    const QString name = file.chopped(4);
    jobs->push_back({{"glyph:" + name, "disabled:" + name},
                     [name] {
                       QImage glyph = RenderGlyph(name);
                       QImage grey = GreyGlyph(glyph);
                       return std::vector<QImage>{std::move(glyph), std::move(grey)};
                     },
                     {}});
  }
  for (const int size : kIconSizes)
    jobs->push_back({{"icon:" + QString::number(size)},
                     [size] { return std::vector<QImage>{RenderIcon(size)}; },
                     {}});
  auto& drawn = DrawnAhead();
  for (Job& job : *jobs) {
    job.done.resize(job.keys.size());
    for (size_t k = 0; k < job.keys.size(); ++k)
      drawn[job.keys[k]] = job.done[k].get_future().share();
  }
  auto next = std::make_shared<std::atomic<size_t>>(0);
  const unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  ArtworkDrawing drawing;
  for (unsigned t = 0; t < count; ++t) {
    drawing.threads.emplace_back([jobs, next] {
      for (size_t i = (*next)++; i < jobs->size(); i = (*next)++) {
        Job& job = (*jobs)[i];
        std::vector<QImage> pictures = job.draw();
        for (size_t k = 0; k < pictures.size(); ++k) job.done[k].set_value(std::move(pictures[k]));
      }
    });
  }
  return drawing;
}

ArtworkDrawing::~ArtworkDrawing() {
  for (std::thread& t : threads)
    if (t.joinable()) t.join();
}

QPixmap ButtonGlyph(const QString& name) {
  const QPixmap glyph =
      QPixmap::fromImage(Drawn("glyph:" + name, [&name] { return RenderGlyph(name); }));
  GlyphNames()[glyph.cacheKey()] = name;
  return glyph;
}

QPixmap DisabledGlyph(const QPixmap& glyph) {
  const auto named = GlyphNames().find(glyph.cacheKey());
  if (named != GlyphNames().end())
    return QPixmap::fromImage(
        Drawn("disabled:" + named->second, [&glyph] { return GreyGlyph(glyph.toImage()); }));
  return QPixmap::fromImage(GreyGlyph(glyph.toImage()));
}

namespace {

// The glyph greyed and struck through.
QImage GreyGlyph(const QImage& glyph) {
  QImage grey = glyph.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < grey.height(); ++y) {
    for (int x = 0; x < grey.width(); ++x) {
      const QRgb p = grey.pixel(x, y);
      // Lightened grey keeps the motif readable but plainly inactive.
      const int g = 128 + qGray(p) / 2;
      grey.setPixel(x, y, qRgba(g, g, g, qAlpha(p)));
    }
  }
  QPainter painter(&grey);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(96, 96, 96), 2.5));
  painter.drawLine(QPointF(3, 29), QPointF(29, 3));
  painter.end();
  return grey;
}

}  // namespace

namespace {

// The program's icon, put together from the pictures drawn ahead only when it is first drawn
// (when a window is shown), so that making the windows need not wait for them.
class DrawnIconEngine : public QIconEngine {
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
  QIconEngine* clone() const override { return new DrawnIconEngine(); }

 private:
  static const QIcon& Icon() {
    static const QIcon icon = [] {
      QIcon made;
      for (const int size : kIconSizes)
        made.addPixmap(QPixmap::fromImage(
            Drawn("icon:" + QString::number(size), [size] { return RenderIcon(size); })));
      return made;
    }();
    return icon;
  }
};

}  // namespace

QIcon ProgramIcon() { return QIcon(new DrawnIconEngine()); }

QImage SplashPicture() { return Drawn("splash", RenderSplash); }

}  // namespace kestrup
