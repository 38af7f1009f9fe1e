/*
 * Converts a SpriteFolder to and from its JSON manifest, with the base64 and UTF-8 helpers for
 * texts. ParseManifest parses the text and hands the root to a Reader, which fills the folder part
 * by part and ends with a check of the whole. Palettes are read before the sheet and the images,
 * because those name palettes by number. ManifestText writes the same keys back, with one image or
 * palette to a line. Numbers in the JSON count from 1, indices in memory from 0, and a null
 * palette is -1 in memory.
 */
#include "sprites_manifest.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>

namespace kestrup::cli {
namespace {

using Json = nlohmann::ordered_json;

// A digit's position is its 6-bit value: Base64Encode indexes this string and Base64Decode
// searches it.
constexpr char kBase64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The eight header fields, in the order of the file, with the values each may hold.
struct HeaderField {
  const char* name;
  int64_t min;
  int64_t max;
};
// FieldsOf and HeaderOfFields go by position, so all three must keep the same order. Reader::Image
// enforces these limits, and they are what lets HeaderOfFields narrow the values without loss.
constexpr std::array<HeaderField, 8> kHeaderFields = {{
    {"LastLine", 0, 65535},
    {"LastCol", 0, 65535},
    {"XOffs", 0, 65535},
    {"YOffs", -32768, 32767},
    {"Left", std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()},
    {"Top", std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()},
    {"Right", std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()},
    {"Bottom", std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()},
}};

std::array<int64_t, 8> FieldsOf(const ShpImageHeader& h) {
  return {h.LastLine, h.LastCol, h.XOffs(), h.YOffs(), h.Left, h.Top, h.Right, h.Bottom};
}

ShpImageHeader HeaderOfFields(const std::array<int64_t, 8>& f) {
  ShpImageHeader h;
  h.LastLine = static_cast<int32_t>(f[0]);
  h.LastCol = static_cast<int32_t>(f[1]);
  // YOffs goes into the upper 16 bits as its two's complement pattern and XOffs into the lower:
  // XOffs 5 with YOffs -2 gives 0xFFFE0005. XOffs must lie within 0..65535, or it would spill into
  // the upper half.
  h.XYOffs = static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(f[3])) << 16) |
                                  static_cast<uint32_t>(f[2]));
  h.Left = static_cast<int32_t>(f[4]);
  h.Top = static_cast<int32_t>(f[5]);
  h.Right = static_cast<int32_t>(f[6]);
  h.Bottom = static_cast<int32_t>(f[7]);
  return h;
}

// A number or null: the block a number names (1-based in the manifest, 0-based here).
Json BlockRef(int block) { return block < 0 ? Json(nullptr) : Json(block + 1); }

// Json is the ordered kind, so keys appear in the order they are assigned. The picture and palette
// keys are always written, as null when there is none; sameRecordAs, cell and record are left out
// instead, and Reader::Image takes their absence as none.
Json ImageJson(const SpriteFolder& folder, size_t k) {
  const FolderImage& image = folder.images[k];
  Json j;
  j["number"] = k + 1;
  j["picture"] = image.picture.empty() ? Json(nullptr) : Json(image.picture);
  Json header;
  const std::array<int64_t, 8> fields = FieldsOf(image.header);
  for (size_t i = 0; i < kHeaderFields.size(); ++i) header[kHeaderFields[i].name] = fields[i];
  j["header"] = header;
  j["palette"] = BlockRef(image.block);
  if (image.sameRecordAs >= 0) j["sameRecordAs"] = image.sameRecordAs + 1;
  if (image.cellCol >= 0) j["cell"] = Json::array({image.cellCol, image.cellLine});
  if (!image.record.empty()) j["record"] = Base64Encode(image.record);
  return j;
}

Json BlockJson(const SpriteBlock& block, size_t b) {
  Json j;
  j["number"] = b + 1;
  Json users = Json::array();
  for (const int k : block.images) users.push_back(k + 1);
  j["images"] = users;
  Json entries = Json::array();
  // The four bytes are index, red, green and blue, in the order Reader::Block reads them back.
  for (const PaletteEntry& e : block.entries)
    entries.push_back(Json::array({e[0], e[1], e[2], e[3]}));
  j["entries"] = entries;
  return j;
}

