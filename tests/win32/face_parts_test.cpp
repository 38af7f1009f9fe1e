// The pieces of kestrup.exe that work without a window: its picture canvas, the dialogs' filter
// text, the help text, the disabled button pictures and the UTF-8 boundary.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "app/places.h"
#include "artwork.h"
#include "core/canvas.h"
#include "core/painters.h"
#include "core/shp_format.h"
#include "picture.h"
#include "platform.h"
#include "text.h"

namespace kestrup::win32 {
namespace {

// A frame whose pixel (c, l) holds index (3 c + l) % 256 over a palette of distinct colours, so
// that a swapped channel or a shifted row shows.
std::unique_ptr<WorkingState> PatternState(int width, int height) {
  auto s = std::make_unique<WorkingState>();
  s->CurHeader.LastCol = width - 1;
  s->CurHeader.LastLine = height - 1;
  for (int c = 0; c < width; ++c) {
    for (int l = 0; l < height; ++l) s->ShpFrame.At(c, l) = static_cast<uint8_t>((3 * c + l) % 256);
  }
  for (int i = 0; i < 256; ++i) {
    s->CurPal[static_cast<size_t>(i)] = Rgb{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                                            static_cast<uint8_t>((i * 7) % 256)};
  }
  return s;
}

void ExpectSamePixels(const Canvas& a, const Canvas& b) {
  ASSERT_EQ(a.Width(), b.Width());
  ASSERT_EQ(a.Height(), b.Height());
  int differing = 0;
  for (int y = 0; y < a.Height(); ++y) {
    for (int x = 0; x < a.Width(); ++x) differing += a.GetPixel(x, y) != b.GetPixel(x, y);
  }
  EXPECT_EQ(differing, 0);
}

TEST(DibPicture, PaintersDrawTheSamePixelsAsIntoMemory) {
  const auto state = PatternState(300, 200);
  DibPicture picture(kFrameWidth, kFrameHeight, kAqua);
  RgbCanvas memory(kFrameWidth, kFrameHeight, kAqua);
  for (Canvas* canvas : {static_cast<Canvas*>(&picture), static_cast<Canvas*>(&memory)}) {
    EXPECT_TRUE(PaintFrame(*canvas, *state, {}));
    PaintPaletteGrid(*canvas, *state);
    // Rectangles and lines that reach past every edge are clipped alike.
    canvas->SetBrushColor(0x123456);
    canvas->FillRect(-20, 470, 700, 500);
    canvas->SetPenColor(0xABCDEF);
    canvas->SetPenWidth(3);
    canvas->MoveTo(-10, -10);
    canvas->LineTo(650, 490);
  }
  ExpectSamePixels(picture, memory);
  EXPECT_EQ(picture.GetPixel(-1, 0), 0u);
  EXPECT_EQ(picture.GetPixel(kFrameWidth, 0), 0u);
}

TEST(DibPicture, HoldsEachPixelAsTheBitmapTheScreenIsGiven) {
  // A 32-bit top-down DIB: blue in the lowest byte, rows from the top.
  DibPicture picture(4, 3, 0);
  picture.SetPixel(2, 1, PackColor(Rgb{0x11, 0x22, 0x33}));
  EXPECT_EQ(picture.Bits()[1 * 4 + 2], 0x00112233u);
  EXPECT_EQ(picture.Info().bmiHeader.biWidth, 4);
  EXPECT_EQ(picture.Info().bmiHeader.biHeight, -3);
  EXPECT_EQ(picture.Info().bmiHeader.biBitCount, 32);
  picture.SetPixel(4, 0, 0xFFFFFF);
  picture.SetPixel(0, 3, 0xFFFFFF);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(picture.Bits()[i] == 0, i != 6) << i;
}

TEST(DialogFilter, GivesTheDialogsPairsEndingInTwoNulls) {
  using namespace std::string_literals;
  const struct {
    const char* filter;
    std::wstring expected;
  } cases[] = {
      // Blanks before the patterns and a tab in the text, as the shp filter has them.
      {kShpOpenFilter, L"shp files (*.shp)\0*.SHP\0All files (*.*)\0*.*\0\0"s},
      {kPictureOpenFilter,
       L"Pictures (*.bmp;*.png)\0*.BMP;*.PNG\0Windows Bitmap (*.bmp)\0*.BMP\0PNG picture "
       L"(*.png)\0*.PNG\0\0"s},
      {"Windows Bitmap (*.bmp) | *.BMP", L"Windows Bitmap (*.bmp)\0*.BMP\0\0"s},
      {"Bitmaps|  *.BMP ;  ; *.DIB ", L"Bitmaps\0*.BMP;*.DIB\0\0"s},
      // A text without patterns offers every file.
      {"Everything|", L"Everything\0*.*\0\0"s},
      {"Bitmaps|*.BMP|Everything", L"Bitmaps\0*.BMP\0Everything\0*.*\0\0"s},
      {"", L"\0"s},
  };
  for (const auto& c : cases) EXPECT_EQ(DialogFilter(c.filter), c.expected) << c.filter;
}

TEST(HelpText, DropsTagsKeepsBlocksApartAndFindsTheTopic) {
  const std::string html =
      "<html><head><title>Not shown</title></head><body>\n"
      "<p>Before.</p>\n<h1><a name=\"intro\"></a>Kestrup &amp; its\n   help</h1>\n"
      "<p>One&nbsp;paragraph &lt;b&gt; &#233;t&#233; \xC3\xBC.</p>\n"
      "<ul><li>first</li>\n<li>second</li></ul><dl><dt>Term</dt><dd>What it is.</dd></dl>"
      "</body></html>";
  size_t at = 0;
  const std::wstring text = HelpText(html, "intro", &at);
  EXPECT_EQ(text,
            L"Before.\r\n\r\nKestrup & its help\r\n\r\nOne paragraph <b> \u00e9t\u00e9 "
            L"\u00fc.\r\n\r\n  \u2022 first\r\n  \u2022 second\r\n\r\nTerm\r\n      What it is.");
  EXPECT_EQ(text.substr(at, 7), L"Kestrup");
  HelpText(html, "missing", &at);
  EXPECT_EQ(at, 0u);
}

TEST(HelpText, TheHelpDocumentOpensAtItsIntroduction) {
  std::ifstream in(KESTRUP_HELP_DOCUMENT, std::ios::binary);
  ASSERT_TRUE(in) << KESTRUP_HELP_DOCUMENT;
  const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t at = 99;
  const std::wstring text = HelpText(html, "intro", &at);
  EXPECT_EQ(text.substr(at, 28), L"Kestrup, the shp file editor");
  EXPECT_EQ(text.find(L'<'), std::wstring::npos);
  EXPECT_EQ(text.find(L"\r\n\r\n\r\n"), std::wstring::npos);
}

TEST(DisabledGlyph, GreysTheMotifAndStrikesItThrough) {
  Glyph glyph;
  glyph.pixels.assign(kGlyphSize * kGlyphSize, 0);  // transparent
  const size_t corner = 2 * kGlyphSize + 2;         // far from the strike
  const size_t middle = 16 * kGlyphSize + 16;       // on it
  glyph.pixels[corner] = 0xFFD42020;                // opaque red
  const Glyph grey = DisabledGlyph(glyph);
  ASSERT_EQ(grey.pixels.size(), glyph.pixels.size());
  const uint32_t c = grey.pixels[corner];
  EXPECT_EQ(c >> 24, 0xFFu);
  EXPECT_EQ((c >> 16) & 0xFF, c & 0xFF);
  EXPECT_EQ((c >> 8) & 0xFF, c & 0xFF);
  EXPECT_GE(c & 0xFF, 128u);
  EXPECT_EQ(grey.pixels[middle], 0xFF606060u);
  EXPECT_EQ(grey.pixels[kGlyphSize * kGlyphSize - 1] >> 24, 0u);
  EXPECT_TRUE(DisabledGlyph(Glyph{}).Empty());
}

TEST(Text, NamesOutsideAsciiCrossTheBoundaryWhole) {
  const std::string name = "Panzer \xC3\x9C \xE6\x88\xA6\xE8\xBB\x8A \xF0\x9F\x9A\x80.shp";
  const std::wstring wide = Widen(name);
  EXPECT_EQ(wide, L"Panzer \u00dc \u6226\u8eca \U0001F680.shp");
  EXPECT_EQ(Narrow(wide), name);
  // Bytes that are no UTF-8, and a lone surrogate, become the replacement character.
  EXPECT_EQ(Widen("a\xFF"
                  "b"),
            L"a\uFFFDb");
  EXPECT_EQ(Narrow(std::wstring(L"a") + wchar_t{0xD800} + L"b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(Widen(""), L"");
}

}  // namespace
}  // namespace kestrup::win32
