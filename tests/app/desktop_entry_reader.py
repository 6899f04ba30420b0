#!/usr/bin/python3
# Reads a desktop entry the way a desktop does: GLib's key file parser for the
# string values, then the Exec line split into arguments by the quoting rules
# (reserved characters escaped inside double quotes, "%%" a literal "%", no
# other field code expected), and whether GIO loads it as an application.
# Prints {"argv": [...], "path": ..., "icon": ..., "gio": true when GIO loads it}.
import json, sys
import gi
gi.require_version('GLib', '2.0')
gi.require_version('Gio', '2.0')
from gi.repository import Gio, GLib
kf = GLib.KeyFile()
kf.load_from_file(sys.argv[1], GLib.KeyFileFlags.NONE)
group = 'Desktop Entry'
line = kf.get_string(group, 'Exec')
args, cur, i = [], None, 0
def percent(i):
    if line[i + 1:i + 2] != '%':
        sys.exit('field code at %d' % i)
    return '%', i + 2
while i < len(line):
    c = line[i]
    if c == ' ':
        if cur is not None:
            args.append(cur)
        cur, i = None, i + 1
    elif c == '"':
        cur, i = cur or '', i + 1
        while True:
            if i >= len(line):
                sys.exit('unterminated quote')
            c = line[i]
            if c == '"':
                i += 1
                break
            if c == '\\':
                if line[i + 1:i + 2] not in ('"', '`', '$', '\\'):
                    sys.exit('stray backslash at %d' % i)
                cur, i = cur + line[i + 1], i + 2
            elif c in '`$':
                sys.exit('unescaped reserved character at %d' % i)
            elif c == '%':
                text, i = percent(i)
                cur += text
            else:
                cur, i = cur + c, i + 1
    elif c in '\t\n\'><~|&;*?#()`$\\':
        sys.exit('reserved character outside quotes at %d' % i)
    elif c == '%':
        text, i = percent(i)
        cur = (cur or '') + text
    else:
        cur, i = (cur or '') + c, i + 1
if cur is not None:
    args.append(cur)
icon = kf.get_string(group, 'Icon')
try:
    app = Gio.DesktopAppInfo.new_from_filename(sys.argv[1])
except TypeError:  # the binding's word for a refused entry
    app = None
print(json.dumps({'argv': args, 'path': kf.get_string(group, 'Path'), 'icon': icon, 'gio': app is not None}))
