// The Bmp Image window: the picture a loaded bitmap is drawn on.
#pragma once

#include <QWidget>

namespace kestrup {

class TImage;

class TBmpForm : public QWidget {
  Q_OBJECT
 public:
  explicit TBmpForm(QWidget* parent = nullptr);

  // 640 x 480, filling the client area.
  TImage* BmpImage;
};

}  // namespace kestrup