// Reads the parts of a parsed manifest; the first fault ends it, with its message.
class Reader {
 public:
  explicit Reader(const std::string& name) : name_(name) {}

  // The format is tested before the other fields, so a manifest of another format is refused for
  // its number and not for some field it happens to lack. When this returns false, the folder may
  // be partly filled and message() holds the reason.
  bool Read(const Json& root, SpriteFolder* folder) {
    if (!root.is_object()) return Fault("", "is no JSON object");
    int64_t format = 0;
    if (!Int(root, "format", "", 0, std::numeric_limits<int32_t>::max(), &format)) return false;
    if (format != kManifestFormat)
      return Fault("", "has format " + std::to_string(format) + "; this kestrup-cli reads format " +
                           std::to_string(kManifestFormat));
    folder->format = static_cast<int>(format);
    if (!Magic(root, folder)) return false;
    const Json* images = Array(root, "images", "");
    const Json* blocks = Array(root, "palettes", "");
    if (images == nullptr || blocks == nullptr) return false;
    if (images->size() > static_cast<size_t>(kMaxImages))
      return Fault("", "lists " + TooManyImagesText(images->size()));
    for (size_t b = 0; b < blocks->size(); ++b)
      if (!Block((*blocks)[b], b, folder)) return false;
    if (root.contains("sheet") && !root["sheet"].is_null() && !Sheet(root["sheet"], folder))
      return false;
    for (size_t k = 0; k < images->size(); ++k)
      if (!Image((*images)[k], k, folder)) return false;
    if (root.contains("layout") && !Layout(root["layout"], folder)) return false;
    // Runs last because it is given the complete folder; the steps before it look at one part at a
    // time. Its message gets the manifest's name and a full stop, to match those of Fault.
    const Status check = CheckSpriteFolder(*folder);
    if (!check) message_ = name_ + ": " + check.message + ".";
    return check.ok;
  }

  // Meaningful only after Read has returned false.
  const std::string& message() const { return message_; }

 private:
  // Returns false so that a caller can record the message and leave in one statement. With the
  // name "m.json", an empty `where` gives "m.json is no JSON object." and "image 3" gives "m.json:
  // image 3 is no JSON object."
  bool Fault(const std::string& where, const std::string& what) {
    message_ = name_ + (where.empty() ? " " : ": " + where + " ") + what + ".";
    return false;
  }

  // A null result means the fault is already recorded, so callers just return false. The pointer
  // reaches into `object` and is valid only as long as that lives.
  const Json* Member(const Json& object, const char* key, const std::string& where) {
    // Must come before the lookup: operator[] on a const object requires that the key exists.
    if (!object.contains(key)) {
      Fault(where, std::string("has no \"") + key + "\"");
      return nullptr;
    }
    return &object[key];
  }

  const Json* Array(const Json& object, const char* key, const std::string& where) {
    const Json* v = Member(object, key, where);
    if (v != nullptr && !v->is_array()) {
      Fault(where, std::string("\"") + key + "\" must be a list");
      return nullptr;
    }
    return v;
  }

  // A whole number within min..max.
  bool IntValue(const Json& v, const std::string& what, const std::string& where, int64_t min,
                int64_t max, int64_t* out) {
    // The library stores 3.0 as a floating-point number, so it is refused even though its value is
    // whole.
    bool ok = v.is_number_integer();
    if (ok && v.is_number_unsigned()) {
      // Parsed non-negative integers are held as unsigned 64-bit values, and the upper half of
      // that range does not fit int64_t. Without this test 18446744073709551615 would become -1
      // and could pass a range that allows negative numbers.
      const uint64_t u = v.get<uint64_t>();
      ok = u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
      *out = static_cast<int64_t>(u);
    } else if (ok) {
      *out = v.get<int64_t>();
    }
    if (ok && *out >= min && *out <= max) return true;
    return Fault(where, what + " must be a whole number from " + std::to_string(min) + " to " +
                            std::to_string(max));
  }

  bool Int(const Json& object, const char* key, const std::string& where, int64_t min, int64_t max,
           int64_t* out) {
    const Json* v = Member(object, key, where);
    return v != nullptr && IntValue(*v, std::string("\"") + key + "\"", where, min, max, out);
  }

