#!/usr/bin/python3
# KDE's global shortcuts service (org.kde.kglobalaccel) for the KDE tests:
# its whole state, and a shortcut held by another component.
#
# Usage: kglobalaccel.py dump
#          every component's actions with their keys (Qt's key codes), one
#          a line, sorted
#        kglobalaccel.py give ENTRY NAME CODE
#          gives the launcher entry ENTRY (NAME.desktop), which kglobalaccel
#          loaded, the key CODE for its action _launch, as KDE's Shortcuts
#          settings do; CODE 0 takes it away
#        kglobalaccel.py hold COMPONENT NAME CODE
#          an application's action "measure" of COMPONENT takes the key CODE
#          as a KDE program's global shortcut does
#        kglobalaccel.py free COMPONENT
#          that action lets go of its key and is gone
import sys

import dbus

bus = dbus.SessionBus()
service = dbus.Interface(bus.get_object("org.kde.kglobalaccel", "/kglobalaccel"), "org.kde.KGlobalAccel")
command = sys.argv[1]
if command == "dump":
    lines = []
    for path in service.allComponents():
        component = dbus.Interface(bus.get_object("org.kde.kglobalaccel", path), "org.kde.kglobalaccel.Component")
        for info in component.allShortcutInfos():
            # (action, its name, component, its name, context, its name, keys, default keys)
            keys = " ".join(str(int(key)) for key in info[6] if int(key) != 0) or "none"
            lines.append("%s\t%s\t%s" % (info[2], info[0], keys))
    print("\n".join(sorted(lines)))
elif command == "give":
    action = [sys.argv[2], "_launch", sys.argv[3], sys.argv[3]]
    service.doRegister(action)
    service.setForeignShortcut(action, [dbus.Int32(int(sys.argv[4]))])
elif command == "hold":
    # (NoAutoloading, 4: the key given is the one it has, not one kept from
    # before.)
    action = [sys.argv[2], "measure", sys.argv[3], "Measure"]
    service.doRegister(action)
    service.setShortcut(action, [dbus.Int32(int(sys.argv[4]))], dbus.UInt32(4))
elif command == "free":
    action = [sys.argv[2], "measure", "", ""]
    service.setShortcut(action, [], dbus.UInt32(4))
    service.unregister(sys.argv[2], "measure")
else:
    sys.exit("usage: kglobalaccel.py dump | give ENTRY NAME CODE | hold COMPONENT NAME CODE | free COMPONENT")
