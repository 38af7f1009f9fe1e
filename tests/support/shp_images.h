// Shp images built in code for the viewer tests: solid blocks and their files.
#pragma once

#include <cstdint>
#include <vector>

#include "support/fixtures.h"

namespace kestrup::testing {

// An image whose whole width x height frame is one palette index, coded as runs of at most 127
// pixels per line; `palette` entries (index, red, green, blue in 6-bit units) give it a block.
FixtureImage SolidImage(int width, int height, uint8_t index,
                        std::vector<std::array<uint8_t, 4>> palette = {});

// `count` solid images of the same size, image n (1-based) of index n % 250.
std::vector<FixtureImage> SolidImages(int count, int width, int height);

}  // namespace kestrup::testing
