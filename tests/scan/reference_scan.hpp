#pragma once

#include "scan.hpp"

#include <cmath>
#include <string>
#include <string_view>
#include <utility>

// The id scan walked literally, one step at a time, as the program first did
// it: every step reads the clipboard afresh, and positions are single-precision
// values rounded to the nearest integer, ties to even, wherever find_text or
// mid_text needs one. `clipboard` stands for a clipboard that does not change;
// each read of it ends at its first zero byte, like the clipboard's text
// format. The id it finds ends at its first control byte (below 32, or 127).
// The walk's cost grows with the number of carriage returns times the
// length of the text, and past 16,777,215 bytes the scan position stops
// growing, so it is for short texts only.
inline std::pair<bool, std::string> reference_scan(std::string_view clipboard, std::string_view search_key)
{
    const auto read_clipboard = [clipboard] { return std::string(clipboard.substr(0, clipboard.find('\0'))); };
    const auto len = [](std::string_view text) { return static_cast<float>(text.size()); };
    const auto whole = [](float position) { return std::llrint(position); };
    const std::string cr(1, '\r');

    float scan_pos = 1;
    while (scan_pos <= len(read_clipboard())) {
        const float line_start = static_cast<float>(find_text(whole(scan_pos), read_clipboard(), cr));
        float line_end = static_cast<float>(find_text(whole(scan_pos), read_clipboard(), cr));
        if (line_end == 0)
            line_end = len(read_clipboard()) + 1;
        const std::string segment_text = mid_text(read_clipboard(), whole(line_start), whole(line_end - line_start));
        if (find_text(upper(segment_text), upper(search_key)) > 0) {
            const float k = static_cast<float>(find_text(upper(segment_text), upper(search_key)));
            const float id_pos = len(search_key) + (line_start + k);
            const std::string ad_id = mid_text(read_clipboard(), whole(id_pos), 11);
            std::string::size_type id_end = 0;
            while (id_end < ad_id.size() && static_cast<unsigned char>(ad_id[id_end]) >= 32 && ad_id[id_end] != 127)
                ++id_end;
            return {true, ad_id.substr(0, id_end)};
        }
        scan_pos = 1 + line_end;
    }
    return {false, ""};
}
