// Interim: placeholder until the service is written.
#include "clipboard.hpp"
void start_clipboard_service() {}
std::string read_clipboard_text() { return {}; }
void write_clipboard_text(std::string_view) {}
