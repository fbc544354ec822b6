#!/usr/bin/env python3
"""Walks the running Brimlow through AT-SPI as a screen reader does, by the Korean names of its controls.

Run by accessibility-walk.sh, which starts the app (its process id is the one argument) on a virtual
screen with the accessibility bus. Fails with a message on the first thing a reader or a keyboard user
would meet wrongly.
"""
import glob
import json
import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

APP_PID = int(sys.argv[1])
HOME = os.environ["HOME"]
CONFIG = os.environ["XDG_CONFIG_HOME"]


def fail(message):
    print("accessibility-walk: " + message, file=sys.stderr)
    sys.exit(1)


def wait_for(what, probe, seconds=20.0):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = probe()
        if found:
            return found
        time.sleep(0.2)
    fail("timed out waiting for " + what)


def walk(node, depth=0):
    """Every object under `node`, in reading order (depth first, children in index order)."""
    if node is None or depth > 60:
        return
    yield node
    for i in range(node.childCount):
        yield from walk(node.getChildAtIndex(i), depth + 1)


def role(node):
    return node.getRoleName()


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def find_all(root, name=None, role_name=None):
    return [n for n in walk(root)
            if (name is None or n.name == name) and (role_name is None or role(n) == role_name)]


def find_one(root, name, role_name=None):
    found = find_all(root, name, role_name)
    if len(found) != 1:
        fail("expected one %s named %r, found %d: %s" % (role_name or "object", name, len(found),
                                                           [role(n) for n in found]))
    return found[0]


def do_action(node, action_name):
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if action_name not in names:
        fail("%r offers no action %r, only %s" % (node.name, action_name, names))
    action.doAction(names.index(action_name))


def application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == APP_PID:
            return app
    return None


def windows(app):
    return [app.getChildAtIndex(i) for i in range(app.childCount)]


def focused(app):
    for window in windows(app):
        for node in walk(window):
            if node.getState().contains(pyatspi.STATE_FOCUSED):
                return node
    return None


def key(name):
    subprocess.run(["xdotool", "key", "--clearmodifiers", name], check=True)
    time.sleep(0.3)


def tab_stops(window):
    """What Tab should reach in `window`, in reading order: the shown, enabled controls that take focus;
    a picker's choices are reached with the arrow keys inside it, not by Tab."""
    def under(node):
        if node is not window and role(node) == "combo box":
            yield node
            return
        if node is not window and all(node.getState().contains(state) for state in (
                pyatspi.STATE_FOCUSABLE, pyatspi.STATE_SHOWING, pyatspi.STATE_SENSITIVE)):
            yield node
        for i in range(node.childCount):
            yield from under(node.getChildAtIndex(i))
    return [n for n in under(window) if role(n) != "combo box" or n.getState().contains(pyatspi.STATE_SENSITIVE)]


def tab_from(app, node):
    """Presses Tab with the focus on `node`; the node the focus moves to (given time on a busy machine)."""
    key("Tab")
    return wait_for("the focus to leave %r" % node.name, lambda: next(
        (n for n in [focused(app)] if n is not None and n != node), None), 5)


def is_focused(node):
    return node.getState().contains(pyatspi.STATE_FOCUSED)


def focus(node):
    """Puts the focus on `node` as a reader asks for it (AT-SPI grabFocus)."""
    if not node.queryComponent().grabFocus():
        fail("%r refuses a reader's focus request" % node.name)
    deadline = time.monotonic() + 3
    while time.monotonic() < deadline:
        if is_focused(node):
            return
        time.sleep(0.1)
    fail("a reader's focus request left %r unfocused" % node.name)


def checked(node):
    return node.getState().contains(pyatspi.STATE_CHECKED)


def stored_settings():
    with open(os.path.join(CONFIG, "brimlow", "defaults.json"), encoding="utf-8") as f:
        return json.load(f)


def labels_of(node):
    """The names of what labels `node` (its labelled-by relation): where a reader takes a control's title."""
    return [relation.getTarget(i).name for relation in node.getRelationSet()
            if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY
            for i in range(relation.getNTargets())]


class NameChanges:
    """The name changes a reader hears (object:property-change:accessible-name), while listening. Like a
    screen reader it also listens for value changes: Qt announces a combo box's new choice, as a change
    of its name, only to a reader that does."""

    EVENTS = ("object:property-change:accessible-name", "object:value-changed")

    def __init__(self):
        self.heard = []
        pyatspi.Registry.registerEventListener(self.on_change, *self.EVENTS)

    def on_change(self, event):
        if event.type == self.EVENTS[0]:
            self.heard.append((event.source, event.any_data))

    def of(self, node):
        """The new names announced for `node` so far."""
        context = GLib.MainContext.default()
        while context.iteration(False):
            pass
        return [name for source, name in self.heard if source == node]

    def stop(self):
        pyatspi.Registry.deregisterEventListener(self.on_change, *self.EVENTS)


