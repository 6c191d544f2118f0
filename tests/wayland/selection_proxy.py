#!/usr/bin/env python3
"""A compositor that ignores a client's new selection, or is slow to tell the
client about it: a proxy between its clients and a real compositor. At the
first set_selection of a data-control device (ext or wlr) it drops the
request ("ignore") or passes it on ("hold"), and then holds back whatever
else that client sends until the file RELEASE_FILE exists, so that a test can
have another program take the clipboard meanwhile. Events go on reaching the
client. (Descriptors that came in the same read as the request go on with it.)

Usage: selection_proxy.py LISTEN_SOCKET COMPOSITOR_SOCKET ignore|hold RELEASE_FILE
Prints "ready" once it listens, "held" once it holds a client back, and
"released after N ms" when it lets the client go on.
"""
import os
import struct
import sys
import time

from wayland_proxy import Connection, send, serve

listen_path, compositor_path, mode, release_file = sys.argv[1:5]
# wl_display is object 1, its get_registry request 1; wl_registry's bind is
# request 0; a data-control manager's get_data_device is its request 1, a
# device's set_selection its request 0, in either protocol.
DISPLAY, GET_REGISTRY, BIND, GET_DATA_DEVICE, SET_SELECTION = 1, 1, 0, 1, 0
MANAGERS = (b"ext_data_control_manager_v1", b"zwlr_data_control_manager_v1")
held = None  # the connection held back, once there is one
held_since = 0.0


def word(message, at):
    return struct.unpack_from("<I", message, at)[0]


class Selecting(Connection):
    def __init__(self, *arguments):
        super().__init__(*arguments)
        self.registries, self.managers, self.devices = set(), set(), set()
        self.holding = False
        self.held, self.held_fds = b"", []

    def request(self, object_id, opcode, message):
        global held, held_since
        if object_id == DISPLAY and opcode == GET_REGISTRY:
            self.registries.add(word(message, 8))
        elif object_id in self.registries and opcode == BIND:
            # name, interface (its length, then its bytes with their padding), version, new id
            length = word(message, 12)
            interface = message[16 : 16 + length - 1]
            if interface in MANAGERS:
                self.managers.add(word(message, 16 + (length + 3) // 4 * 4 + 4))
        elif object_id in self.managers and opcode == GET_DATA_DEVICE:
            self.devices.add(word(message, 8))
        elif object_id in self.devices and opcode == SET_SELECTION and held is None:
            # What came before goes on; in "hold" the request too.
            if mode == "hold":
                self.passing += message
            self.flush()
            self.holding = True
            held, held_since = self, time.monotonic()
            print("held", flush=True)
            return b""
        return message

    def to_compositor(self, data):
        if not self.holding:
            return super().to_compositor(data)
        self.held += data
        self.held_fds += self.pending_fds
        self.pending_fds = []

    def release(self):
        self.holding = False
        if not self.closed and self.held:
            send(self.compositor, self.held, self.held_fds)
        self.held, self.held_fds = b"", []


def release_when_told():
    if held is not None and held.holding and os.path.exists(release_file):
        held.release()
        print("released after %d ms" % ((time.monotonic() - held_since) * 1000), flush=True)


serve(listen_path, lambda selector, client: Selecting(selector, client, compositor_path), 0.01, release_when_told)