  // null, or the number of an existing palette block (1-based).
  bool BlockNumber(const Json& v, const std::string& where, const SpriteFolder& folder,
                   int* block) {
    if (v.is_null()) {
      *block = -1;
      return true;
    }
    int64_t number = 0;
    if (!IntValue(v, "\"palette\"", where, 1, std::numeric_limits<int32_t>::max(), &number))
      return false;
    // Read has taken in the whole palette list by now, so its size is final. With three palettes,
    // number 3 becomes index 2 and number 4 is refused.
    if (number > static_cast<int64_t>(folder.blocks.size()))
      return Fault(where, "names palette " + std::to_string(number) + ", which does not exist");
    *block = static_cast<int>(number - 1);
    return true;
  }

  // null or absent for none, else a string.
  bool OptionalString(const Json& object, const char* key, const std::string& where,
                      std::string* out) {
    // Leaves `out` as it was, so callers pass an empty string and test empty() to learn that there
    // is none.
    if (!object.contains(key) || object[key].is_null()) return true;
    if (!object[key].is_string())
      return Fault(where, std::string("\"") + key + "\" must be a text or null");
    *out = object[key].get<std::string>();
    // A written "" is refused because callers could not tell it from an absent key.
    if (out->empty()) return Fault(where, std::string("\"") + key + "\" is empty");
    return true;
  }

  bool Magic(const Json& root, SpriteFolder* folder) {
    const Json* magic = Array(root, "magic", "");
    if (magic == nullptr) return false;
    if (magic->size() != 4) return Fault("", "\"magic\" must list 4 bytes");
    for (size_t i = 0; i < 4; ++i) {
      int64_t v = 0;
      if (!IntValue((*magic)[i], "each byte of \"magic\"", "", 0, 255, &v)) return false;
      folder->magic[i] = static_cast<uint8_t>(v);
    }
    return true;
  }

  bool Number(const Json& object, size_t position, const std::string& where) {
    int64_t number = 0;
    if (!Int(object, "number", where, 1, std::numeric_limits<int32_t>::max(), &number))
      return false;
    // The third element, at position 2, must carry number 3. This lets the rest of the reader turn
    // a number into a list index by subtracting 1.
    if (number != static_cast<int64_t>(position) + 1)
      return Fault(where, "has number " + std::to_string(number) +
                              "; the list must be numbered 1, 2, 3, ... in its order");
    return true;
  }

  bool Block(const Json& j, size_t b, SpriteFolder* folder) {
    const std::string where = "palette " + std::to_string(b + 1);
    if (!j.is_object()) return Fault(where, "is no JSON object");
    if (!Number(j, b, where)) return false;
    // Added before its lists are read, so a fault further down leaves an incomplete block in the
    // folder; Read then returns false.
    SpriteBlock& block = folder->blocks.emplace_back();
    const Json* users = Array(j, "images", where);
    const Json* entries = Array(j, "entries", where);
    if (users == nullptr || entries == nullptr) return false;
    for (const Json& u : *users) {
      int64_t number = 0;
      // The images are not read yet, so the number is held to kMaxImages and not to the length of
      // their list.
      if (!IntValue(u, "each of \"images\"", where, 1, kMaxImages, &number)) return false;
      block.images.push_back(static_cast<int>(number - 1));
    }
    for (const Json& e : *entries) {
      if (!e.is_array() || e.size() != 4)
        return Fault(where, "has an entry that is not [index, red, green, blue]");
      PaletteEntry entry{};
      for (size_t i = 0; i < 4; ++i) {
        int64_t v = 0;
        if (!IntValue(e[i], "each value of an entry", where, 0, 255, &v)) return false;
        entry[i] = static_cast<uint8_t>(v);
      }
      block.entries.push_back(entry);
    }
    return true;
  }

  // The order of the file's parts: "image N" for the record image N holds, "palette N".
  bool Layout(const Json& j, SpriteFolder* folder) {
    if (!j.is_array()) return Fault("", "\"layout\" must be a list");
    for (const Json& part : j) {
      // A part that is no string becomes an empty text, which has neither prefix and so ends in
      // the same fault as a misspelt one.
      const std::string text = part.is_string() ? part.get<std::string>() : std::string();
      const bool block = text.rfind("palette ", 0) == 0;
      // The lengths of "palette " and "image ". The condition below tests the prefix before it
      // calls substr, which would throw for a text shorter than this offset. "palette 2" leaves
      // "2" and is stored as a block with index 1.
      const size_t digits = block ? 8 : 6;
      int32_t number = 0;
      if ((!block && text.rfind("image ", 0) != 0) || !ParseNumber(text.substr(digits), &number) ||
          number < 1)
        return Fault("", "\"layout\" must list texts \"image N\" and \"palette N\"");
      folder->order.push_back(FilePart{block, number - 1});
    }
    return true;
  }

