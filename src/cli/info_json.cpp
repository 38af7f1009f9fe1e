#include "info_json.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "core/shp_load.h"
#include "core/shp_reader.h"
#include "loaded_shp.h"
#include "sprites_manifest.h"

namespace kestrup::cli {
namespace {

// A JSON string: quotes, backslashes and control characters escaped; UTF-8 as it is, so a UTF-8
// path stays readable. A byte that is not part of well-formed UTF-8 (a name in another encoding)
// becomes U+FFFD, the replacement character, so that the text is always valid UTF-8.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    const size_t length = Utf8SequenceAt(text, at);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      ++at;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += text[at];
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out.append(text, at, length);
    }
    at += length;
  }
  return out + "\"";
}

// "name": value
std::string Field(const char* name, int64_t value) {
  return std::string("\"") + name + "\": " + std::to_string(value);
}

// One image's object, from the tables and the header just read into CurHeader.
std::string ImageObject(const WorkingState& state, int number) {
  const ShpImageHeader& h = state.CurHeader;
  const std::vector<std::string> fields = {
      Field("number", number),
      Field("imageOffset", state.ImageOffsets[static_cast<size_t>(number)]),
      Field("paletteOffset", state.PaletteOffsets[static_cast<size_t>(number)]),
      Field("lastLine", h.LastLine),
      Field("lastCol", h.LastCol),
      Field("xOffs", h.XOffs()),
      Field("yOffs", h.YOffs()),
      Field("left", h.Left),
      Field("top", h.Top),
      Field("right", h.Right),
      Field("bottom", h.Bottom)};
  std::string out = "    {";
  for (size_t i = 0; i < fields.size(); ++i) out += (i ? ", " : "") + fields[i];
  return out + "}";
}

}  // namespace

std::string InfoJson(WorkingState& state, ByteSource& in, const std::string& path) {
  const int count = state.ImageCount();
  std::string out = "{\n";
  out += "  \"file\": " + Quoted(path) + ",\n";
  out += "  " + Field("count", count) + ",\n";
  out += "  " + Field("maxHeight", state.MaxHeight) + ",\n";
  out += "  " + Field("maxWidth", state.MaxWidth) + ",\n";
  out += "  \"images\": [";
  for (int k = 0; k < count; ++k) {
    ReadImageHeader(in, state, k);
    out += (k ? ",\n" : "\n") + ImageObject(state, k + 1);
  }
  out += count ? "\n  ]\n}\n" : "]\n}\n";
  return out;
}

int RunInfoJson(Context& ctx, const std::string& path) {
  if (std::optional<int> code = LoadQuietly(ctx, path)) return *code;
  std::optional<ByteSource> in = ByteSource::OpenFile(path);
  if (!in) return FailReading(ctx, OpenFailedMessage(path), path);
  ctx.out << InfoJson(ctx.state, *in, path);
  // The JSON holds what the damaged table says; the warning tells that it says nothing sound.
  const std::string warning = DamageWarning(ctx.state, in->Size());
  if (!warning.empty()) ctx.err << warning << '\n';
  return kExitOk;
}

}  // namespace kestrup::cli
