#!/usr/bin/python3
"""Measures the running tray application: start to first icon on the bus, idle CPU while the icon
animates, and resident memory after start and after ten popover openings.

    bench/menubar/tray-measure.py BRIMLOW_EXECUTABLE [SECONDS]
    bench/menubar/tray-measure.py --panel xfce4-panel|lxqt-panel BRIMLOW_EXECUTABLE BARE_TRAY [SECONDS] [ROUNDS]

Runs Brimlow offscreen on a private session bus with a StatusNotifierWatcher of its own (python3-dbus),
in a throwaway home with two Codex accounts whose limits make the gauge animate. Prints one line per
number. Not a test: the numbers depend on the machine and its load.

With --panel the tray is a real panel on a virtual X screen (Xvfb, xfwm4), and Brimlow is measured side
by side with BARE_TRAY, a bare Qt QSystemTrayIcon redrawn ten times a second: in turns, ROUNDS (3) of
each, SECONDS (30) each, the CPU time of the application and of the panel (with its plugin processes) and
the application's resident memory. Brimlow's CPU plus the panel's is given as a share of the bare tray's.
"""
import os, shutil, subprocess, sys, tempfile, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tray_panel_measure

if sys.argv[1] == "--panel":
    tray_panel_measure.main(sys.argv[2:])
    sys.exit(0)

import dbus, dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

executable = os.path.abspath(sys.argv[1])
seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 60.0
work = tempfile.mkdtemp()
# The same throwaway home as the panel mode: two Codex accounts whose limits make the gauge animate.
home = tray_panel_measure.make_home(work)
os.makedirs(os.path.join(home, "runtime"), exist_ok=True)

daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                          stdout=subprocess.PIPE, text=True)
address = daemon.stdout.readline().strip()
os.environ["DBUS_SESSION_BUS_ADDRESS"] = address

DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
loop = GLib.MainLoop()
registered = []


class Watcher(dbus.service.Object):
    @dbus.service.method("org.kde.StatusNotifierWatcher", in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        registered.append((time.monotonic(), service))

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return {"IsStatusNotifierHostRegistered": True, "ProtocolVersion": 0,
                "RegisteredStatusNotifierItems": dbus.Array([s for _, s in registered], signature="s")}[name]


name = dbus.service.BusName("org.kde.StatusNotifierWatcher", bus)
watcher = Watcher(bus, "/StatusNotifierWatcher")


def run_until(condition, limit):
    deadline = time.monotonic() + limit
    context = loop.get_context()
    while not condition() and time.monotonic() < deadline:
        context.iteration(False)
        time.sleep(0.002)
    return condition()


def proc_stat(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime, in clock ticks


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])


environment = dict(os.environ, QT_QPA_PLATFORM="offscreen", BRIMLOW_HOME=home, HOME=home,
                   XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_RUNTIME_DIR=os.path.join(home, "runtime"))
environment.pop("DISPLAY", None)
start = time.monotonic()
app = subprocess.Popen([executable], env=environment, stderr=subprocess.DEVNULL)
try:
    icon_at = None
    if run_until(lambda: registered, 20):
        item = bus.get_object(registered[0][1], "/StatusNotifierItem")
        while time.monotonic() - start < 20:
            pixmaps = item.Get("org.kde.StatusNotifierItem", "IconPixmap", dbus_interface=dbus.PROPERTIES_IFACE)
            if len(pixmaps) > 0:
                icon_at = time.monotonic()
                break
            time.sleep(0.005)
        print(f"start to registration: {(registered[0][0] - start) * 1000:.0f} ms")
    print(f"start to first icon on the bus: {(icon_at - start) * 1000:.0f} ms" if icon_at else "no icon")

    time.sleep(3)
    print(f"resident after start: {rss_kib(app.pid) / 1024:.1f} MiB")
    ticks = os.sysconf("SC_CLK_TCK")
    before = proc_stat(app.pid)
    time.sleep(seconds)
    used = (proc_stat(app.pid) - before) / ticks
    print(f"CPU over {seconds:.0f} s with the icon animating: {used:.2f} s = {100 * used / seconds:.2f} % of one core")

    for i in range(10):
        item.Activate(640, 10, dbus_interface="org.kde.StatusNotifierItem")  # opens
        time.sleep(0.5)
        item.Activate(640, 10, dbus_interface="org.kde.StatusNotifierItem")  # closes
        time.sleep(0.5)
        if i == 0:
            first = rss_kib(app.pid)
    print(f"resident after the first opening: {first / 1024:.1f} MiB; after ten: {rss_kib(app.pid) / 1024:.1f} MiB")
finally:
    app.terminate()
    app.wait()
    daemon.terminate()
    daemon.wait()
    shutil.rmtree(work)
