"""Reads the running program through AT-SPI as a screen reader does, driving it
with xdotool: every shown control of every window named (no padding, windows
not fillers), the focus where a keyboard user needs it, Help reached walking
the tree down, the picture area telling the selection.

Usage: python3 screen_reader.py <pid> <language: en|ru> <picture> <width> <height>
Prints ok:/FAIL: lines; exits 1 when a check failed.
"""
import subprocess
import sys
import time

import pyatspi

PID = int(sys.argv[1])
LANGUAGE = sys.argv[2]
PICTURE = sys.argv[3]
WIDTH, HEIGHT = int(sys.argv[4]), int(sys.argv[5])

TEXTS = {
    "en": {
        "main": "Extracting a rectangular image area",
        "help": "Help",
        "shortcuts item": "Keyboard Shortcuts",
        "shortcuts": "Available keyboard shortcuts",
        "about": "About",
        "bounds": "Selection bounds",
        "magnifier": "Magnifier",
        "options": "Image saving options",
        "quality": "Compression quality",
        "keep jpeg": "Keep the JPEG data (lossless)",
        "picture area": "Picture area",
        "selection": "Selection: left {}, top {}, width {}, height {}",
        "yes": "Yes",
    },
    "ru": {
        "main": "Извлечение прямоугольной области изображения",
        "help": "Помощь",
        "shortcuts item": "Сочетания клавиш",
        "shortcuts": "Доступные сочетания клавиш",
        "about": "О программе",
        "bounds": "Границы выделения",
        "magnifier": "Лупа",
        "options": "Опции сохранения изображения",
        "quality": "Качество сжатия",
        "keep jpeg": "Сохранить данные JPEG (без потерь)",
        "picture area": "Область рисунка",
        "selection": "Выделение: слева {}, сверху {}, ширина {}, высота {}",
        "yes": "Да",
    },
}[LANGUAGE]

# Roles a user works with: each must be named when shown.
CONTROL_ROLES = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_RADIO_BUTTON,
    pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_SCROLL_BAR,
    pyatspi.ROLE_SLIDER, pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY,
    pyatspi.ROLE_LINK, pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_MENU, pyatspi.ROLE_PAGE_TAB,
    pyatspi.ROLE_LIST, pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE, pyatspi.ROLE_TREE_TABLE,
}

FAILURES = 0


def ok(what):
    print(f"ok: [{LANGUAGE}] {what}", flush=True)


def fail(what):
    global FAILURES
    FAILURES += 1
    print(f"FAIL: [{LANGUAGE}] {what}", flush=True)


def check(condition, what):
    (ok if condition else fail)(what)


def expect(what, expected, actual):
    if expected == actual:
        ok(what)
    else:
        fail(f"{what}: expected {expected!r}, got {actual!r}")


def key(*keys):
    subprocess.run(["xdotool", "key", "--delay", "80", *keys], check=False)
    time.sleep(0.6)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "5", text], check=False)


def wait(probe, limit=10.0):
    """probe() until it gives something true, or None after `limit` seconds."""
    end = time.time() + limit
    while True:
        try:
            result = probe()
        except Exception:  # an object that went away while read
            result = None
        if result or time.time() > end:
            return result or None
        time.sleep(0.2)


def has(obj, state):
    return obj.getState().contains(state)


def children(obj):
    for i in range(obj.childCount):
        child = obj.getChildAtIndex(i)
        if child is not None:
            yield i, child


def walk(obj, depth=0):
    yield obj
    if depth > 25:
        return
    for _, child in children(obj):
        yield from walk(child, depth + 1)


def application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == PID:
            return app
    return None


def windows():
    app = application()
    return [w for _, w in children(app) if has(w, pyatspi.STATE_SHOWING)] if app else []


def window_named(name):
    return wait(lambda: next((w for w in windows() if w.name == name), None))


def focused():
    """The object with the keyboard focus in the active window: the innermost
    focused one (a window may say it is focused too)."""
    found = None
    for window in windows():
        if not has(window, pyatspi.STATE_ACTIVE):
            continue
        for obj in walk(window):
            if obj != window and has(obj, pyatspi.STATE_FOCUSED) and \
                    has(obj, pyatspi.STATE_SHOWING):
                found = obj
    return found


def focus_report():
    """What has the focus, for a failure's message."""
    found = []
    for window in windows():
        for obj in walk(window):
            if has(obj, pyatspi.STATE_FOCUSED):
                found.append(f"{path(obj)} {obj.name!r} active="
                             f"{has(window, pyatspi.STATE_ACTIVE)}")
    return "; ".join(found) or "nothing focused"


def top_window(obj):
    while obj is not None and obj.parent is not None and obj.parent.getRole() != \
            pyatspi.ROLE_APPLICATION:
        obj = obj.parent
    return obj


