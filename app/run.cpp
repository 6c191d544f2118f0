// The run: the program's whole life from its first step to the end, on the
// run's thread the runtime starts for it.

#include "run.hpp"

#include "clipboard.hpp"
#include "events.hpp"
#include "scan.hpp"
#include "tone.hpp"
#include "wait.hpp"
#include "window.hpp"

#include <string>

namespace {

// The host under which YouTube serves its watch pages.
const std::string site_host = "www.youtube.com";

} // namespace

// Each step is followed by the runtime's event check, so that a close request
// or a pause from the user reaches this thread between steps.
void run()
{
    set_window_title("Brantivo");
    check_events();
    use_surface(new_surface(1, 1, 8));
    check_events();

    // The member name as the advertisement's debug data spells it: addocid": "
    const std::string quote(1, static_cast<char>(34));
    const std::string search_key = "addocid" + quote + ": " + quote;
    check_events();

    const auto [found, ad_id] = scan(search_key);
    check_events();

    // A key that ends the text leaves ad_id empty; writing then would replace
    // the user's text with a bare address for nothing, so only an id is written.
    // The high tone promises a link on the clipboard: a write that failed
    // gets the low one.
    bool written = false;
    if (found && !ad_id.empty()) {
        const std::string watch_url = "https://" + site_host + "/watch?v=" + ad_id;
        written = write_clipboard_text(watch_url);
        check_events();
    }

    if (!written) {
        play_tone(44, 2);
        check_events();
        wait_seconds(1);
        end_program();
    }
    play_tone(1000, 1);
    check_events();
    wait_seconds(2);
    end_program();
}
