// Draws Kestrup's demo sprite file: 24 unit icons (tanks, guns, infantry, fighters, bombers and
// ships of four sides) and 12 terrain hexes, 60 x 50 pixels each, in colours of the built-in
// palette. Every picture goes through the core's own conversion, as "Convert bmp to shp" would
// convert it, and the file is written by the core's shp writer:
//   - images 13 to 18 (the rust-brown side) have negative Left and Top, as Steel Panthers icons do:
//     their origin lies inside the picture;
//   - images 30 to 35 (the green side) and the snow hex, 36, carry a palette block of their
//     own, a winter coat of paler colours that shows only while "Use Full Pal" is not ticked.
// With a second name it also writes a Paintshop palette file, the built-in colours at dusk.
// Usage: kestrup-make-demo OUT.shp [OUT.pal]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/file_output.h"
#include "core/shp_build.h"
#include "core/shp_encoder.h"
#include "core/working_state.h"

namespace kestrup::demo {
namespace {

constexpr int kWidth = 60;
constexpr int kHeight = 50;

// Built-in palette indices the pictures are drawn with (none of them a flashing index).
enum Ink : int {
  kBlack = 0,
  kDarkBlue = 1,
  kGreen = 2,
  kRed = 4,
  kGrey = 7,
  kDarkGrey = 8,
  kBlue = 9,
  kLightGreen = 10,
  kYellow = 14,
  kWhite = 15,
  kOrange = 24,
  kSage = 34,
  kMoss = 36,
  kPine = 38,
  kSnow = 40,
  kIce = 44,
  kSteel = 51,
  kSand = 80,
  kDune = 84,
  kOlive = 89,
  kBark = 101,
  kEarth = 105,
  kClay = 109,
  kRust = 110,
  kBrick = 133,
  kSilver = 141,
  kFieldGrey = 157,
  kSea = 166,
  kKhaki = 198,
  kDrab = 201,
  kStraw = 218,
};

// The picture being drawn: BmpFrame over 60 x 50 pixels, KeyColor (transparent) where nothing is.
class Picture {
 public:
  explicit Picture(WorkingState& state) : state_(state) {
    for (int l = 0; l < kHeight; ++l)
      for (int c = 0; c < kWidth; ++c) Set(c, l, KeyColor);
  }

  // One pixel in palette colour `ink`; pixels outside the picture are not drawn.
  void Dot(int c, int l, int ink) {
    if (c >= 0 && l >= 0 && c < kWidth && l < kHeight) Set(c, l, state_.FullPal[ink]);
  }
  // A filled rectangle, both corners included.
  void Rect(int left, int top, int right, int bottom, int ink) {
    for (int l = top; l <= bottom; ++l)
      for (int c = left; c <= right; ++c) Dot(c, l, ink);
  }
  // A filled ellipse around (cx, cy) with half-axes rx and ry (in whole numbers, so that every
  // machine draws the same pixels): (dx / (rx + 1/2))^2 + (dy / (ry + 1/2))^2 <= 1.
  void Ellipse(int cx, int cy, int rx, int ry, int ink) {
    const int64_t a = 2 * rx + 1, b = 2 * ry + 1;
    for (int l = cy - ry; l <= cy + ry; ++l)
      for (int c = cx - rx; c <= cx + rx; ++c) {
        const int64_t dx = 2 * (c - cx), dy = 2 * (l - cy);
        if (dx * dx * b * b + dy * dy * a * a <= a * a * b * b) Dot(c, l, ink);
      }
  }
  // A line `thick` pixels wide from (c0, l0) to (c1, l1), both ends included.
  void Line(int c0, int l0, int c1, int l1, int ink, int thick = 1) {
    const int steps = std::max(std::abs(c1 - c0), std::abs(l1 - l0));
    for (int i = 0; i <= steps; ++i) {
      const int c = c0 + (steps ? (c1 - c0) * i / steps : 0);
      const int l = l0 + (steps ? (l1 - l0) * i / steps : 0);
      Rect(c, l, c + thick - 1, l + thick - 1, ink);
    }
  }
  // A filled triangle (used for mountains, bows and tails).
  void Triangle(int c0, int l0, int c1, int l1, int c2, int l2, int ink) {
    auto side = [](int ax, int ay, int bx, int by, int px, int py) {
      return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
    };
    for (int l = std::min({l0, l1, l2}); l <= std::max({l0, l1, l2}); ++l)
      for (int c = std::min({c0, c1, c2}); c <= std::max({c0, c1, c2}); ++c) {
        const int a = side(c0, l0, c1, l1, c, l), b = side(c1, l1, c2, l2, c, l),
                  d = side(c2, l2, c0, l0, c, l);
        if ((a >= 0 && b >= 0 && d >= 0) || (a <= 0 && b <= 0 && d <= 0)) Dot(c, l, ink);
      }
  }
  // The game's hex: flat top and bottom, points at the left and right middle.
  static bool InHex(int c, int l) {
    const int dy = std::abs(2 * l - (kHeight - 1));  // 0 in the middle line, 49 at the edges
    return c >= 15 * dy / 49 && c <= kWidth - 1 - 15 * dy / 49;
  }
  // The whole hex in one colour.
  void Hex(int ink) {
    for (int l = 0; l < kHeight; ++l)
      for (int c = 0; c < kWidth; ++c)
        if (InHex(c, l)) Dot(c, l, ink);
  }
  // Draws only inside the hex, for the texture of terrain.
  void HexDot(int c, int l, int ink) {
    if (InHex(c, l)) Dot(c, l, ink);
  }

