#!/usr/bin/python3
"""A stand-in for the systemd user manager on the session bus (DBUS_SESSION_BUS_ADDRESS), for the
transient scope tests: owns org.freedesktop.systemd1 and answers StartTransientUnit as BEHAVIOUR says.

    systemd_manager_stand_in.py BEHAVIOUR

Prints "ready" once it owns the name, then one JSON line per call with the call's arguments, before it
answers. Behaviours:

    done        answers with a job path; a moment later another job's end, then this job's, "done"
    failed      answers with a job path; a moment later this job's end, "failed"
    other-job   answers with a job path; a moment later only another job's end
    no-job-end  answers with a job path and never ends the job
    impostor    answers with a job path; another connection, not the manager, announces the job's end
    silent      never answers
    refuse      answers with an error, as the manager does for a unit that exists already
"""
import json, os, sys

import dbus, dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

MANAGER = "org.freedesktop.systemd1.Manager"
PATH = "/org/freedesktop/systemd1"

behaviour = sys.argv[1]
DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
unanswered = []  # the silent manager's callbacks, kept so that the calls stay pending


def typed(value):
    """A value as read from a variant: its D-Bus signature and its plain Python value."""
    if isinstance(value, dbus.Array):
        return "a" + (value.signature or "?"), [typed(item)[1] for item in value]
    for kind, signature in ((dbus.String, "s"), (dbus.ObjectPath, "o"), (dbus.Boolean, "b"),
                            (dbus.UInt32, "u"), (dbus.Int32, "i"), (dbus.UInt64, "t"), (dbus.Int64, "x")):
        if isinstance(value, kind):
            return signature, (str(value) if signature in "so" else
                               bool(value) if signature == "b" else int(value))
    return type(value).__name__, repr(value)


def after_a_moment(action):
    def run():
        action()
        return False
    GLib.timeout_add(100, run)


class Manager(dbus.service.Object):
    jobs = 0

    @dbus.service.method(MANAGER, in_signature="ssa(sv)a(sa(sv))", out_signature="o",
                         async_callbacks=("reply", "error"))
    def StartTransientUnit(self, name, mode, properties, auxiliary, reply, error):
        record = {"name": str(name), "mode": str(mode), "auxiliary": len(auxiliary), "properties": {}}
        for key, value in properties:
            signature, plain = typed(value)
            record["properties"][str(key)] = {"signature": signature, "value": plain}
        print(json.dumps(record), flush=True)

        if behaviour == "silent":
            unanswered.append((reply, error))
            return
        if behaviour == "refuse":
            error(dbus.exceptions.DBusException(f"Unit {name} already exists.",
                                                name="org.freedesktop.systemd1.UnitExists"))
            return
        Manager.jobs += 1
        job = f"{PATH}/job/{Manager.jobs}"
        reply(dbus.ObjectPath(job))
        other = (Manager.jobs + 1000, f"{PATH}/job/{Manager.jobs + 1000}", "other.service", "done")
        ours = (Manager.jobs, job, name, "failed" if behaviour == "failed" else "done")
        announcer = impostor if behaviour == "impostor" else self
        ends = {"done": [other, ours], "failed": [ours], "other-job": [other], "impostor": [ours]}
        after_a_moment(lambda: [announcer.JobRemoved(*end) for end in ends.get(behaviour, [])])

    @dbus.service.signal(MANAGER, signature="uoss")
    def JobRemoved(self, number, job, unit, result):
        pass


manager = Manager(bus, PATH)
# A second connection with an object of the same path and interface: what it says is not the manager's.
impostor = Manager(dbus.bus.BusConnection(os.environ["DBUS_SESSION_BUS_ADDRESS"]), PATH)
name = dbus.service.BusName("org.freedesktop.systemd1", bus, do_not_queue=True)
print("ready", flush=True)
GLib.MainLoop().run()
