/*
 * Matches typed text against a list of labels in stages: exactly, then with blanks and case
 * folded, then by edit distance. Only the last stage fills the list of near entries, and it never
 * sets an index.
 */
#include "styles/labels.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "styles/catalogue.h"
#include "styles/post_process.h"

namespace tl {

namespace {

std::string folded(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Levenshtein distance kept in a single row: before pass i, row[j] holds the cost of turning the
// first i - 1 characters of a into the first j of b.
std::size_t edit_distance(const std::string& a, const std::string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // Saved before being overwritten, as it is the next column's diagonal.
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

LabelMatch match_label(const std::vector<std::string_view>& labels, std::string_view typed) {
  LabelMatch m;
  // The whole list is searched exactly first, so an earlier label that differs only in case cannot
  // win over an exact one.
  for (std::size_t i = 0; i < labels.size(); ++i)
    if (labels[i] == typed) return {static_cast<int>(i), {}};
  const std::string wanted = folded(typed);
  // Blank input gets no suggestions; otherwise very short labels would count as close.
  if (wanted.empty()) return m;
  std::vector<std::size_t> distance(labels.size());
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const std::string label = folded(labels[i]);
    if (label == wanted) return {static_cast<int>(i), {}};
    distance[i] = edit_distance(wanted, label);
  }
  if (labels.empty()) return m;
  // A 9-letter entry allows 2 slips, a 16-letter one 4. Ties are all returned, in list order.
  const std::size_t best = *std::min_element(distance.begin(), distance.end());
  // Close means a few typing slips, not half the word.
  if (best > std::max<std::size_t>(2, wanted.size() / 4)) return m;
  for (std::size_t i = 0; i < labels.size(); ++i)
    if (distance[i] == best) m.nearest.push_back(static_cast<int>(i));
  return m;
}

std::vector<std::string_view> style_labels() {
  std::vector<std::string_view> labels;
  for (const StyleEntry& e : style_catalogue()) labels.push_back(e.label);
  return labels;
}

std::vector<std::string_view> post_process_labels() {
  std::vector<std::string_view> labels;
  for (int entry = 0; entry < kPostProcessCount; ++entry) labels.push_back(post_process_label(entry));
  return labels;
}

}  // namespace tl