# Each picker: its title, its choice in a new home, the choice the Down key moves to, and the setting
# that choice stores.
PICKERS = (("테마", "시스템 설정", "라이트", "appTheme", "light"),
           ("한도 표시", "남은 양", "사용량", "usageDisplay", "used"),
           ("최근 소모량", "표시 안 함", "최근 1시간", "recentUsagePeriod", 1))


def check_pickers(window, changes):
    """Each picker reads as a reader expects a combo box: its title from the label that labels it, its
    choice as its name, and the new choice announced (heard by `changes`) when the keyboard changes it."""
    for title, choice, next_choice, setting, stored in PICKERS:
        pickers = [n for n in walk(window) if role(n) == "combo box" and title in labels_of(n)]
        if len(pickers) != 1:
            fail("expected one combo box labelled %r, found %d" % (title, len(pickers)))
        picker = pickers[0]
        # The title is read once: by the label, not again as a name of the picker.
        if role(find_one(window, title)) != "label":
            fail("%r is read as a %s, not as the picker's label" % (title, role(find_one(window, title))))
        if picker.name != choice:
            fail("the picker labelled %r reads %r, not its choice %r" % (title, picker.name, choice))

        focus(picker)
        key("Down")
        wait_for("the picker labelled %r to read %r" % (title, next_choice), lambda: picker.name == next_choice)
        wait_for("%r to announce %r" % (title, next_choice), lambda: next_choice in changes.of(picker), 5)
        wait_for("the %s setting to store %r" % (setting, stored), lambda: stored_settings().get(setting) == stored)
        if labels_of(picker) != [title]:
            fail("after a change, the picker reading %r is labelled %s" % (picker.name, labels_of(picker)))

        key("Up")
        wait_for("%r to announce %r again" % (title, choice), lambda: picker.name == choice and
                 changes.of(picker)[-1:] == [choice], 5)


def check_no_markup(app):
    for window in windows(app):
        for node in walk(window):
            for text in (node.name, node.description):
                if "<p" in text or "style=" in text:
                    fail("%s %r carries markup: %r" % (role(node), node.name, text))


def check_settings(app):
    # Listening from the start, as a reader does: the app learns of a new listener only a while later.
    changes = NameChanges()
    window = wait_for("the settings window", lambda: next(
        (w for w in windows(app) if find_all(w, "일반", "heading")), None))
    for w in windows(app):
        if role(w) not in ("frame", "window", "dialog"):
            fail("a window is a %s, not a window or dialog" % role(w))

    # Section titles are headings.
    for title in ("Claude Code", "Codex", "메뉴 카드 순서", "일반"):
        find_one(window, title, "heading")

    # One name per control: a switch by its row title, the visible label not read again; a picker by
    # its choice, labelled by its row title.
    for title in ("로그인할 때 열기", "5분마다 Codex 한도 받기"):
        find_one(window, title)
    check_pickers(window, changes)
    changes.stop()

    # A switch flipped through its accessibility action does what a click does.
    login = find_one(window, "로그인할 때 열기")
    autostart = os.path.join(CONFIG, "autostart")
    was_on = checked(login)
    do_action(login, "Toggle")
    wait_for("the autostart entry", lambda: checked(login) != was_on and
             bool(glob.glob(os.path.join(autostart, "*.desktop"))) != was_on)
    do_action(login, "Toggle")
    wait_for("the autostart entry to follow back", lambda: checked(login) == was_on and
             bool(glob.glob(os.path.join(autostart, "*.desktop"))) == was_on)

    codex = find_one(window, "5분마다 Codex 한도 받기")
    if not checked(codex):
        fail("Codex polling starts switched off")
    do_action(codex, "Toggle")
    wait_for("Codex polling to stop", lambda: not checked(codex) and
             stored_settings().get("codexEnabled") is False)
    # The keyboard: space on the focused switch flips it back.
    focus(codex)
    key("space")
    wait_for("Codex polling to start again", lambda: checked(codex) and
             stored_settings().get("codexEnabled") is True)

    # A help popup reaches the reader: the button carries the help, the popup takes the focus.
    help_button = find_one(window, "Codex 설명")
    if not help_button.description:
        fail("the help button carries no help text")
    focus(help_button)
    do_action(help_button, "Press")
    popup = wait_for("the help popup", lambda: next(
        (w for w in windows(app) if w.name == "Codex 설명"), None))
    wait_for("the help text to take the focus", lambda: any(
        n.getState().contains(pyatspi.STATE_FOCUSED) and n.name == help_button.description
        for n in walk(popup)))
    key("Escape")
    wait_for("the help popup to close", lambda: all(w.name != "Codex 설명" for w in windows(app)))
    wait_for("the focus back on the help button", lambda: is_focused(help_button))

    # The card order: read in screen order after every move, by action and by keyboard.
    section = find_one(window, "메뉴 카드 순서", "heading").parent

    def rows():
        return [n for n in walk(section) if role(n) == "list item"]

    before = [n.name for n in rows()]
    if len(before) != 2:
        fail("the card order lists %s" % before)
    do_action(rows()[1], "위로 옮기기")
    wait_for("the moved row to read first", lambda: [n.name for n in rows()] == before[::-1])
    first = rows()[0]
    focus(first)
    key("alt+Down")
    wait_for("the row moved by keyboard", lambda: [n.name for n in rows()] == before)
    # Tab from the moved row goes on in screen order: it now reads second, so the next stop is the
    # reset button below the rows.
    now = tab_from(app, rows()[1])
    if now.name != "기본 순서로":
        fail("Tab after the last row went to %r" % now.name)
    # Moved once more, the popover reads its cards in the new order.
    do_action(rows()[1], "위로 옮기기")
    wait_for("the second move", lambda: [n.name for n in rows()] == before[::-1])
    card_order = before[::-1]

    # Tab goes through the whole window in the order it reads (the order on screen), wrapping around.
    stops = tab_stops(window)
    focus(stops[0])
    at, reached = stops[0], [stops[0].name]
    for _ in range(len(stops)):
        at = tab_from(app, at)
        reached.append(at.name)
    if reached != [n.name for n in stops] + [stops[0].name]:
        fail("Tab went %s, the window reads %s" % (reached, [n.name for n in stops]))

    # A sheet: the account folder sheet is a dialog with a named path field.
    do_action(find_one(window, "Codex 계정 추가"), "Press")
    sheet = wait_for("the folder sheet", lambda: next(
        (w for w in windows(app) if role(w) == "dialog"), None))
    find_one(sheet, "Codex 설정 폴더 경로")
    do_action(find_one(sheet, "취소"), "Press")
    wait_for("the sheet to close", lambda: all(role(w) != "dialog" or not showing(w) for w in windows(app)))

    # The rename popup: its subtitle reads the account's name as written, without markup.
    rename = [n for n in walk(window) if n.name.endswith(" 이름 바꾸기") and role(n) == "push button"]
    if not rename:
        fail("no rename button")
    do_action(rename[0], "Press")
    editor = wait_for("the rename popup", lambda: next(
        (w for w in windows(app) if find_all(w, "표시할 이름")), None))
    check_no_markup(app)
    key("Escape")
    wait_for("the rename popup to close", lambda: editor not in windows(app) or not showing(editor))
    return card_order


