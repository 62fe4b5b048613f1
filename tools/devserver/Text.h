#pragma once

#include <string>
#include <string_view>

namespace devserver {

// Code points of a UTF-8 text, letters folded to lower case (ASCII, Latin-1, Latin Extended-A,
// Greek, Cyrillic). Bytes that are not UTF-8 stay distinct so they only ever match themselves.
std::u32string foldCase(std::string_view text);
bool containsFolded(std::string_view text, const std::u32string& needle);

size_t codePoints(std::string_view utf8);
// Strips spaces, tabs and line breaks at both ends.
std::string trimmed(std::string_view text);
std::string lowerAscii(std::string_view text);

}  // namespace devserver
