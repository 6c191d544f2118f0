"""A proxy between Wayland clients and a real compositor, for the tests that
need a compositor which misbehaves on purpose: it passes every message on
both ways, descriptors included, and a Connection of the test's own decides,
request by request, what of the client's requests the compositor gets.
"""
import array
import os
import selectors
import socket
import struct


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


class Connection:
    """One client's connection, and its own to the compositor."""

    def __init__(self, selector, client, compositor_path):
        self.selector = selector
        self.client = client
        self.compositor = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.compositor.connect(compositor_path)
        self.pending = b""  # the client's bytes not yet a whole message
        # Descriptors go with bytes: a stream socket sends none alone.
        self.pending_fds = []
        self.passing = b""  # the bytes of the requests read so far that the compositor gets
        self.closed = False

    def request(self, object_id, opcode, message):
        """The bytes the compositor gets for one whole request of the
        client's, after those of the requests before it (flush() sends
        those at once): by default the request itself."""
        return message

    def close(self):
        if self.closed:
            return
        self.closed = True
        for fd in self.pending_fds:
            os.close(fd)
        self.pending_fds = []
        for sock in (self.client, self.compositor):
            try:
                self.selector.unregister(sock)
            except (KeyError, ValueError):
                pass
            sock.close()

    def to_compositor(self, data):
        send(self.compositor, data, self.pending_fds)
        self.pending_fds = []

    def flush(self):
        if self.passing:
            self.to_compositor(self.passing)
            self.passing = b""

    def from_client(self):
        data, fds = receive(self.client)
        if not data:
            return self.close()
        self.pending += data
        self.pending_fds += fds
        self.passing = b""
        while len(self.pending) >= 8:
            object_id, word = struct.unpack_from("<II", self.pending)
            size, opcode = word >> 16, word & 0xFFFF
            if size < 8 or len(self.pending) < size:
                break
            message = self.pending[:size]
            self.pending = self.pending[size:]
            # (request() may flush what came before: the call comes first.)
            passed = self.request(object_id, opcode, message)
            self.passing += passed
            if self.closed:
                return
        self.flush()

    def from_compositor(self):
        data, fds = receive(self.compositor)
        if not data:
            return self.close()
        send(self.client, data, fds)


def serve(listen_path, make_connection, every=None, idle=None):
    """Listens at listen_path and serves each client with the Connection that
    make_connection(selector, client) gives; prints "ready" once it listens.
    With `every` (seconds), calls idle() that often too."""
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
        for key, _ in selector.select(every):
            if key.data is None:
                client, _ = listener.accept()
                connection = make_connection(selector, client)
                selector.register(client, selectors.EVENT_READ, connection.from_client)
                selector.register(connection.compositor, selectors.EVENT_READ, connection.from_compositor)
            else:
                try:
                    key.data()
                except OSError:
                    key.data.__self__.close()
        if idle:
            idle()
