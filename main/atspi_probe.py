#!/usr/bin/python3
"""Reads the program's windows as a screen reader does, over AT-SPI.

    atspi_probe.py [--pid-file FILE] OUT_FOLDER PROGRAM [ARG...]

Run inside a session bus of its own (dbus-run-session), on the display in
DISPLAY.  Starts PROGRAM with Qt's accessibility on and, once its
application shows in the accessibility tree with a window, writes into
OUT_FOLDER:

  pid     the program's process id
  events  each change of an accessible name in the program as it comes,
          one line each: "role | name" (the name as the object has it when
          the event is read, as a screen reader reads it)
  NAME    the trees of the program's windows, each time the test writes
          NAME into OUT_FOLDER/request (the request is removed once NAME
          is there): one line per object, indented by its depth,
          "role | name | relations | states | text or value | x,y wxh"

and ends with the program's exit status (124 when something did not come
within its time).  With --pid-file, PROGRAM only starts the program (as a
desktop entry's launcher does), which writes its process id into FILE; the
probe follows that process, and ends with 0 once it has gone.
"""
import os
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

APPEARS = 60.0
RUNS = 300.0


def write(folder, name, text, mode="w"):
    with open(os.path.join(folder, name + ".part"), mode) as f:
        f.write(text)
    os.replace(os.path.join(folder, name + ".part"), os.path.join(folder, name))


def describe(node):
    relations = []
    for relation in node.get_relation_set() or []:
        kind = relation.get_relation_type().value_nick
        for i in range(relation.get_n_targets()):
            target = relation.get_target(i)
            relations.append("%s %r" % (kind, target.get_name() if target else None))
    states = node.get_state_set()
    marks = [s for s in ("focusable", "editable", "read-only", "showing")
             if states.contains(getattr(Atspi.StateType, s.upper().replace("-", "_")))]
    content = ""
    if node.get_role_name() == "text":
        content = "text %r" % Atspi.Text.get_text(node, 0, -1)
    elif node.get_role_name() == "progress bar":
        content = "value %g" % Atspi.Value.get_current_value(node)
    box = Atspi.Component.get_extents(node, Atspi.CoordType.SCREEN)
    return "%s | %r | %s | %s | %s | %d,%d %dx%d" % (
        node.get_role_name(), node.get_name(), ", ".join(relations), " ".join(marks), content,
        box.x, box.y, box.width, box.height)


def tree(node, depth=0):
    lines = ["  " * depth + describe(node)]
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            lines += tree(child, depth + 1)
    return lines


def find_application(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        try:
            if app is not None and app.get_process_id() == pid and app.get_child_count() > 0:
                return app
        except GLib.Error:
            continue
    return None


class Launched:
    """The process that a launcher started and named in pid_file."""

    def __init__(self, launcher, pid_file):
        self.launcher = launcher
        self.pid_file = pid_file
        self.pid = None
        self.returncode = None

    def poll(self):
        if self.pid is None:
            try:
                with open(self.pid_file) as f:
                    self.pid = int(f.read().strip())
            except (OSError, ValueError):
                return None
        try:
            os.kill(self.pid, 0)
        except ProcessLookupError:
            self.returncode = 0
        self.launcher.poll()  # reaped
        return self.returncode

    def kill(self):
        if self.pid is not None and self.returncode is None:
            os.kill(self.pid, 9)
        if self.launcher.poll() is None:
            self.launcher.kill()


def main():
    # Each question to the program waits up to ten seconds for its answer,
    # not the library's 0.8: on a machine busy with other tests a program
    # that answers late is still read, and its events are not lost.
    Atspi.set_timeout(10000, 30000)
    args = sys.argv[1:]
    pid_file = None
    if args[0] == "--pid-file":
        pid_file, args = args[1], args[2:]
    folder, argv = args[0], args[1:]
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    program = subprocess.Popen(argv, env=env)
    if pid_file is not None:
        program = Launched(program, pid_file)

    events = []

    def on_name_changed(event):
        try:
            if event.source.get_process_id() != program.pid:
                return
            # The event names the object; its name is read as a screen
            # reader reads it.
            line = "%s | %r\n" % (event.source.get_role_name(), event.source.get_name())
        except GLib.Error as error:
            # A program that does not answer in time loses its event: said
            # so, for the test that misses it.
            sys.stderr.write("atspi_probe: an event of %s lost: %s\n" % (event.type, error))
            return
        events.append(line)
        write(folder, "events", "".join(events))

    # Registered before the program starts, so that it sends these events
    # from the first.
    listener = Atspi.EventListener.new(on_name_changed)
    listener.register("object:property-change:accessible-name")

    deadline = time.monotonic() + APPEARS
    app = None
    while app is None:
        if program.poll() is not None or time.monotonic() > deadline:
            program.kill()
            return 124
        time.sleep(0.2)
        if program.pid is not None:
            app = find_application(program.pid)
    write(folder, "pid", "%d\n" % program.pid)

    loop = GLib.MainLoop()
    request = os.path.join(folder, "request")

    def tick():
        if program.poll() is not None:
            loop.quit()
            return False
        if os.path.exists(request):
            with open(request) as f:
                name = f.read().strip()
            lines = []
            try:
                for i in range(app.get_child_count()):
                    window = app.get_child_at_index(i)
                    if window is not None:
                        lines += tree(window)
            except GLib.Error:
                # An object went while the tree was read (a dialog that
                # closes, say): read it again at the next tick.
                return True
            write(folder, name, "\n".join(lines) + "\n")
            os.remove(request)
        return True

    GLib.timeout_add(100, tick)
    GLib.timeout_add(int(RUNS * 1000), loop.quit)
    loop.run()
    listener.deregister("object:property-change:accessible-name")
    if program.poll() is None:
        program.kill()
        return 124
    return program.returncode


if __name__ == "__main__":
    sys.exit(main())
