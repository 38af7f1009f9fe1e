// What the program prepares on its start thread before the application object exists: the
// pictures and the working state. This binary makes no application object: they must come out
// right without one.
#include <gtest/gtest.h>

#include <QImage>
#include <thread>

#include "artwork.h"
#include "core/working_state.h"
#include "forms.h"

namespace kestrup {
namespace {

TEST(StartAhead, PicturesAndStateAreMadeOnAThreadBeforeTheApplication) {
  PlanArtwork();
  std::thread([] {
    DecodeArtwork();
    PrepareState();
  }).join();
  const QImage splash = SplashPicture();
  ASSERT_EQ(splash.size(), QSize(300, 200));
  // The title card is drawn on white and is not white all over; its lowest row is the green
  // of the hexes and its highest the blue of the sky (a card upside down would swap them).
  int notWhite = 0;
  for (int y = 0; y < 200; y += 4)
    for (int x = 0; x < 300; x += 4) notWhite += splash.pixel(x, y) != qRgb(255, 255, 255);
  EXPECT_GT(notWhite, 1000);
  const QRgb top = splash.pixel(150, 2);
  const QRgb bottom = splash.pixel(150, 197);
  EXPECT_GT(qBlue(top), qGreen(top));
  EXPECT_GT(qGreen(bottom), qBlue(bottom));
  EXPECT_EQ(State().ImageCount(), 0);
  EXPECT_EQ(State().NewImagePath, "New_shp.sdf");
}

}  // namespace
}  // namespace kestrup
