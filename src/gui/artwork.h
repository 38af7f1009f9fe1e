// The button pictures, the splash title card and the program's icon, as rendered from the SVG
// artwork into the resources: the pictures the Windows face shows too.
#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>

namespace kestrup {

// Lists every picture below as wanted ahead; the functions below then wait for their picture
// instead of decoding it on the spot (which they do without it). Called once, on the main thread,
// before DecodeArtwork runs.
void PlanArtwork();

// Decodes the planned pictures in their order, once: on any thread, also while the application
// object is being made, as it makes only images from the resources' bytes (no painter, whose
// state takes the application's font, and no pixmaps: those are made on the main thread).
void DecodeArtwork();

// The 32 x 32 picture of a button from ":/rendered/<name>.bmp" (name = the button's objectName).
QPixmap ButtonGlyph(const QString& name);

// The same picture greyed and struck through, for the disabled state.
QPixmap DisabledGlyph(const QPixmap& glyph);

// The 300 x 200 title card, opaque.
QImage SplashPicture();

// The program's icon, the picture of its desktop entry, at the usual window icon sizes.
QIcon ProgramIcon();

}  // namespace kestrup
