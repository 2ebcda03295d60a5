#!/usr/bin/python3
# What a screen reader reads of the running Ardelo, through AT-SPI: the
# list as a list of the names with the current one selected, focus events
# on its rows as the cursor moves, the about link as a link with a press
# action, the search box and its group by name. Prints one line per fault
# and exits 1 when there were any.
# Usage: screen_reader.py MAIN-WINDOW-ID
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

main_window = sys.argv[1]
faults = []


def fail(text):
    print("FAIL: " + text)
    faults.append(text)


def wait_for(what, deadline=30):
    end = time.monotonic() + deadline
    while time.monotonic() < end:
        found = what()
        if found:
            return found
        time.sleep(0.2)
    return None


def application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "Ardelo":
            return app
    return None


def find(root, role, name=None):
    return pyatspi.findDescendant(
        root, lambda node: node is not None and node.getRoleName() == role and (name is None or node.name == name))


def has(node, state):
    return node.getState().contains(state)


app = wait_for(application)
if app is None:
    print("FAIL: Ardelo is not on the AT-SPI bus")
    sys.exit(1)

# The main window is announced and listed as a window (a frame), not as a
# panel inside nothing.
windows = [app.getChildAtIndex(i) for i in range(app.childCount)]
main = [window for window in windows if window is not None and window.name == "Ardelo"]
if not main or main[0].getRoleName() != "frame":
    fail("the main window's role is %r, not 'frame'" % (main[0].getRoleName() if main else None))

names = ["Ana Souza", "Bruno Lima", "Célia Prado"]
contacts = wait_for(lambda: find(app, "list"))
if contacts is None:
    fail("no list in the window")
    sys.exit(1)
if contacts.name != "Contatos":
    fail("the list is named %r, not 'Contatos'" % contacts.name)
rows = [contacts.getChildAtIndex(i) for i in range(contacts.childCount)]
rows = [row for row in rows if row is not None and row.getRoleName() == "list item"]
if [row.name for row in rows[:3]] != names:
    fail("the list's rows are %r" % [row.name for row in rows])
elif not has(rows[0], pyatspi.STATE_SELECTED) or has(rows[1], pyatspi.STATE_SELECTED):
    fail("the current contact is not the one selected row")

# Focus events as the keyboard goes into the list and down its rows.
focused = []


def on_focus(event):
    if event.detail1 == 1 and event.source is not None and event.source.getRoleName() == "list item":
        focused.append(event.source.name)


pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
keys = [["F6"], ["Down"], ["Down"]]


def press_next():
    if not keys:
        GLib.timeout_add(1500, stop)
        return False
    subprocess.run(["xdotool", "windowactivate", "--sync", main_window, "key"] + keys.pop(0), check=False)
    return True


def stop():
    pyatspi.Registry.stop()
    return False


GLib.timeout_add(1000, press_next)
GLib.timeout_add(60000, stop)  # whatever happens, the loop ends
pyatspi.Registry.start()
pyatspi.Registry.deregisterEventListener(on_focus, "object:state-changed:focused")
if focused[-3:] != names:
    fail("focus events named %r, expected %r" % (focused, names))
third = contacts.getChildAtIndex(2)
if third is None or not (has(third, pyatspi.STATE_SELECTED) and has(third, pyatspi.STATE_FOCUSED)):
    fail("after two Down the third row is not selected and focused")

# The search box and its group.
if find(app, "text", "Pesquisar nome") is None:
    fail("no text box named 'Pesquisar nome'")
if find(app, "panel", "Pesquisa") is None and find(app, "grouping", "Pesquisa") is None:
    fail("no group named 'Pesquisa'")

# The link, pressed as a screen reader presses it.
link = find(app, "link", "Sobre o Ardelo")
if link is None:
    fail("no link named 'Sobre o Ardelo'")
else:
    action = link.queryAction()
    presses = [i for i in range(action.nActions) if action.getName(i).lower() == "press"]
    if not presses:
        fail("the link has no press action (%r)" % [action.getName(i) for i in range(action.nActions)])
    else:
        action.doAction(presses[0])
        shown = wait_for(lambda: subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--name", "^Sobre o Ardelo$"],
            capture_output=True, text=True).stdout.strip())
        if not shown:
            fail("pressing the link did not show the about window")

sys.exit(1 if faults else 0)