  // Plain decimal digits that fit in 32 bits.
  static bool ParseNumber(const std::string& text, int32_t* value) {
    // At most nine digits, so the largest value is 999999999 and std::stoi cannot overflow. The
    // digit test also keeps out signs and leading spaces, which std::stoi would accept.
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos)
      return false;
    *value = std::stoi(text);
    return true;
  }

  bool Sheet(const Json& j, SpriteFolder* folder) {
    const std::string where = "the sheet";
    if (!j.is_object()) return Fault(where, "is no JSON object");
    FolderSheet sheet;
    int64_t width = 0, height = 0, columns = 0;
    if (!OptionalString(j, "picture", where, &sheet.picture)) return false;
    // OptionalString lets a missing or null picture pass, but a sheet cannot do without one.
    if (sheet.picture.empty()) return Fault(where, "has no \"picture\"");
    if (!Int(j, "cellWidth", where, 1, kFrameWidth, &width) ||
        !Int(j, "cellHeight", where, 1, kFrameHeight, &height) ||
        !Int(j, "columns", where, 1, kMaxImages, &columns))
      return false;
    const Json* palette = Member(j, "palette", where);
    if (palette == nullptr || !BlockNumber(*palette, where, *folder, &sheet.block)) return false;
    sheet.cellWidth = static_cast<int>(width);
    sheet.cellHeight = static_cast<int>(height);
    sheet.columns = static_cast<int>(columns);
    // The space between and around the cells, written since unpack took --gap and --margin.
    for (const auto& [key, value] : {std::pair{"gap", &sheet.gap}, {"margin", &sheet.margin}}) {
      // Stays 0 when the key is absent, so a manifest without "gap" or "margin" reads as a sheet
      // with no such space.
      int64_t n = 0;
      if (j.contains(key) && !Int(j, key, where, 0, kMaxSheetSpace, &n)) return false;
      *value = static_cast<int>(n);
    }
    // The sheet is built in a local and stored only here, so a refused field leaves folder->sheet
    // unset.
    folder->sheet = sheet;
    return true;
  }

  bool Image(const Json& j, size_t k, SpriteFolder* folder) {
    const std::string where = "image " + std::to_string(k + 1);
    if (!j.is_object()) return Fault(where, "is no JSON object");
    if (!Number(j, k, where)) return false;
    FolderImage& image = folder->images.emplace_back();
    if (!OptionalString(j, "picture", where, &image.picture)) return false;
    const Json* header = Member(j, "header", where);
    if (header == nullptr) return false;
    if (!header->is_object()) return Fault(where, "\"header\" must be a JSON object");
    std::array<int64_t, 8> fields{};
    for (size_t i = 0; i < kHeaderFields.size(); ++i)
      if (!Int(*header, kHeaderFields[i].name, where + " header", kHeaderFields[i].min,
               kHeaderFields[i].max, &fields[i]))
        return false;
    image.header = HeaderOfFields(fields);
    const Json* palette = Member(j, "palette", where);
    if (palette == nullptr || !BlockNumber(*palette, where, *folder, &image.block)) return false;
    // The upper limit k is the number of the image just before this one, so a record can refer
    // only backwards. For the first image k is 0, which leaves no valid number. Unlike "picture",
    // a null is refused here; the key has to be absent.
    if (j.contains("sameRecordAs")) {
      int64_t number = 0;
      if (!IntValue(j["sameRecordAs"], "\"sameRecordAs\"", where, 1, static_cast<int64_t>(k),
                    &number))
        return false;
      image.sameRecordAs = static_cast<int>(number - 1);
    }
    if (j.contains("cell")) {
      const Json& cell = j["cell"];
      int64_t col = 0, line = 0;
      if (!cell.is_array() || cell.size() != 2)
        return Fault(where, "\"cell\" must be [column, line] of its top-left pixel in the sheet");
      // The limits keep both values non-negative and make the casts to int below exact. A negative
      // column is what ImageJson takes as "no cell".
      if (!IntValue(cell[0], "the column of \"cell\"", where, 0,
                    std::numeric_limits<int32_t>::max(), &col) ||
          !IntValue(cell[1], "the line of \"cell\"", where, 0, std::numeric_limits<int32_t>::max(),
                    &line))
        return false;
      image.cellCol = static_cast<int>(col);
      image.cellLine = static_cast<int>(line);
    }
    std::string record;
    if (!OptionalString(j, "record", where, &record)) return false;
    // Valid base64 that is not empty decodes to at least one byte, so an empty image.record after
    // this line means that no record was given.
    if (!record.empty() && !Base64Decode(record, &image.record))
      return Fault(where, "\"record\" is not base64");
    if (!image.record.empty() && image.record.size() < static_cast<size_t>(kImageHeaderSize))
      return Fault(where, "\"record\" is shorter than the 24 bytes of a header");
    return true;
  }

  std::string name_;
  std::string message_;
};

}  // namespace

