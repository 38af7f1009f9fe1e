// The button pictures and the splash title card, drawn from the SVG artwork in the resources.
#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <thread>
#include <vector>

namespace kestrup {

// The threads that draw the artwork ahead; dropping it waits for them to finish.
struct ArtworkDrawing {
  ArtworkDrawing() = default;
  ArtworkDrawing(ArtworkDrawing&&) = default;
  ArtworkDrawing& operator=(ArtworkDrawing&&) = default;
  ~ArtworkDrawing();
  std::vector<std::thread> threads;
};

// Starts drawing every picture below on threads of their own, so that the drawing overlaps the
// making of the windows; the functions below then wait for their picture instead of drawing it.
// Called once, after the application object is made, and kept until before it goes; without it
// they draw on the spot.
[[nodiscard]] ArtworkDrawing StartDrawingArtwork();

// The 32 x 32 picture of a button from ":/art/<name>.svg" (name = the button's objectName).
QPixmap ButtonGlyph(const QString& name);

// The same picture greyed and struck through, for the disabled state.
QPixmap DisabledGlyph(const QPixmap& glyph);

// The 300 x 200, 24-bit title card.
QImage SplashPicture();

// The program's icon, the picture of its desktop entry, at the usual window icon sizes.
QIcon ProgramIcon();

}  // namespace kestrup
