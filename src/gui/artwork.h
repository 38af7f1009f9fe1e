// The button pictures and the splash title card, drawn from the SVG artwork in the resources.
#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>

namespace kestrup {

// The 32 x 32 picture of a button from ":/art/<name>.svg" (name = the button's objectName).
QPixmap ButtonGlyph(const QString& name);

// The same picture greyed and struck through, for the disabled state.
QPixmap DisabledGlyph(const QPixmap& glyph);

// The 300 x 200, 24-bit title card.
QImage SplashPicture();

// The program's icon, the picture of its desktop entry, at the usual window icon sizes.
QIcon ProgramIcon();

}  // namespace kestrup