// Gives the length of the well-formed UTF-8 sequence that starts at `at`, 1 to 4 bytes, or 0 when
// there is none. `at` must lie inside the text. The lead byte settles the length and the limits of
// the second byte; the bytes after that need only be 80..BF.
size_t Utf8SequenceAt(std::string_view text, size_t at) {
  const auto byte = [&text](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  // C0 and C1 are left out because they could begin only overlong forms of ASCII. They end in the
  // 0 below, like a continuation byte standing alone and the leads from F5 up.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong form
    if (lead == 0xED) high = 0x9F;  // no surrogate
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // After F0 a second byte under 90 would spell a value below U+10000, which three bytes already
    // hold.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  // The length test comes first, so a sequence cut off by the end of the text is refused before
  // its missing bytes are read.
  if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (size_t i = 2; i < length; ++i)
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  return length;
}

// Copies valid UTF-8 unchanged and writes each other byte as a backslash, an x and two hex digits,
// so the result can go where only UTF-8 is allowed.
std::string EscapeNonUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const size_t length = Utf8SequenceAt(text, at);
    if (length == 0) {
      char escape[8];
      // Without the cast a negative char would be widened with its sign and print eight hex digits
      // in place of two.
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(text[at]));
      out += escape;
      // Skips just the one bad byte, so what follows is judged afresh: C3 41 gives the escape for
      // C3 and then a plain "A".
      ++at;
    } else {
      out.append(text.substr(at, length));
      at += length;
    }
  }
  return out;
}

std::string Base64Encode(const std::vector<uint8_t>& bytes) {
  std::string out;
  // Each group of up to three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t n = std::min<size_t>(3, bytes.size() - i);
    uint32_t v = static_cast<uint32_t>(bytes[i]) << 16;
    if (n > 1) v |= static_cast<uint32_t>(bytes[i + 1]) << 8;
    if (n > 2) v |= bytes[i + 2];
    // A group of n bytes fills n + 1 digits and "=" fills the rest. The single byte 4D makes v
    // 0x4D0000, whose first digits are 19 and 16, so the text is "TQ==".
    for (size_t d = 0; d < 4; ++d) out += d <= n ? kBase64Digits[(v >> (18 - 6 * d)) & 63] : '=';
  }
  return out;
}

// Strict decoding: line breaks, spaces and missing padding are refused. Empty text is valid and
// gives no bytes. After a false return `bytes` may still hold the groups decoded so far.
bool Base64Decode(std::string_view text, std::vector<uint8_t>* bytes) {
  bytes->clear();
  if (text.size() % 4 != 0) return false;
  bytes->reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    uint32_t v = 0;
    int padding = 0;
    for (size_t d = 0; d < 4; ++d) {
      const char c = text[i + d];
      int digit = -1;
      // "=" counts only in the last two places of the last group, and once it has appeared nothing
      // else may follow: "TQ==" passes, "TQ=A" does not.
      if (c == '=' && i + 4 == text.size() && d >= 2) {
        ++padding;
        digit = 0;
      } else if (padding == 0) {
        // The search stops at 64 characters so that a null character in the text cannot match the
        // terminator of kBase64Digits.
        const char* at = std::char_traits<char>::find(kBase64Digits, 64, c);
        if (at != nullptr) digit = static_cast<int>(at - kBase64Digits);
      }
      if (digit < 0) return false;
      v = v << 6 | static_cast<uint32_t>(digit);
    }
    // Padding tells how many of the three bytes are real: "TQ==" has two, so only the top byte,
    // 4D, is kept.
    bytes->push_back(static_cast<uint8_t>(v >> 16));
    if (padding < 2) bytes->push_back(static_cast<uint8_t>(v >> 8));
    if (padding < 1) bytes->push_back(static_cast<uint8_t>(v));
  }
  return true;
}

