#!/usr/bin/env python3
"""Runs Brantivo under a tiling window manager (i3, or sway) and watches what
the manager does with its window and with a window the user opened before.

Usage: watch_tiling.py --socket SOCKET --before-log XEV_LOG -- PROGRAM...

SOCKET is the manager's IPC socket, which i3 and sway serve with the same
protocol and the same layout tree. The window opened before is on the screen already:
xev, captioned "Event Tester", writing its structure events to XEV_LOG.
PROGRAM is Brantivo as the user starts it; it runs to its end here.

Passes (status 0) when the manager took Brantivo's window on floating, and
the window opened before kept its size and place: its client heard of no
other size (a tile taken from it, even for a moment, reaches xev as a
ConfigureNotify), and the layout holds it where it was. Otherwise fails
(status 1) and says why. Prints what it saw either way.
"""

import argparse
import json
import re
import socket
import struct
import subprocess
import sys
import threading
import time

BRANTIVO = "Brantivo"
BEFORE = "Event Tester"
# Bounds that only catch a hang, generous for a loaded machine.
SETTLE_SECONDS = 20
RUN_SECONDS = 30

CONFIGURE_SIZE = re.compile(r"width (\d+), height (\d+)")


def is_floating(container):
    # i3 marks the window's container itself; sway makes it a floating one.
    return container.get("floating") in ("auto_on", "user_on") or container.get("type") == "floating_con"


def rect_of(container):
    rect = container["rect"]
    return rect["x"], rect["y"], rect["width"], rect["height"]


def client_size(container):
    return container["window_rect"]["width"], container["window_rect"]["height"]


class manager_connection:
    """A connection to the manager's IPC socket: messages of a magic string,
    the payload's length and the message's type, then the JSON payload."""

    MAGIC = b"i3-ipc"
    HEADER = struct.Struct("=6sII")
    GET_TREE = 4
    SUBSCRIBE = 2

    def __init__(self, path):
        self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.socket.settimeout(10)
        self.socket.connect(path)

    def send(self, kind, payload=""):
        data = payload.encode()
        self.socket.sendall(self.HEADER.pack(self.MAGIC, len(data), kind) + data)

    def receive(self):
        """The next message's type and payload; None once the manager hung up."""
        header = self.exactly(self.HEADER.size)
        if header is None:
            return None
        magic, length, kind = self.HEADER.unpack(header)
        payload = self.exactly(length) if magic == self.MAGIC else None
        return None if payload is None else (kind, json.loads(payload))

    def exactly(self, count):
        data = b""
        while len(data) < count:
            chunk = self.socket.recv(count - len(data))
            if not chunk:
                return None
            data += chunk
        return data

    def close(self):
        self.socket.close()


def windows(path):
    """Name -> container of every window in the manager's layout."""
    connection = manager_connection(path)
    try:
        connection.send(manager_connection.GET_TREE)
        _, tree = connection.receive()
    finally:
        connection.close()
    found = {}

    def walk(node, floating):
        if node.get("window") or node.get("pid"):
            found.setdefault(node.get("name"), dict(node, type="floating_con" if floating else node["type"]))
        for child in node.get("nodes", []):
            walk(child, floating)
        for child in node.get("floating_nodes", []):
            walk(child, True)

    walk(tree, False)
    return found


def configured_sizes(log_path, start=0):
    """The sizes in the ConfigureNotify events of the log, from byte `start` on."""
    with open(log_path, encoding="utf-8", errors="replace") as log:
        log.seek(start)
        text = log.read()
    sizes, in_configure = [], False
    for line in text.splitlines():
        if line.startswith("ConfigureNotify"):
            in_configure = True
        elif in_configure:
            match = CONFIGURE_SIZE.search(line)
            if match:
                sizes.append((int(match[1]), int(match[2])))
                in_configure = False
    return sizes


def shown(rect):
    x, y, width, height = rect
    return f"{width}x{height}{x:+d}{y:+d}"