 private:
  void Set(int c, int l, const Rgb& rgb) {
    uint8_t* p = &state_.BmpFrame[static_cast<size_t>(c) * kFrameHeight * 3 + l * 3];
    p[0] = rgb.r;
    p[1] = rgb.g;
    p[2] = rgb.b;
  }
  WorkingState& state_;
};

// The colours of one side: the body, a darker shade for details, a lighter one for highlights.
struct Side {
  int body;
  int shade;
  int light;
};

// A tank from the side: tracks, hull, turret and gun.
void Tank(Picture& p, const Side& s) {
  p.Rect(8, 36, 51, 44, kBlack);
  for (int c = 12; c <= 48; c += 6) p.Ellipse(c, 40, 2, 2, kDarkGrey);
  p.Rect(10, 28, 49, 35, s.body);
  p.Line(10, 28, 49, 28, s.light);
  p.Ellipse(28, 24, 10, 5, s.shade);
  p.Ellipse(27, 23, 6, 3, s.body);
  p.Line(37, 23, 56, 20, kBlack, 2);
}

// A field gun: trails, wheels, shield and a raised barrel.
void Gun(Picture& p, const Side& s) {
  p.Line(10, 44, 30, 34, s.shade, 2);
  p.Line(50, 44, 30, 34, s.shade, 2);
  p.Ellipse(22, 38, 6, 6, kBlack);
  p.Ellipse(22, 38, 3, 3, kGrey);
  p.Ellipse(38, 38, 6, 6, kBlack);
  p.Ellipse(38, 38, 3, 3, kGrey);
  p.Rect(24, 26, 36, 33, s.body);
  p.Line(30, 28, 55, 8, s.shade, 3);
}

// One soldier with a rifle, his head at (c, l).
void Soldier(Picture& p, const Side& s, int c, int l) {
  p.Ellipse(c, l, 2, 2, kClay);
  p.Rect(c - 2, l - 3, c + 2, l - 2, s.shade);
  p.Rect(c - 2, l + 3, c + 2, l + 10, s.body);
  p.Line(c - 1, l + 11, c - 3, l + 17, s.shade);
  p.Line(c + 1, l + 11, c + 3, l + 17, s.shade);
  p.Line(c + 3, l + 2, c + 7, l + 12, kBark);
}

// Three soldiers.
void Infantry(Picture& p, const Side& s) {
  Soldier(p, s, 16, 24);
  Soldier(p, s, 30, 20);
  Soldier(p, s, 44, 26);
}

// A fighter seen from above, nose to the right.
void Fighter(Picture& p, const Side& s) {
  p.Ellipse(30, 25, 22, 4, s.body);
  p.Triangle(22, 25, 34, 4, 38, 25, s.shade);
  p.Triangle(22, 25, 34, 46, 38, 25, s.shade);
  p.Triangle(6, 25, 12, 15, 12, 35, s.light);
  p.Ellipse(40, 25, 4, 2, kIce);
  p.Line(52, 19, 52, 31, kDarkGrey);
}

// A four-engined bomber seen from above.
void Bomber(Picture& p, const Side& s) {
  p.Ellipse(30, 25, 26, 5, s.body);
  p.Rect(24, 3, 34, 47, s.shade);
  p.Rect(4, 14, 9, 36, s.light);
  for (int l : {10, 18, 32, 40}) p.Ellipse(38, l, 3, 2, kBlack);
  p.Ellipse(50, 25, 4, 3, kIce);
}

// A warship on the water: hull, superstructure, funnel and two turrets.
void Ship(Picture& p, const Side& s) {
  p.Rect(6, 34, 50, 41, s.body);
  p.Triangle(50, 34, 58, 34, 50, 41, s.body);
  p.Line(6, 41, 54, 41, s.shade);
  p.Rect(20, 26, 38, 33, s.light);
  p.Rect(26, 18, 32, 25, s.shade);
  p.Rect(33, 12, 36, 25, kDarkGrey);
  p.Line(12, 31, 20, 29, kBlack, 2);
  p.Line(40, 30, 48, 28, kBlack, 2);
  for (int c = 2; c < 58; c += 5) p.Line(c, 45, c + 3, 44, kBlue);
}

// Open grassland.
void Clear(Picture& p) {
  p.Hex(kLightGreen);
  for (int i = 0; i < 40; ++i) p.HexDot((i * 37) % 60, (i * 23) % 50, kGreen);
}

// Trees on green.
void Forest(Picture& p) {
  p.Hex(kSage);
  for (auto [c, l] : {std::pair{18, 14}, {34, 10}, {46, 22}, {26, 28}, {14, 34}, {40, 38}}) {
    p.Rect(c - 1, l + 5, c + 1, l + 9, kBark);
    p.Ellipse(c, l + 2, 6, 6, kPine);
    p.Ellipse(c - 1, l, 3, 3, kMoss);
  }
}

// Waves on deep water.
void Ocean(Picture& p) {
  p.Hex(kSea);
  for (int l = 6; l < 48; l += 8)
    for (int c = (l % 16 == 6) ? 8 : 14; c < 54; c += 12) {
      p.HexDot(c, l, kBlue);
      p.HexDot(c + 1, l - 1, kBlue);
      p.HexDot(c + 2, l - 1, kBlue);
      p.HexDot(c + 3, l, kBlue);
    }
}

// Two snow-capped peaks.
void Mountain(Picture& p) {
  p.Hex(kOlive);
  p.Triangle(8, 42, 26, 8, 44, 42, kDarkGrey);
  p.Triangle(26, 8, 21, 17, 31, 17, kWhite);
  p.Triangle(28, 44, 42, 18, 54, 44, kGrey);
  p.Triangle(42, 18, 38, 25, 46, 25, kWhite);
}

// Sand with dunes.
void Desert(Picture& p) {
  p.Hex(kSand);
  for (int i = 0; i < 60; ++i) p.HexDot((i * 41) % 60, (i * 17) % 50, kDune);
  p.Line(10, 32, 30, 28, kStraw);
  p.Line(30, 28, 52, 34, kStraw);
}

// Houses with red roofs.
void Town(Picture& p) {
  p.Hex(kLightGreen);
  for (auto [c, l] : {std::pair{14, 18}, {30, 10}, {40, 26}, {22, 32}}) {
    p.Rect(c, l + 4, c + 9, l + 11, kSilver);
    p.Triangle(c - 1, l + 4, c + 5, l - 1, c + 10, l + 4, kBrick);
    p.Rect(c + 4, l + 8, c + 5, l + 11, kBark);
  }
}

// Grassland with a winding river.
void River(Picture& p) {
  Clear(p);
  for (int c = 0; c < 60; ++c) {
    const int l = 25 + (c % 20 < 10 ? c % 10 : 10 - c % 10) - 5;
    for (int t = -2; t <= 2; ++t) p.HexDot(c, l + t, t == -2 ? kSea : kBlue);
  }
}

// Pools and reeds.
void Swamp(Picture& p) {
  p.Hex(kMoss);
  for (auto [c, l] : {std::pair{18, 16}, {38, 14}, {28, 34}, {46, 32}}) p.Ellipse(c, l, 6, 2, kSea);
  for (int c = 10; c < 52; c += 7) p.Line(c, 26, c + 1, 20, kOlive);
}

// Rocks on olive ground.
void Rough(Picture& p) {
  p.Hex(kOlive);
  for (auto [c, l] : {std::pair{16, 14}, {36, 12}, {28, 28}, {44, 34}, {14, 34}}) {
    p.Ellipse(c, l, 4, 3, kEarth);
    p.Ellipse(c - 1, l - 1, 2, 1, kClay);
  }
}

// Snow with a lone fir.
void Snow(Picture& p) {
  p.Hex(kSnow);
  for (int i = 0; i < 30; ++i) p.HexDot((i * 29) % 60, (i * 31) % 50, kIce);
  p.Triangle(30, 14, 22, 30, 38, 30, kPine);
  p.Rect(29, 31, 31, 35, kBark);
}

// A runway and a hangar.
void Airfield(Picture& p) {
  Clear(p);
  p.Rect(8, 21, 51, 28, kGrey);
  for (int c = 12; c < 50; c += 8) p.Rect(c, 24, c + 3, 25, kWhite);
  p.Rect(40, 8, 48, 16, kSteel);
  p.Triangle(39, 8, 44, 4, 49, 8, kRed);
}

// Two crossing roads.
void Road(Picture& p) {
  Clear(p);
  p.Line(0, 25, 59, 25, kClay, 3);
  p.Line(30, 0, 30, 49, kClay, 3);
  p.Rect(27, 22, 33, 28, kYellow);
}

using Drawing = std::function<void(Picture&)>;

// Converts the picture as "Convert bmp to shp" does and returns its image record; with
// originAtCorner the picture is first moved so that its box starts at column 0, line 0.
std::vector<uint8_t> Convert(WorkingState& state, const Drawing& draw, bool originAtCorner) {
  state.importedBmpWidth = kWidth;
  state.importedBmpHeight = kHeight;
  Picture picture(state);
  draw(picture);
  Conversion converted = ConvertBitmap(state, false);
  if (!converted.status) {
    std::fprintf(stderr, "kestrup-make-demo: %s\n", converted.status.message.c_str());
    std::exit(1);
  }
  if (!originAtCorner || (converted.header.Left == 0 && converted.header.Top == 0))
    return converted.record;
  // Moves the picture up and left until its box starts at column 0, line 0, so that a negative
  // Left and Top can later name a point inside it without changing what is drawn.
  const int left = converted.header.Left, top = converted.header.Top;
  const std::vector<uint8_t> indices(state.ShpFrame.begin(), state.ShpFrame.end());
  const Drawing shifted = [&](Picture& p) {
    for (int l = top; l < kHeight; ++l)
      for (int c = left; c < kWidth; ++c) {
        const int index = indices[static_cast<size_t>(c) * kFrameHeight + l];
        if (index != kTransparent) p.Dot(c - left, l - top, index);
      }
  };
  return Convert(state, shifted, false);
}

// Stores a signed 32-bit value, little-endian, at byte `at` of the record.
void PutSigned(std::vector<uint8_t>& record, int at, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i)
    record[static_cast<size_t>(at + i)] = static_cast<uint8_t>(u >> (8 * i));
}

// The signed 32-bit value at byte `at` of the record.
int32_t GetSigned(const std::vector<uint8_t>& record, int at) {
  uint32_t u = 0;
  for (int i = 3; i >= 0; --i) u = u * 256 + record[static_cast<size_t>(at + i)];
  return static_cast<int32_t>(u);
}

// Gives the record an origin at (c, l) inside its picture, as Steel Panthers icons have: Left
// and Top become -c and -l, Right and Bottom shrink by as much; the coded lines stay as they are.
void MoveOrigin(std::vector<uint8_t>& record, int c, int l) {
  PutSigned(record, 8, -c);
  PutSigned(record, 12, -l);
  PutSigned(record, 16, GetSigned(record, 16) - c);
  PutSigned(record, 20, GetSigned(record, 20) - l);
}

// A winter coat: every index of the full palette below 240 set to a paler colour, in 6-bit units.
PaletteBlockEntries WinterBlock(const Palette& pal) {
  PaletteBlockEntries block = FullPaletteBlock(pal);
  for (PaletteEntry& e : block)
    for (int i = 1; i <= 3; ++i) e[i] = static_cast<uint8_t>((e[i] + 63 * 2) / 3);
  return block;
}

// A Paintshop palette of the built-in colours at dusk (each component at three quarters), so that
// "Load a color palette" has a file to load and visibly changes the full palette.
Status WriteDuskPalette(const std::string& path) {
  std::string text = "JASC-PAL\n0100\n256\n";
  for (const Rgb& c : kBuiltInFullPal)
    text += std::to_string(c.r * 3 / 4) + " " + std::to_string(c.g * 3 / 4) + " " +
            std::to_string(c.b * 3 / 4) + "\n";
  std::unique_ptr<AtomicFile> file = AtomicFile::Create(path);
  if (!file) return Status::Fail(FormatMessage("Could not open file %s.", path));
  if (!file->Write(reinterpret_cast<const uint8_t*>(text.data()), text.size()) || !file->Commit())
    return Status::Fail(WriteFailedMessage(path));
  return Status::Ok();
}

// Writes the palette file (when named) and the demo sprite file.
int Run(const std::string& out, const std::string& palette) {
  if (!palette.empty()) {
    const Status written = WriteDuskPalette(palette);
    if (!written) {
      std::fprintf(stderr, "kestrup-make-demo: %s\n", written.message.c_str());
      return 1;
    }
  }
  WorkingState state;
  const std::vector<Side> sides = {{kFieldGrey, kDarkGrey, kSilver},
                                   {kDrab, kBark, kKhaki},
                                   {kGreen, kPine, kLightGreen},
                                   {kRust, kEarth, kOrange}};
  const std::vector<std::function<void(Picture&, const Side&)>> units = {Tank,    Gun,    Infantry,
                                                                         Fighter, Bomber, Ship};
  const std::vector<Drawing> terrain = {Clear, Forest, Ocean, Mountain, Desert, Town,
                                        River, Swamp,  Rough, Airfield, Road};
  std::vector<NewShpImage> images;
  const std::vector<PaletteBlockEntries> blocks = {WinterBlock(state.FullPal)};
  auto addUnits = [&](const Side& side, bool spIcon, int block) {
    for (const auto& unit : units) {
      std::vector<uint8_t> record = Convert(
          state, [&](Picture& p) { unit(p, side); }, spIcon);
      if (spIcon) MoveOrigin(record, GetSigned(record, 16) / 2, GetSigned(record, 20) * 2 / 3);
      images.push_back(NewShpImage{record, block});
    }
  };
  // The images with a palette block come last: the collage draws an image without a block with
  // the palette the image before it left, so a block early on would tint everything after it.
  addUnits(sides[0], false, -1);
  addUnits(sides[1], false, -1);
  addUnits(sides[3], true, -1);
  for (const Drawing& hex : terrain) images.push_back(NewShpImage{Convert(state, hex, false), -1});
  addUnits(sides[2], false, 0);
  images.push_back(NewShpImage{Convert(state, Snow, false), 0});
  const Status written = WriteShpFile(images, blocks, out);
  if (!written) {
    std::fprintf(stderr, "kestrup-make-demo: %s\n", written.message.c_str());
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace kestrup::demo

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: kestrup-make-demo OUT.shp [OUT.pal]\n");
    return 2;
  }
  return kestrup::demo::Run(argv[1], argc == 3 ? argv[2] : "");
}
