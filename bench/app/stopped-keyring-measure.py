#!/usr/bin/python3
"""Measures what a keyring that stopped answering costs the running application: start to first tray
icon, and a click on the item to the popover on screen, with the keyring answering and then stopped.

    bench/app/stopped-keyring-measure.py BRIMLOW_EXECUTABLE [ROUNDS]

Runs Brimlow under a real xfce4-panel on a virtual X screen (Xvfb, xfwm4), on a private session bus with
a GNOME Keyring of its own, in a throwaway home. Use an installed release copy (one whose build names a
private-update access group, such as the one the installed-update tests make), since only such a build
reads the keyring at start. Each case starts Brimlow afresh; "stopped" stops the keyring (SIGSTOP) before
the start. ROUNDS (5) popover openings per case, each from a D-Bus Activate on the item, timed until the
popover is visible. Not a test: the numbers depend on the machine and its load.
"""
import os, shutil, signal, statistics, subprocess, sys, tempfile, time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "menubar"))
import tray_panel_measure

brimlow = os.path.abspath(sys.argv[1])
rounds = max(2, int(sys.argv[2]) if len(sys.argv) > 2 else 5)


def dbus_send(environment, *arguments):
    return subprocess.run(["dbus-send", "--session", "--print-reply", *arguments], env=environment,
                          capture_output=True, text=True).stdout


def registered_items(environment):
    reply = dbus_send(environment, "--dest=org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                      "org.freedesktop.DBus.Properties.Get", "string:org.kde.StatusNotifierWatcher",
                      "string:RegisteredStatusNotifierItems")
    return [line.split('"')[1] for line in reply.splitlines() if line.strip().startswith("string")]


def popover_visible(environment):
    return subprocess.run(["xdotool", "search", "--onlyvisible", "--classname", "brimlow"], env=environment,
                          capture_output=True, text=True).stdout.strip() != ""


def wait(condition, limit):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.005)
    return False


def measure_case(environment, keyring, stopped):
    if stopped:
        os.kill(keyring.pid, signal.SIGSTOP)
    try:
        started = time.monotonic()
        app = subprocess.Popen([brimlow], env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            if not wait(lambda: any(":" in item for item in registered_items(environment)), 20):
                raise RuntimeError("no tray item registered")
            first_icon = time.monotonic() - started
            item = registered_items(environment)[0]
            service, path = item.split("/", 1) if "/" in item else (item, "StatusNotifierItem")
            time.sleep(2)
            openings = []
            for _ in range(rounds):
                clicked = time.monotonic()
                dbus_send(environment, f"--dest={service}", f"/{path}", "org.kde.StatusNotifierItem.Activate",
                          "int32:600", "int32:12")
                if not wait(lambda: popover_visible(environment), 10):
                    raise RuntimeError("the popover did not open")
                openings.append((time.monotonic() - clicked) * 1000)
                subprocess.run(["xdotool", "key", "Escape"], env=environment)
                wait(lambda: not popover_visible(environment), 5)
                time.sleep(0.5)
            return first_icon * 1000, openings
        finally:
            app.send_signal(signal.SIGTERM)
            try:
                app.wait(10)
            except subprocess.TimeoutExpired:
                app.kill()
                app.wait()
    finally:
        if stopped:
            os.kill(keyring.pid, signal.SIGCONT)


def main():
    work = tempfile.mkdtemp()
    home = tray_panel_measure.make_home(work)
    started = []
    try:
        environment, _ = tray_panel_measure.start_desktop(work, home, "xfce4-panel", started)
        keyring = subprocess.Popen(["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
                                   env=environment, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        keyring.stdin.write(b"benchpass")
        keyring.stdin.close()
        started.append(keyring)
        wait(lambda: "true" in dbus_send(environment, "--dest=org.freedesktop.DBus", "/",
                                         "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"), 10)
        time.sleep(1)
        print(f"{rounds} popover openings per case, milliseconds:")
        for stopped in (False, True):
            first_icon, openings = measure_case(environment, keyring, stopped)
            # The first opening also builds the popover's content.
            print(f"  keyring {'stopped' if stopped else 'answering'}: start to first icon {first_icon:.0f}; "
                  f"click to popover first {openings[0]:.0f}, then median {statistics.median(openings[1:]):.0f}, "
                  f"longest {max(openings[1:]):.0f}")
    finally:
        tray_panel_measure.stop_all(started)
        shutil.rmtree(work, ignore_errors=True)


main()
