#pragma once

// The other side of the clipboard in the tests: real programs (xclip, xsel,
// the clipboard writer) and small X clients that each play one part. Every X
// client here opens its own connection to the test display.

#include "command.hpp"

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>
#include <vector>

// True once `condition` holds, checked every 20 ms; false after `limit`.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit);

// The window that owns CLIPBOARD now, or None.
Window clipboard_owner();

// Puts a text on the clipboard with a real peer (xclip, xsel: `command` reads
// the text on its standard input). Both stay behind in the background and own
// the clipboard until someone else takes it, and may return before their
// background copy owns it: the put ends once the owner has changed. False when
// the peer failed or never took the clipboard within 5 s.
bool put_with_peer(const std::vector<std::string>& command, const std::string& text);

// Leaves the CLIPBOARD selection without an owner: takes it on a connection
// of its own, then closes that connection.
void clear_clipboard();

// A client that owns CLIPBOARD and serves `offers` (target name to bytes)
// from a thread of its own; other targets are refused. It lists its offers
// in its TARGETS, and answers each in the type of its target, but TEXT as
// COMPOUND_TEXT, as owners built on Xt choose to. The destructor closes its
// connection, which leaves the clipboard without an owner if it still owned
// it.
class fake_owner {
public:
    enum class behaviour {
        answers,
        answers_late,                 // each answer after 1.6 s
        stays_silent,                 // reads no request at all
        stalls_mid_transfer,          // INCR, the first piece, then nothing
        sends_endless_pieces,         // INCR, 1 MiB pieces that never end
        drips,                        // INCR, one byte every 0.9 s
        sends_slowly,                 // INCR, 64 KiB every 50 ms
        names_no_atom,                // answers with a property that is no atom
        answers_in_wrong_format,      // the text's type, but 32-bit items
        refuses_targets,              // as owners from before TARGETS
        lists_targets_among_no_atoms, // TARGETS: numbers that name no atom, then its own
        lists_two_million_targets,    // TARGETS: two million numbers, its own last
        lists_targets_as_text,        // TARGETS: their names, in a text
        answers_only_targets,         // TARGETS, and then nothing
        vanishes_when_asked,          // destroys its window at the first request
        vanishes_mid_transfer,        // INCR, the first piece, then destroys its window
        hands_on_when_asked           // at the first request: hand_on, a refusal, its window destroyed
    };

    // `hand_on` puts another owner in its place, as when someone copies
    // something else; this one then ends, as xclip does on losing the
    // clipboard.
    fake_owner(std::map<std::string, std::string> offers, behaviour how, std::function<void()> hand_on = {});
    ~fake_owner();
    fake_owner(const fake_owner&) = delete;
    fake_owner& operator=(const fake_owner&) = delete;

    // True once the first piece of an INCR transfer has gone out.
    bool first_piece_sent() const { return first_piece_sent_; }

private:
    void serve();
    void answer(const XSelectionRequestEvent& request);
    void answer_targets(const XSelectionRequestEvent& request);

    std::map<std::string, std::string> offers_;
    behaviour how_;
    std::function<void()> hand_on_;
    Display* display_;
    Window window_;
    std::atomic<bool> first_piece_sent_{false};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A fake_owner in a process of its own, which a test can kill as a real
// owner is killed. Its standard output and error go to /dev/null, so that it
// holds no pipe the test runner waits on. The process must be
// single-threaded when it starts one. It owns the clipboard once
// constructed; the destructor kills it if it still runs.
class owner_process {
public:
    owner_process(std::map<std::string, std::string> offers, fake_owner::behaviour how);
    ~owner_process();
    owner_process(const owner_process&) = delete;
    owner_process& operator=(const owner_process&) = delete;

    // True once the owner has sent the first piece of an INCR transfer,
    // false when it has not within `limit`.
    bool wait_for_first_piece(std::chrono::milliseconds limit);
    // Kills the owner with SIGKILL and waits for its end.
    void kill_now();

private:
    pid_t pid_ = -1;
    int news_ = -1; // what the owner reports: 'o' once it owns, 'p' once its first piece went out
};

// A clipboard manager reduced to its duty: it owns CLIPBOARD_MANAGER, and
// asked to convert it to SAVE_TARGETS it copies the clipboard's text under
// the targets the asker names, takes the clipboard and serves the copies.
// One that keeps no copy says it saved and does nothing, as a compositor's
// bridge may.
class fake_manager {
public:
    explicit fake_manager(bool keeps_copy = true);
    ~fake_manager();
    fake_manager(const fake_manager&) = delete;
    fake_manager& operator=(const fake_manager&) = delete;

    // True once a SAVE_TARGETS request has been carried out.
    bool saved() const { return saved_; }

private:
    void serve();
    void save(const XSelectionRequestEvent& request);
    void answer(const XSelectionRequestEvent& request);

    bool keeps_copy_;
    Display* display_;
    Window window_;
    std::map<Atom, std::string> copies_;
    std::atomic<bool> saved_{false};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A requestor as an ICCCM client would be one, for asking the owner things
// that xclip cannot ask.
class x_requestor {
public:
    x_requestor();
    ~x_requestor();
    x_requestor(const x_requestor&) = delete;
    x_requestor& operator=(const x_requestor&) = delete;

    struct contents {
        Atom type = None;
        int format = 0;
        std::vector<long> items; // format 32
        std::string bytes;       // format 8
    };

    Atom atom(const char* name);
    std::string atom_name(Atom atom);
    // Asks CLIPBOARD's owner for `target` into `property` on our window and
    // returns the property the answer names: None for a refusal or when no
    // answer came within 3 s.
    Atom convert(Atom target, Atom property);
    contents read(Atom property);
    void write_atoms(Atom property, Atom type, const std::vector<Atom>& atoms);

private:
    Display* display_;
    Window window_;
};
