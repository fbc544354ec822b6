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
    impostor-unicast
                answers with a job path and never ends the job; another connection tells the caller
                alone (a signal addressed to it, which no match rule holds back) that the job is done
    impostor-reply
                another connection answers the call first, with a job path of its own, and then tells
                the caller alone that this job is done; a moment later the manager answers and its
                job fails
    impostor-error
                another connection answers the call first, with an error; a moment later the manager
                answers as "done" does
    silent      never answers
    refuse      answers with an error, as the manager does for a unit that exists already
"""
import json, os, sys

import dbus, dbus.lowlevel, dbus.service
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
                         async_callbacks=("reply", "error"), message_keyword="call")
    def StartTransientUnit(self, name, mode, properties, auxiliary, reply, error, call):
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
        other = (Manager.jobs + 1000, f"{PATH}/job/{Manager.jobs + 1000}", "other.service", "done")
        ours = (Manager.jobs, job, name, "failed" if behaviour in ("failed", "impostor-reply") else "done")
        if behaviour == "impostor-reply":
            fake = (Manager.jobs + 2000, f"{PATH}/job/{Manager.jobs + 2000}", name, "done")
            answer = dbus.lowlevel.MethodReturnMessage(call)
            answer.append(dbus.ObjectPath(fake[1]), signature="o")
            impostor_bus.send_message(answer)
            impostor_bus.flush()
            told_alone(call.get_sender(), fake)
        if behaviour == "impostor-error":
            impostor_bus.send_message(dbus.lowlevel.ErrorMessage(
                call, "org.freedesktop.systemd1.UnitExists", f"Unit {name} already exists."))
            impostor_bus.flush()
        if behaviour in ("impostor-reply", "impostor-error"):
            after_a_moment(lambda: (reply(dbus.ObjectPath(job)),
                                    after_a_moment(lambda: self.JobRemoved(*ours))))
            return
        reply(dbus.ObjectPath(job))
        if behaviour == "impostor-unicast":
            after_a_moment(lambda: told_alone(call.get_sender(), ours))
            return
        announcer = impostor if behaviour == "impostor" else self
        ends = {"done": [other, ours], "failed": [ours], "other-job": [other], "impostor": [ours]}
        after_a_moment(lambda: [announcer.JobRemoved(*end) for end in ends.get(behaviour, [])])

    @dbus.service.signal(MANAGER, signature="uoss")
    def JobRemoved(self, number, job, unit, result):
        pass


def told_alone(caller, end):
    """The impostor's JobRemoved for `end`, addressed to `caller` only."""
    signal = dbus.lowlevel.SignalMessage(PATH, MANAGER, "JobRemoved")
    signal.set_destination(caller)
    signal.append(dbus.UInt32(end[0]), dbus.ObjectPath(end[1]), end[2], end[3], signature="uoss")
    impostor_bus.send_message(signal)
    impostor_bus.flush()


manager = Manager(bus, PATH)
# A second connection with an object of the same path and interface: what it says is not the manager's.
impostor_bus = dbus.bus.BusConnection(os.environ["DBUS_SESSION_BUS_ADDRESS"])
impostor = Manager(impostor_bus, PATH)
name = dbus.service.BusName("org.freedesktop.systemd1", bus, do_not_queue=True)
print("ready", flush=True)
GLib.MainLoop().run()