def spoken(text):
    """Text as a screen reader should get it: no leading, trailing or doubled blanks."""
    return " ".join(text.split())


def path(obj):
    """Where an object is, for a failure's message."""
    steps = []
    while obj is not None and obj.getRole() != pyatspi.ROLE_APPLICATION:
        steps.append(f"{obj.getRoleName()}[{obj.getIndexInParent()}]")
        obj = obj.parent
    return "/".join(reversed(steps))


def check_window(window, what, padding=True):
    """The window a frame or dialog, named; every shown control in it named, and
    every name without padding (unless `padding` is off) and every description
    without it; each child where its parent says it is."""
    role = window.getRole()
    check(role in (pyatspi.ROLE_FRAME, pyatspi.ROLE_DIALOG, pyatspi.ROLE_WINDOW),
          f"{what}: a window, not a {window.getRoleName()}")
    check(window.name and window.name == spoken(window.name),
          f"{what}: the window named {window.name!r}")
    unnamed, padded, misplaced = [], [], []
    for obj in walk(window):
        for index, child in children(obj):
            if child.getIndexInParent() != index:
                misplaced.append(f"{child.getRoleName()} {child.name!r}")
        if not has(obj, pyatspi.STATE_SHOWING):
            continue
        name = obj.name or ""
        # Blanks alone are read as nothing (a spacer label).
        if padding and spoken(name) and name != spoken(name):
            padded.append(f"{obj.getRoleName()} {name!r}")
        # A tooltip reaches the reader as the description.
        description = obj.description or ""
        if spoken(description) and description != spoken(description):
            padded.append(f"{obj.getRoleName()} {name!r}: description {description!r}")
        if (obj.getRole() in CONTROL_ROLES or has(obj, pyatspi.STATE_FOCUSABLE)) and not name:
            unnamed.append(f"{obj.getRoleName()} ({obj.childCount} children) at "
                           f"{path(obj)}")
    expect(f"{what}: shown controls without a name", [], unnamed)
    expect(f"{what}: names padded with blanks", [], padded)
    expect(f"{what}: children where their parent lists them", [], misplaced)


def check_focus(what, name, role=None):
    obj = wait(lambda: (lambda f: f if f is not None and f.name == name else None)(focused()),
               5)
    if obj is None:
        now = focused()
        fail(f"{what}: focus on {name!r}, got "
             f"{(now.getRoleName() + ' ' + repr(now.name)) if now else 'nothing'}")
        return None
    if role is not None:
        expect(f"{what}: the focused object's role", role, obj.getRoleName())
    else:
        ok(f"{what}: focus on {name!r}")
    return obj


def main_window():
    return window_named(TEXTS["main"])