def check_popover(app, card_order):
    names = [n for n in subprocess.run(
        ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
         "org.freedesktop.DBus.ListNames"], check=True, capture_output=True, text=True).stdout.split('"')
        if n.startswith("org.kde.StatusNotifierItem-%d-" % APP_PID)]
    if not names:
        fail("the tray item is not on the bus")
    subprocess.run(["dbus-send", "--session", "--type=method_call", "--dest=" + names[0], "/StatusNotifierItem",
                    "org.kde.StatusNotifierItem.Activate", "int32:600", "int32:10"], check=True)
    popover = wait_for("the popover in the application's tree", lambda: next(
        (w for w in windows(app) if find_all(w, "종료") and showing(w)), None))
    if role(popover) not in ("window", "frame"):
        fail("the popover is a %s" % role(popover))

    cards = [n for n in walk(popover) if n.getState().contains(pyatspi.STATE_FOCUSABLE)
             and role(n) not in ("push button",)]
    titles = [n.name for n in cards]
    # The cards read in the order the settings window set, the user's name for an account as written.
    if titles != card_order or "Codex · 회사 <b>계정</b>" not in titles:
        fail("the popover's cards read %s, the card order is %s" % (titles, card_order))
    # The focus is on the first card when the popover opens; a reader can put it on any card.
    wait_for("the focus on the first card", lambda: is_focused(cards[0]))
    focus(cards[1])
    focus(cards[0])

    # The gauges are progress bars with their values.
    bars = [n for n in walk(popover) if role(n) == "progress bar"]
    if len(bars) != 2:
        fail("the popover has %d progress bars" % len(bars))
    for bar in bars:
        value = bar.queryValue()
        if not (0 < value.currentValue <= 100) or value.maximumValue != 100 or not bar.name:
            fail("gauge %r reads %s of %s" % (bar.name, value.currentValue, value.maximumValue))
        if bar.description:
            fail("gauge %r keeps its value in its description" % bar.name)

    # Tab reaches every card and button in screen order.
    order = [n.name for n in walk(popover) if n.getState().contains(pyatspi.STATE_FOCUSABLE)
             and showing(n)]
    at = focused(app)
    reached = [at.name]
    for _ in range(len(order) - 1):
        at = tab_from(app, at)
        reached.append(at.name)
    if reached != order:
        fail("Tab went %s, the screen reads %s" % (reached, order))
    check_no_markup(app)

    key("Escape")
    wait_for("the popover to close", lambda: all(not find_all(w, "종료") or not showing(w) for w in windows(app)))


def main():
    app = wait_for("Brimlow on the accessibility bus", application, 30)
    check_popover(app, check_settings(app))
    print("accessibility-walk: settings window, sheet, popups and popover read as expected")


main()
