// The font list and the font table of a session, as the window's font list changes them.
#pragma once

#include <string_view>

namespace tl {

class Session;

// The shell's choice in the font list: records it as the chosen family, drops
// every "@" from it and rebuilds the table from it with its outer blanks
// trimmed; an empty choice leaves every entry empty.
void reload_font_table(Session& session, std::string_view selected_family);

// Appends every installed family to the family list and sorts the list
// without regard to case.
void fill_font_list(Session& session);

}  // namespace tl
