// The Shp Image window: the picture that showing, the collage, the palette and the conversion
// draw on.
#pragma once

#include <QWidget>

namespace kestrup {

class TImage;

class TShpForm : public QWidget {
  Q_OBJECT
 public:
  explicit TShpForm(QWidget* parent = nullptr);

  // 640 x 480, filling the client area.
  TImage* ShpImage;
};

}  // namespace kestrup
