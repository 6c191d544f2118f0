#!/usr/bin/env python3
"""A compositor that refuses Brantivo's window: a proxy between its clients
and a real compositor that passes every message on both ways, descriptors
included, except the request that gives a toplevel the app id "brantivo". That
one it answers with a protocol error on the toplevel, as a compositor does
that will not take a window on, and closes the connection.

Usage: refusing_proxy.py LISTEN_SOCKET COMPOSITOR_SOCKET MESSAGE
Prints "ready" once it listens, and "refused" for each window it refused.
"""
import struct
import sys

from wayland_proxy import Connection, send, serve

listen_path, compositor_path, message = sys.argv[1:4]
# xdg_toplevel's set_app_id is its request 3; its error "invalid_size" is 2.
SET_APP_ID = 3
REFUSAL_CODE = 2
APP_ID = b"brantivo\0"
app_id_body = struct.pack("<I", len(APP_ID)) + APP_ID + b"\0" * (-len(APP_ID) % 4)


def error_event(object_id):
    text = message.encode() + b"\0"
    body = struct.pack("<II", object_id, REFUSAL_CODE) + struct.pack("<I", len(text)) + text + b"\0" * (-len(text) % 4)
    return struct.pack("<II", 1, (8 + len(body)) << 16 | 0) + body


class Refusing(Connection):
    def request(self, object_id, opcode, request):
        if opcode == SET_APP_ID and request[8:] == app_id_body:
            send(self.client, error_event(object_id), [])
            print("refused", flush=True)
            self.close()
            return b""
        return request


serve(listen_path, lambda selector, client: Refusing(selector, client, compositor_path))