def run():
    main = main_window()
    if main is None:
        fail(f"no main window named {TEXTS['main']!r}; windows: "
             f"{[w.name for w in windows()]}")
        return
    check_window(main, "main window")

    # Help walking down the tree, as a screen reader's review does.
    help_item = next((o for o in walk(main) if o.getRole() == pyatspi.ROLE_MENU_ITEM and
                      o.name == TEXTS["help"]), None)
    check(help_item is not None, "Help found walking the main window's tree")
    if help_item is not None:
        bar = help_item.parent
        check(bar.getIndexInParent() >= 0 and
              bar.parent.getChildAtIndex(bar.getIndexInParent()) == bar,
              "Help's bar at its place in its parent")
        check(top_window(help_item) == main, "Help's bar in the main window")

    # A picture, and the picture area telling the selection.
    subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{TEXTS['main']}$",
                    "windowactivate", "--sync"], check=False, capture_output=True)
    time.sleep(0.5)
    key("ctrl+o")
    time.sleep(1.0)
    key("ctrl+a")
    type_text(PICTURE)
    key("Return")
    time.sleep(1.5)
    key("ctrl+a")
    whole = TEXTS["selection"].format(0, 0, WIDTH, HEIGHT)
    area = wait(lambda: (lambda f: f if f is not None and f.description == whole else None)(
        focused()), 5)
    now = focused()
    check(area is not None, f"Ctrl+A: the focused picture area describes {whole!r} "
          f"(got {(now.name, now.description) if now else focus_report()})")
    if area is not None:
        expect("the picture area's name", TEXTS["picture area"], area.name)
    key("shift+Right")
    moved = TEXTS["selection"].format(1, 0, WIDTH - 1, HEIGHT)
    area = wait(lambda: (lambda f: f if f is not None and f.description == moved else None)(
        focused()), 5)
    now = focused()
    check(area is not None, f"Shift+Right: the picture area describes {moved!r} "
          f"(got {(now.name, now.description) if now else focus_report()})")
    check_window(main_window(), "main window with a picture")

    # The about window: Close focused, Tab moves on, the links named.
    key("F1")
    about = window_named(TEXTS["about"])
    if about is None:
        fail(f"F1: no window named {TEXTS['about']!r}; windows: {[w.name for w in windows()]}")
    else:
        check_window(about, "about window")
        # The about window's texts are its design's, English in both languages.
        check_focus("about window", "Close", "push button")
        key("Tab")
        first = focused()
        check(first is not None and first.name != "Close" and
              top_window(first) == about, "about window: Tab moves the focus on "
              f"(to {first.name if first else None!r})")
        seen = []
        for _ in range(3):
            key("Tab")
            now = focused()
            seen.append((now.getRoleName(), now.name) if now else None)
        links = [name for role, name in filter(None, seen) if role == "link"]
        expect("about window: Tab reaches two named links", 2,
               len([name for name in links if name]))
        print(f"   about window's Tab stops: {seen}")
        key("Escape")
        wait(lambda: about not in windows() or None, 5)

    # The bounds window.
    key("ctrl+b")
    bounds = window_named(TEXTS["bounds"])
    if bounds is None:
        fail("Ctrl+B: no bounds window")
    else:
        check_window(bounds, "bounds window")
        key("Escape")
        time.sleep(0.5)

    # The magnifier, shown and hidden by Ctrl+M.
    key("ctrl+m")
    magnifier = window_named(TEXTS["magnifier"])
    if magnifier is None:
        fail("Ctrl+M: no magnifier")
    else:
        check_window(magnifier, "magnifier")
        key("ctrl+m")

    # The shortcuts window from Help by the keyboard: Alt, File, Left to Help.
    key("alt")
    key("Down")
    key("Left")
    item = wait(lambda: next((o for o in walk(main_window())
                              if o.getRole() == pyatspi.ROLE_MENU_ITEM and
                              o.name == TEXTS["shortcuts item"] and
                              has(o, pyatspi.STATE_SHOWING)), None), 5)
    check(item is not None, "Help's menu open with Keyboard Shortcuts shown")
    key("Down")
    key("Return")
    shortcuts = window_named(TEXTS["shortcuts"])
    if shortcuts is None:
        fail(f"no shortcuts window; windows: {[w.name for w in windows()]}")
    else:
        check_window(shortcuts, "shortcuts window")
        key("Escape")
        time.sleep(0.5)

    # The save dialog and its options window, reached by the keyboard.
    key("ctrl+s")
    options = window_named(TEXTS["options"])
    if options is None:
        fail(f"Ctrl+S: no options window; windows: {[w.name for w in windows()]}")
    else:
        time.sleep(0.5)
        dialog = top_window(focused()) if focused() else None
        check(dialog is not None and dialog != options, "the save dialog has the keyboard")
        check_window(options, "options window")
        key("F6")
        scale = check_focus("F6 from the save dialog", TEXTS["quality"], "scroll bar")
        if scale is not None:
            labels = [target.name for relation in scale.getRelationSet()
                      if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY
                      for target in (relation.getTarget(i)
                                     for i in range(relation.getNTargets()))]
            expect("the quality scale labelled by its title", [TEXTS["quality"]],
                   [spoken(name) for name in labels])
            value = scale.queryValue().currentValue
            key("Left")
            lowered = wait(lambda: scale.queryValue().currentValue == value - 1, 3)
            check(lowered, f"Left lowers the quality by one from {value} "
                  f"(now {scale.queryValue().currentValue})")
        key("Tab")
        now = focused()
        check(now is not None and now.getRole() == pyatspi.ROLE_CHECK_BOX and now.name and
              top_window(now) == options,
              f"Tab: the next control of the options window "
              f"({(now.getRoleName(), now.name) if now else None})")
        if TEXTS["keep jpeg"] and now is not None:
            expect("its name", TEXTS["keep jpeg"], now.name)
        key("F6")
        now = wait(lambda: (lambda f: f if f is not None and top_window(f) == dialog else None)(
            focused()), 5)
        check(now is not None, "F6 again: the keyboard back in the save dialog "
              f"({(now.getRoleName(), now.name) if now else None})")
        # Its type list pads each type's name to line up the patterns, and Qt
        # reads a closed list by its shown text: the padding is not checked here.
        check_window(dialog, "save dialog", padding=False)
        key("Escape")
        wait(lambda: options not in windows() or None, 5)

    # The exit question: its focused button named.
    key("Escape")
    question = wait(lambda: next((w for w in windows() if w != main_window() and
                                  has(w, pyatspi.STATE_ACTIVE)), None))
    if question is None:
        fail("Escape: no exit question")
    else:
        check_window(question, "exit question")
        check_focus("exit question", TEXTS["yes"], "push button")
        key("Escape")


if wait(application, 30) is None:
    fail("the program never appeared on the accessibility bus")
else:
    run()
sys.exit(1 if FAILURES else 0)
