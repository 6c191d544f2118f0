#pragma once

#include <string>
#include <string_view>
#include <utility>

// Finds the advertisement's video id on the clipboard: the (up to) 11 bytes
// after the first occurrence of search_key, letters a to z matched in either
// case. Returns (found, ad_id); found can be true with an empty ad_id when the
// key ends the text.
std::pair<bool, std::string> scan(std::string_view search_key);

// The same walk over a text already read.
std::pair<bool, std::string> scan_text(std::string_view text, std::string_view search_key);

// Text operations with 1-based positions, 0 meaning "not found".
long long find_text(long long start, std::string_view text, std::string_view pattern);
long long find_text(std::string_view text, std::string_view pattern);
std::string mid_text(std::string_view text, long long start, long long length);
std::string upper(std::string_view text);
