// The window tests run inside one application object on the offscreen platform.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/application.h"

int main(int argc, char** argv) {
  // No display is needed, whatever the environment says.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::testing::InitGoogleTest(&argc, argv);
  kestrup::TApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
