#!/usr/bin/python3
# KDE's global shortcuts service (org.kde.kglobalaccel) for the KDE tests:
# its whole state, and a shortcut held by another component.
#
# Usage: kglobalaccel.py dump
#          every component's actions with their keys (Qt's key codes), one
#          a line, sorted
#        kglobalaccel.py hold COMPONENT NAME CODE
#          gives COMPONENT (a launcher entry's name, NAME.desktop) the key CODE
#          for its action _launch, as KDE's Shortcuts settings do
#        kglobalaccel.py free COMPONENT [keep]
#          takes that away again (keep: the component stays, without a key)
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
elif command == "hold":
    action = [sys.argv[2], "_launch", sys.argv[3], sys.argv[3]]
    service.doRegister(action)
    service.setForeignShortcut(action, [dbus.Int32(int(sys.argv[4]))])
elif command == "free":
    service.setForeignShortcut([sys.argv[2], "_launch", "", ""], [dbus.Int32(0)])
    if sys.argv[3:] != ["keep"]:
        service.unregister(sys.argv[2], "_launch")
else:
    sys.exit("usage: kglobalaccel.py dump | hold COMPONENT NAME CODE | free COMPONENT [keep]")