class window_events:
    """The manager's window events, as they come, from subscribing on."""

    def __init__(self, path):
        self.connection = manager_connection(path)
        self.connection.send(manager_connection.SUBSCRIBE, '["window"]')
        reply = self.connection.receive()
        self.subscribed = reply is not None and reply[1].get("success", False)
        self.events = []
        self.connection.socket.settimeout(None)
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()

    def read(self):
        try:
            while (message := self.connection.receive()) is not None:
                if "container" in message[1]:
                    self.events.append(message[1])
        except OSError:
            pass

    def stop(self):
        self.connection.socket.shutdown(socket.SHUT_RDWR)
        self.reader.join(5)
        self.connection.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--socket", required=True)
    parser.add_argument("--before-log", required=True)
    parser.add_argument("program", nargs="+")
    arguments = parser.parse_args()

    # The window opened before has settled once the manager's idea of its
    # client size is the one its client last heard of.
    deadline = time.monotonic() + SETTLE_SECONDS
    while True:
        before = windows(arguments.socket).get(BEFORE)
        sizes = configured_sizes(arguments.before_log)
        if before and not is_floating(before) and sizes and sizes[-1] == client_size(before):
            break
        if time.monotonic() > deadline:
            print(f"FAILED: the window opened before ({BEFORE}) did not settle in a tile; "
                  f"its client heard of {sizes}")
            return 1
        time.sleep(0.05)
    with open(arguments.before_log, "rb") as log:
        log_start = log.seek(0, 2)
    print(f"before: {BEFORE} tiled at {shown(rect_of(before))}")

    events = window_events(arguments.socket)
    try:
        if not events.subscribed:
            print("FAILED: no subscription to the manager's window events")
            return 1
        started = time.monotonic()
        program = subprocess.Popen(arguments.program, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        try:
            status = program.wait(RUN_SECONDS)
        except subprocess.TimeoutExpired:
            program.kill()
            program.wait()
            print(f"FAILED: {BRANTIVO} still ran after {RUN_SECONDS} s")
            return 1
        ended = time.monotonic() - started
        # The manager reports the window's end a moment after the program's.
        deadline = time.monotonic() + SETTLE_SECONDS
        while not any(e["change"] == "close" and e["container"].get("name") == BRANTIVO for e in events.events):
            if time.monotonic() > deadline:
                break
            time.sleep(0.05)
    finally:
        events.stop()
    after = windows(arguments.socket).get(BEFORE)
    resized = [size for size in configured_sizes(arguments.before_log, log_start) if size != client_size(before)]

    # The window is known by its container, which may be named only after the
    # manager took it on (sway names it in a later event).
    ids = {e["container"]["id"] for e in events.events if e["container"].get("name") == BRANTIVO}
    seen = [e for e in events.events if e["container"]["id"] in ids]
    # sway takes a window on and lets it float in one go, but reports that in
    # two events; every later one shows how the window was laid out.
    laid_out = [e["container"] for e in seen if e["change"] != "new"] or [e["container"] for e in seen]
    print(f"{BRANTIVO}: exit status {status} after {ended:.2f} s; window events: "
          + (", ".join(f"{e['change']} ({'floating' if is_floating(e['container']) else 'in a tile'}"
                       f" at {shown(rect_of(e['container']))})" for e in seen) or "none"))
    print(f"{BEFORE}: " + ("its client was resized to " + ", ".join(f"{w}x{h}" for w, h in resized)
                           if resized else "its client was not resized")
          + "; at the end at " + (shown(rect_of(after)) if after else "nowhere"))

    failures = []
    if status != 0:
        failures.append(f"{BRANTIVO} exited with {status}")
    if not seen:
        failures.append(f"the manager reported no window captioned {BRANTIVO}; window events seen: "
                        + (", ".join(f"{e['change']} {e['container'].get('name')!r}" for e in events.events)
                           or "none"))
    if any(not is_floating(container) for container in laid_out):
        failures.append(f"{BRANTIVO}'s window took a tile")
    if resized or not after or rect_of(after) != rect_of(before):
        failures.append(f"the window opened before ({BEFORE}) did not keep its size and place")
    for failure in failures:
        print(f"FAILED: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
