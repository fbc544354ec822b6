"""Brimlow beside a bare Qt tray icon under a real panel: the --panel mode of tray-measure.py."""
import json, os, shutil, signal, statistics, subprocess, tempfile, time

# What Brimlow aims for beside the bare tray: its CPU and the panel's together at most this share of the
# bare tray's and the panel's, and its resident memory under this.
goal_ratio = 0.7
goal_resident_mib = 40

scripts = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "panels")


def ticks_of(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])  # utime + stime, in clock ticks
    except (FileNotFoundError, ProcessLookupError):
        return 0


def parent_of(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return int(f.read().rsplit(")", 1)[1].split()[1])
    except (FileNotFoundError, ProcessLookupError):
        return 0


def tree(root):
    """The process and all its descendants (a panel runs plugins in processes of their own)."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            children.setdefault(parent_of(int(entry)), []).append(int(entry))
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(children.get(pid, []))
    return found


def rss_mib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0


def make_home(work):
    home = os.path.join(work, "home")
    for folder in (".codex", ".codex-work", ".brimlow/limits", ".config/brimlow", ".config/lxqt",
                   ".config/xfce4/xfconf/xfce-perchannel-xml"):
        os.makedirs(os.path.join(home, folder), exist_ok=True)
    for account in ("", "-work"):
        with open(os.path.join(home, ".codex" + account, "auth.json"), "w") as f:
            f.write("{}")
    now = int(time.time())
    for account, used in (("default", 58), ("work", 91)):
        record = {"version": 1, "provider": "codex", "account": account, "updated_at": now,
                  "windows": {"five_hour": {"used_percentage": 35, "resets_at": now + 7200},
                              "seven_day": {"used_percentage": used, "resets_at": now + 300000}}}
        with open(os.path.join(home, ".brimlow/limits", f"codex-{account}.json"), "w") as f:
            json.dump(record, f)
    with open(os.path.join(home, ".config/brimlow/defaults.json"), "w") as f:
        json.dump({"setupDone": True}, f)
    shutil.copy(os.path.join(scripts, "xfce4-panel.xml"),
                os.path.join(home, ".config/xfce4/xfconf/xfce-perchannel-xml"))
    shutil.copy(os.path.join(scripts, "lxqt-panel.conf"), os.path.join(home, ".config/lxqt/panel.conf"))
    return home


def read_first_line(path, limit=10):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if os.path.exists(path) and os.path.getsize(path) > 0:
            with open(path) as f:
                return f.readline().strip()
        time.sleep(0.05)
    raise RuntimeError(f"nothing written to {path}")


def start(started, command, **kwargs):
    """Starts `command` quietly and notes it in `started`, which stop_all ends."""
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kwargs)
    started.append(process)
    return process


def stop_all(started):
    """Ends what was started, the last first (a stopped process is continued first)."""
    for process in reversed(started):
        if process.poll() is None:
            os.kill(process.pid, signal.SIGCONT)
            process.terminate()
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


def start_desktop(work, home, panel, started):
    """A virtual X screen, a private session bus, a window manager and `panel` on them, each noted in
    `started`. Gives the environment to run programs in and the panel's process, once the panel's
    StatusNotifierWatcher is on the bus."""
    runtime = os.path.join(work, "runtime")
    os.makedirs(runtime, mode=0o700)
    # Xvfb picks a free display itself and writes its number to the pipe.
    reader, writer = os.pipe()
    start(started, ["Xvfb", "-displayfd", str(writer), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
          pass_fds=(writer,))
    os.close(writer)
    with os.fdopen(reader) as pipe:
        display = ":" + pipe.readline().strip()
    bus_file = os.path.join(work, "bus")
    with open(bus_file, "w") as out:
        started.append(subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                        stdout=out, stderr=subprocess.DEVNULL))
    address = read_first_line(bus_file)
    environment = dict(os.environ, DISPLAY=display, DBUS_SESSION_BUS_ADDRESS=address, HOME=home,
                       BRIMLOW_HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                       XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="xcb", NO_AT_BRIDGE="1")
    start(started, ["xfwm4", "--compositor=off"], env=environment)
    panel_process = start(started, [panel], env=environment)
    for _ in range(100):
        if subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
                           "org.freedesktop.DBus.NameHasOwner", "string:org.kde.StatusNotifierWatcher"],
                          env=environment, capture_output=True, text=True).stdout.find("true") >= 0:
            break
        time.sleep(0.1)
    return environment, panel_process


def main(arguments):
    panel = arguments[0]
    brimlow = os.path.abspath(arguments[1])
    bare = os.path.abspath(arguments[2])
    seconds = float(arguments[3]) if len(arguments) > 3 else 30.0
    rounds = int(arguments[4]) if len(arguments) > 4 else 3
    work = tempfile.mkdtemp()
    home = make_home(work)
    started = []
    try:
        environment, panel_process = start_desktop(work, home, panel, started)
        time.sleep(2)

        ticks = os.sysconf("SC_CLK_TCK")
        results = {"Brimlow": [], "bare Qt tray": []}
        for _ in range(rounds):
            for name, command in (("Brimlow", [brimlow]), ("bare Qt tray", [bare])):
                app = start(started, command, env=environment)
                time.sleep(4)  # registered, drawn and settled
                panel_pids = tree(panel_process.pid)
                app_before = ticks_of(app.pid)
                panel_before = sum(ticks_of(pid) for pid in panel_pids)
                time.sleep(seconds)
                app_cpu = (ticks_of(app.pid) - app_before) / ticks / seconds * 100
                panel_cpu = (sum(ticks_of(pid) for pid in panel_pids) - panel_before) / ticks / seconds * 100
                results[name].append((app_cpu, panel_cpu, rss_mib(app.pid)))
                app.send_signal(signal.SIGTERM)
                app.wait()
                time.sleep(2)  # the panel drops the item

        print(f"{panel}, {rounds} turns of {seconds:.0f} s each, medians:")
        totals = {}
        for name, rows in results.items():
            app_cpu = statistics.median(r[0] for r in rows)
            panel_cpu = statistics.median(r[1] for r in rows)
            totals[name] = statistics.median(r[0] + r[1] for r in rows)
            rss = statistics.median(r[2] for r in rows)
            print(f"  {name}: {app_cpu:.2f} % of a core + {panel_cpu:.2f} % in the panel "
                  f"= {totals[name]:.2f} %; resident {rss:.1f} MiB")
        if totals["bare Qt tray"] > 0:
            print(f"  Brimlow and panel against the bare Qt tray and panel: "
                  f"{totals['Brimlow'] / totals['bare Qt tray']:.2f} (goal: at most {goal_ratio:.2f})")
        print(f"  Brimlow resident: {statistics.median(r[2] for r in results['Brimlow']):.1f} MiB "
              f"(goal: under {goal_resident_mib} MiB)")
    finally:
        stop_all(started)
        shutil.rmtree(work, ignore_errors=True)
