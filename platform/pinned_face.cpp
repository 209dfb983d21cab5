/*
 * Checks a font file's bytes against a fixed size and hash, and words a missing or differing file
 * as one message.
 */
#include "platform/pinned_face.h"

#include <fstream>
#include <iterator>
#include <vector>

namespace tl {

bool is_pinned_face(std::span<const unsigned char> bytes) {
  if (bytes.size() != kPinnedFaceSize) return false;
  std::uint64_t h = 0xcbf29ce484222325ULL;
  // Xor comes before the multiply, wrapping at 64 bits; the reverse order gives a different hash.
  for (unsigned char c : bytes) h = (h ^ c) * 0x100000001b3ULL;
  return h == kPinnedFaceHash;
}

std::string pinned_face_problem() {
  std::ifstream in(kPinnedFacePath, std::ios::binary);
  const std::string what = std::string("the face letters are painted with (Liberation Sans 1.07.4, Debian's "
                                       "fonts-liberation) ");
  const std::string then = ": letters come from whatever face is installed under that name, and may differ from "
                           "other machines' (install fonts-liberation)";
  // A file that exists but cannot be opened also counts as missing.
  if (!in) return what + "is missing from " + kPinnedFacePath + then;
  // The extra parentheses stop this parsing as a function declaration.
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!is_pinned_face(bytes)) return what + "is not the file at " + std::string(kPinnedFacePath) + then;
  return {};
}

}  // namespace tl
