#!/usr/bin/env python3
"""A compositor that refuses Brantivo's window: a proxy between its clients
and a real compositor that passes every message on both ways, descriptors
included, except the request that gives a toplevel the app id "brantivo". That
one it answers with a protocol error on the toplevel, as a compositor does
that will not take a window on, and closes the connection.

Usage: refusing_proxy.py LISTEN_SOCKET COMPOSITOR_SOCKET MESSAGE
Prints "ready" once it listens, and "refused" for each window it refused.
"""
import array
import os
import selectors
import socket
import struct
import sys

listen_path, compositor_path, message = sys.argv[1:4]
# xdg_toplevel's set_app_id is its request 3; its error "invalid_size" is 2.
SET_APP_ID = 3
REFUSAL_CODE = 2
APP_ID = b"brantivo\0"
app_id_body = struct.pack("<I", len(APP_ID)) + APP_ID + b"\0" * (-len(APP_ID) % 4)


def receive(sock):
    fds = array.array("i")
    data, ancillary, _, _ = sock.recvmsg(65536, socket.CMSG_SPACE(28 * fds.itemsize))
    for level, kind, payload in ancillary:
        if level == socket.SOL_SOCKET and kind == socket.SCM_RIGHTS:
            fds.frombytes(payload[: len(payload) - len(payload) % fds.itemsize])
    return data, list(fds)


def send(sock, data, fds):
    ancillary = [(socket.SOL_SOCKET, socket.SCM_RIGHTS, array.array("i", fds))] if fds else []
    sent = sock.sendmsg([data], ancillary)
    if sent < len(data):
        sock.sendall(data[sent:])
    for fd in fds:
        os.close(fd)


def error_event(object_id):
    text = message.encode() + b"\0"
    body = struct.pack("<II", object_id, REFUSAL_CODE) + struct.pack("<I", len(text)) + text + b"\0" * (-len(text) % 4)
    return struct.pack("<II", 1, (8 + len(body)) << 16 | 0) + body


class Pair:
    def __init__(self, client):
        self.client = client
        self.compositor = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.compositor.connect(compositor_path)
        self.pending = b""  # the client's bytes not yet a whole message
        # Descriptors go with bytes: a stream socket sends none alone.
        self.pending_fds = []

    def close(self):
        for sock in (self.client, self.compositor):
            try:
                selector.unregister(sock)
            except (KeyError, ValueError):
                pass
            sock.close()

    def from_client(self):
        data, fds = receive(self.client)
        if not data:
            return self.close()
        self.pending += data
        self.pending_fds += fds
        whole = b""
        while len(self.pending) >= 8:
            object_id, word = struct.unpack_from("<II", self.pending)
            size, opcode = word >> 16, word & 0xFFFF
            if size < 8 or len(self.pending) < size:
                break
            if opcode == SET_APP_ID and self.pending[8:size] == app_id_body:
                send(self.client, error_event(object_id), [])
                print("refused", flush=True)
                for fd in self.pending_fds:
                    os.close(fd)
                return self.close()
            whole += self.pending[:size]
            self.pending = self.pending[size:]
        if whole:
            send(self.compositor, whole, self.pending_fds)
            self.pending_fds = []

    def from_compositor(self):
        data, fds = receive(self.compositor)
        if not data:
            return self.close()
        send(self.client, data, fds)


selector = selectors.DefaultSelector()
try:
    os.unlink(listen_path)
except FileNotFoundError:
    pass
listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
listener.bind(listen_path)
listener.listen(16)
selector.register(listener, selectors.EVENT_READ, None)
print("ready", flush=True)
while True:
    for key, _ in selector.select():
        if key.data is None:
            client, _ = listener.accept()
            pair = Pair(client)
            selector.register(client, selectors.EVENT_READ, pair.from_client)
            selector.register(pair.compositor, selectors.EVENT_READ, pair.from_compositor)
        else:
            try:
                key.data()
            except OSError:
                key.data.__self__.close()
