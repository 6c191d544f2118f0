#!/usr/bin/python3
# Gives a headless mutter a keyboard: mutter --headless has no input devices,
# and without a keyboard its seat has no focus to set the clipboard with
# (wl-copy fails: "This seat has no keyboard"). A remote desktop session adds
# a virtual keyboard once a key goes through it. The session lives as long as
# its D-Bus peer, so this program stays: it prints "ready" once the keyboard
# is there and then waits until it is killed.
import sys
import time

import dbus

SERVICE = "org.gnome.Mutter.RemoteDesktop"
bus = dbus.SessionBus()
desktop = bus.get_object(SERVICE, "/org/gnome/Mutter/RemoteDesktop")
path = desktop.CreateSession(dbus_interface=SERVICE)
session = bus.get_object(SERVICE, path)
session.Start(dbus_interface=SERVICE + ".Session")
LEFT_SHIFT = dbus.UInt32(42)  # evdev KEY_LEFTSHIFT: a key that types nothing
session.NotifyKeyboardKeycode(LEFT_SHIFT, True, dbus_interface=SERVICE + ".Session")
session.NotifyKeyboardKeycode(LEFT_SHIFT, False, dbus_interface=SERVICE + ".Session")
print("ready", flush=True)
while True:
    time.sleep(3600)