// The status is assigned only on failure, and the folder may be partly filled by then, so a caller
// must test the status before using the folder. `name` serves only the messages.
ManifestRead ParseManifest(std::string_view text, const std::string& name) {
  ManifestRead result;
  // Parsing without exceptions gives a discarded value for text that is not JSON; the parse is
  // then repeated with them, only to learn where and why. Its reason may be a syntax error or a
  // number too large for a double ("1e400"), so every exception of the library is caught.
  const Json root = Json::parse(text.begin(), text.end(), nullptr, false);
  if (root.is_discarded()) {
    std::string why = "it is not JSON";
    try {
      const Json again = Json::parse(text.begin(), text.end());
    } catch (const Json::exception& e) {
      why = e.what();
    }
    result.status = Status::Fail(name + " does not parse: " + why + ".");
    return result;
  }
  Reader reader(name);
  // The Reader reports the faults it checks for by returning false; an exception thrown on the
  // way, such as a failed allocation, is turned into a failed status here.
  try {
    if (!reader.Read(root, &result.folder)) result.status = Status::Fail(reader.message());
  } catch (const std::exception& e) {
    result.status = Status::Fail(name + " cannot be read: " + e.what() + ".");
  }
  return result;
}

// The outer object is put together by hand to control its line breaks, while the inner values come
// from dump(-1), which writes each on one line. The replace handler puts U+FFFD where a text is
// not valid UTF-8; the default handler would throw.
std::string ManifestText(const SpriteFolder& folder) {
  std::string text = "{\n  \"format\": " + std::to_string(folder.format) + ",\n";
  text += "  \"magic\": " +
          Json::array({folder.magic[0], folder.magic[1], folder.magic[2], folder.magic[3]})
              .dump(-1, ' ', false, Json::error_handler_t::replace) +
          ",\n";
  if (folder.sheet) {
    Json sheet;
    sheet["picture"] = folder.sheet->picture;
    sheet["cellWidth"] = folder.sheet->cellWidth;
    sheet["cellHeight"] = folder.sheet->cellHeight;
    sheet["columns"] = folder.sheet->columns;
    sheet["gap"] = folder.sheet->gap;
    sheet["margin"] = folder.sheet->margin;
    sheet["palette"] = BlockRef(folder.sheet->block);
    text += "  \"sheet\": " + sheet.dump(-1, ' ', false, Json::error_handler_t::replace) + ",\n";
  }
  text += "  \"images\": [\n";
  // JSON allows no comma after the last element, hence the test on k + 1. An empty list leaves
  // just the brackets, which is still valid.
  for (size_t k = 0; k < folder.images.size(); ++k)
    text += "    " + ImageJson(folder, k).dump(-1, ' ', false, Json::error_handler_t::replace) +
            (k + 1 < folder.images.size() ? ",\n" : "\n");
  text += "  ],\n";
  // An empty order writes no key at all, and Read leaves the order empty when the key is absent.
  if (!folder.order.empty()) {
    Json layout = Json::array();
    for (const FilePart& part : folder.order)
      layout.push_back((part.block ? "palette " : "image ") + std::to_string(part.index + 1));
    text += "  \"layout\": " + layout.dump(-1, ' ', false, Json::error_handler_t::replace) + ",\n";
  }
  // This list is always written and always last, so every part before it can end in a comma
  // whether or not the sheet and layout are there.
  text += "  \"palettes\": [\n";
  for (size_t b = 0; b < folder.blocks.size(); ++b)
    text += "    " +
            BlockJson(folder.blocks[b], b).dump(-1, ' ', false, Json::error_handler_t::replace) +
            (b + 1 < folder.blocks.size() ? ",\n" : "\n");
  text += "  ]\n}\n";
  return text;
}

}  // namespace kestrup::cli
