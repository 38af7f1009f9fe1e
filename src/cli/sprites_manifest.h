// sprites.json, the manifest of a sprite folder: the one place where it is read and written.
// The layout is documented in the README ("Sprite folders").
#pragma once

#include <string>
#include <string_view>

#include "core/sprite_folder.h"
#include "core/status.h"

namespace kestrup::cli {

struct ManifestRead {
  Status status;  // not ok: "NAME does not parse: ..." or "NAME: image 3: ...", naming the fault
  SpriteFolder folder;
};

// Reads a manifest from its bytes; `name` names it in the messages. Never throws: every fault of
// the text, its layout or its values gives a message, and a folder that passes is one that
// CheckSpriteFolder accepts.
ManifestRead ParseManifest(std::string_view text, const std::string& name);

// The manifest's text: one line for each image and each palette block, so that a change to one
// image shows as a change to one line.
std::string ManifestText(const SpriteFolder& folder);

// The length of the well-formed UTF-8 sequence at text[at] (1 to 4), or 0 when the byte there
// starts none: a stray continuation byte, an overlong form, a surrogate, a value past U+10FFFF or
// a sequence cut short.
size_t Utf8SequenceAt(std::string_view text, size_t at);

// The text with every byte that is not part of well-formed UTF-8 written as "\xFE" (a backslash,
// an x and two upper-case hex digits), so that a message never copies bytes a terminal or a log
// cannot show.
std::string EscapeNonUtf8(std::string_view text);

// Base64 (RFC 4648, with padding) of bytes, and back; false for text that is not base64.
std::string Base64Encode(const std::vector<uint8_t>& bytes);
bool Base64Decode(std::string_view text, std::vector<uint8_t>* bytes);

}  // namespace kestrup::cli
