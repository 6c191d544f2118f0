#!/usr/bin/python3
# Presses one chord on GNOME Shell through mutter's remote desktop interface,
# the input path of a headless GNOME session (it has no other keyboard): the
# keys go down in the order given and come up in the reverse order, as a
# person presses a chord. Prints "pressed NANOSECONDS" (the clock of
# `date +%s%N`) right before the first key goes down, for the test's
# key-to-URL figure.
#
# Usage: remote_desktop_keys.py KEYCODE... (evdev key codes, as in
# linux/input-event-codes.h: 125 Left Meta, 56 Left Alt, 48 B)
import sys
import time

import dbus

SERVICE = "org.gnome.Mutter.RemoteDesktop"
SESSION = SERVICE + ".Session"
codes = [dbus.UInt32(int(code)) for code in sys.argv[1:]]
if not codes:
    sys.exit("usage: remote_desktop_keys.py KEYCODE...")
bus = dbus.SessionBus()
desktop = bus.get_object(SERVICE, "/org/gnome/Mutter/RemoteDesktop")
session = bus.get_object(SERVICE, desktop.CreateSession(dbus_interface=SERVICE))
session.Start(dbus_interface=SESSION)
print("pressed %d" % time.time_ns(), flush=True)
for code in codes:
    session.NotifyKeyboardKeycode(code, True, dbus_interface=SESSION)
for code in reversed(codes):
    session.NotifyKeyboardKeycode(code, False, dbus_interface=SESSION)
session.Stop(dbus_interface=SESSION)
