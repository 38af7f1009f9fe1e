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

// Three images on the built-in palette's colours for the edit road: a 4 x 3 block of index 20; a
// 6 x 4 frame whose box (1, 1)..(4, 2) holds the indices 2 3 4 5 over four of index 12; a 5 x 5
// block of index 7 drawn with the image's own palette block.
Bytes EditRoadImages();

// `count` solid images of the same size, image n (1-based) of index n % 250.
std::vector<FixtureImage> SolidImages(int count, int width, int height);

// A file of `entries` table entries that all name one record of a 1 x 1 frame whose only line is
// `skips` skip codes of 255 pixels each, without an EndOfLine: a tiny file that makes a naive
// decoder walk `entries` * `skips` * 255 pixels.
Bytes SharedRecordShp(int entries, int skips);

}  // namespace kestrup::testing
