#!/usr/bin/python3
"""The real window as a screen reader and a keyboard user meet it, read
through AT-SPI on a private Xvfb: accessible names, the bar's value, the
update button's key, focus in the format wizard, the window's desktop name.

    test_atspi.py PROGRAM_DIR SOURCE_DIR

Exit 0 passed, 1 failed, 77 skipped (with the reason on standard output).
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77


def skip(reason):
    print("SKIP: " + reason)
    sys.exit(SKIP)


try:
    import gi

    gi.require_version("Atspi", "2.0")
    import pyatspi
except (ImportError, ValueError) as error:
    skip("pyatspi is not installed (python3-pyatspi, gir1.2-atspi-2.0): %s" % error)

for tool in ("Xvfb", "dbus-daemon", "xdotool", "xprop", "openbox"):
    if shutil.which(tool) is None:
        skip("%s is not installed (scripts/install-deps.sh)" % tool)
LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
if not os.access(LAUNCHER, os.X_OK):
    skip("at-spi2-core is not installed")

program_dir, source_dir = sys.argv[1], sys.argv[2]
work = tempfile.mkdtemp(prefix="orvanta-atspi-")
started = []  # processes to end, newest first
failures = []


def start(argv, **kwargs):
    process = subprocess.Popen(argv, **kwargs)
    started.insert(0, process)
    return process


def read_line_from(argv, env=None):
    """Starts argv with FD standing for a pipe's descriptor and returns the
    first line the program writes there."""
    read_end, write_end = os.pipe()
    process = start([arg.replace("FD", str(write_end)) for arg in argv], env=env,
                    pass_fds=(write_end,))
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        line = pipe.readline().strip()
    return process, line


def check(what, condition, detail=""):
    print(("PASS: " if condition else "FAIL: ") + what + ("" if condition else "  " + detail))
    if not condition:
        failures.append(what)


def wait_for(predicate, seconds=20.0):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.1)
    return None


def tree(node):
    yield node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from tree(child)


def find(root, role=None, name=None):
    for node in tree(root):
        if (role is None or node.getRole() == role) and (name is None or node.name == name):
            return node
    return None


def two_stick_root(path):
    subprocess.run([os.path.join(source_dir, "scripts/demo-stick.sh"), path], check=True,
                   stdout=subprocess.DEVNULL)
    # A second stick beside the demo's, so the chooser opens at start.
    dev = "sys/devices/platform/host0/block/sdy"
    for sub in (dev + "/sdy1", "media/demo/ZWEITER"):
        os.makedirs(os.path.join(path, sub), exist_ok=True)
    files = {dev + "/dev": "8:112", dev + "/removable": "1", dev + "/size": "7864320",
             dev + "/sdy1/dev": "8:113", dev + "/sdy1/partition": "1",
             dev + "/sdy1/size": "7862272",
             "run/udev/data/b8:113": "E:ID_FS_LABEL_ENC=ZWEITER\nE:ID_FS_TYPE=vfat\n"
                                     "E:ID_FS_VERSION=FAT32"}
    for name, text in files.items():
        with open(os.path.join(path, name), "w") as out:
            out.write(text + "\n")
    for link, target in (("sys/block/sdy", "../devices/platform/host0/block/sdy"),
                         ("sys/class/block/sdy", "../../devices/platform/host0/block/sdy"),
                         ("sys/class/block/sdy1", "../../devices/platform/host0/block/sdy/sdy1"),
                         ("sys/dev/block/8:112", "../../devices/platform/host0/block/sdy"),
                         ("sys/dev/block/8:113", "../../devices/platform/host0/block/sdy/sdy1")):
        os.symlink(target, os.path.join(path, link))
    with open(os.path.join(path, "proc/self/mountinfo"), "a") as table:
        table.write("31 1 8:113 / /media/demo/ZWEITER rw,relatime shared:2 - vfat /dev/sdy1 rw\n")


def main():
    env = dict(os.environ)
    runtime = os.path.join(work, "runtime")
    os.mkdir(runtime, 0o700)
    env.update(XDG_RUNTIME_DIR=runtime, HOME=work, XDG_CONFIG_HOME=os.path.join(work, "config"))
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)

    xvfb, display = read_line_from(
        ["Xvfb", "-screen", "0", "1280x900x24", "-nolisten", "tcp", "-noreset", "-displayfd",
         "FD"], env=env)
    if not display:
        skip("Xvfb did not start")
    env["DISPLAY"] = ":" + display
    start(["openbox", "--sm-disable"], env=env, stdout=subprocess.DEVNULL,
          stderr=subprocess.DEVNULL)
    bus, address = read_line_from(
        ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=FD"], env=env)
    if not address:
        skip("no session bus")
    env["DBUS_SESSION_BUS_ADDRESS"] = address
    start([LAUNCHER, "--launch-immediately"], env=env, stdout=subprocess.DEVNULL,
          stderr=subprocess.DEVNULL)
    if not wait_for(lambda: subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
             "org.a11y.Bus.GetAddress"], env=env, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL).returncode == 0):
        skip("the accessibility bus did not start")
    # pyatspi in this process talks to the private buses.
    os.environ.update(DISPLAY=env["DISPLAY"], DBUS_SESSION_BUS_ADDRESS=address,
                      XDG_RUNTIME_DIR=runtime)

    server_log = os.path.join(work, "server.log")
    with open(server_log, "w") as log:
        start([os.path.join(program_dir, "orvanta-demo-server"), "--root",
               os.path.join(source_dir, "demo"), "--port", "0", "--quiet"], stdout=log,
              stderr=subprocess.STDOUT)
    base = wait_for(lambda: next((line.split(" on ")[1].strip() for line in open(server_log)
                                  if line.startswith("Serving")), None))
    if not base:
        print(open(server_log).read())
        return 1
    sysroot = os.path.join(work, "root")
    two_stick_root(sysroot)

    env.update(QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    env.pop("ORVANTA_PROGRAM_DIR", None)
    tool = start([os.path.join(program_dir, "orvanta-usb-tool"), "--sysroot", sysroot,
                  "--startup-delay", "0", "--program-folder", program_dir,
                  "--server", base + "orvanta/download/", "--update-page", base,
                  "--distributor-page", base + "index_link.php?ref=usbtool"], env=env)

    desktop = pyatspi.Registry.getDesktop(0)
    app = wait_for(lambda: next((a for a in desktop if a is not None and
                                 a.get_process_id() == tool.pid), None), 30)
    if app is None:
        check("the program shows up on the accessibility bus", False)
        return 1

    # The chooser opens for the two sticks.
    chooser_list = wait_for(lambda: find(app, pyatspi.ROLE_TREE_TABLE, "Wechseldatenträger") or
                            find(app, pyatspi.ROLE_TABLE, "Wechseldatenträger") or
                            find(app, pyatspi.ROLE_TREE, "Wechseldatenträger"))
    check("the chooser's list is named Wechseldatenträger", chooser_list is not None)
    use = wait_for(lambda: find(app, pyatspi.ROLE_PUSH_BUTTON, "Verwenden"), 5)
    if use is not None:
        use.queryAction().doAction(0)
    # The check has loaded the catalogue: "Starte Update" can be pressed.
    start_update = wait_for(lambda: find(app, pyatspi.ROLE_PUSH_BUTTON, "Starte Update"), 30)
    check("the update button is named Starte Update", start_update is not None)
    if start_update is not None:
        action = start_update.queryAction()
        binding = action.getKeyBinding(0)
        check("Starte Update shows its key Alt+U", "u" in binding.lower(), repr(binding))

    fat = find(app, name="Dateisystem")
    check("the file-system field is named Dateisystem",
          fat is not None and fat.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY))
    for swatch in ("Belegt", "Frei"):
        check("a swatch is named " + swatch, find(app, pyatspi.ROLE_LABEL, swatch) is not None)
    bar = find(app, pyatspi.ROLE_PROGRESS_BAR, "Belegter Speicherplatz")
    check("the stick's bar is a progress bar", bar is not None)
    if bar is not None:
        value = bar.queryValue()
        check("the bar tells the used percentage", 0 < value.currentValue <= 100 and
              value.maximumValue == 100, str(value.currentValue))
    labels = [node.name for node in tree(app) if node.getRole() == pyatspi.ROLE_LABEL]
    check("no label is read as its frame's title News", "News" not in labels, repr(labels))
    check("no label is read as dots", not any(".." in name and not name.endswith("...")
                                              for name in labels), repr(labels))

    # The window names its desktop entry: WM_CLASS as the menu entry says. The
    # widgets reach the bus before the native window carries its pid and
    # class, so the window is waited for like every other object here.
    with open(os.path.join(source_dir, "packaging/org.orvanta.usbtool.desktop")) as entry:
        wm_class = next(line.split("=", 1)[1].strip() for line in entry
                        if line.startswith("StartupWMClass="))
    seen = {"classes": ""}

    def window_classes():
        window_ids = subprocess.run(["xdotool", "search", "--pid", str(tool.pid)], env=env,
                                    capture_output=True, text=True).stdout.split()
        seen["classes"] = " ".join(
            subprocess.run(["xprop", "-id", wid, "WM_CLASS"], env=env, capture_output=True,
                           text=True).stdout for wid in window_ids)
        return '"%s"' % wm_class in seen["classes"]

    check("WM_CLASS matches the desktop entry's StartupWMClass",
          wait_for(window_classes, 10), seen["classes"].strip())

    # The format wizard by keyboard: Enter on WEITER leaves the focus on a
    # control of the next step.
    wizard_button = find(app, pyatspi.ROLE_PUSH_BUTTON, "USB-HDD Format Assistent")
    if wizard_button is None:
        check("the format wizard can be opened", False)
    else:
        wizard_button.queryAction().doAction(0)
        weiter = wait_for(lambda: find(app, pyatspi.ROLE_PUSH_BUTTON, "WEITER >>>"), 10)
        check("the wizard opens", weiter is not None)
        if weiter is not None:
            wizard_ids = subprocess.run(["xdotool", "search", "--sync", "--name",
                                         "Format"], env=env, capture_output=True,
                                        text=True).stdout.split()
            for wid in wizard_ids[-1:]:
                subprocess.run(["xdotool", "windowactivate", "--sync", wid], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            wait_for(lambda: weiter.getState().contains(pyatspi.STATE_FOCUSED), 5)
            subprocess.run(["xdotool", "key", "Return"], env=env)

            def focused_on_step_two():
                step = find(app, pyatspi.ROLE_LABEL, "Schritt 2:")
                if step is None:
                    return None
                for node in tree(app):
                    state = node.getState()
                    if state.contains(pyatspi.STATE_FOCUSED) and node.getRole() != \
                            pyatspi.ROLE_FRAME and node.getRole() != pyatspi.ROLE_DIALOG:
                        return node
                return None
            focused = wait_for(focused_on_step_two, 10)
            check("after WEITER the focus is on an enabled control of step 2",
                  focused is not None and focused.getState().contains(pyatspi.STATE_ENABLED),
                  focused.name if focused is not None else "nothing focused")
    return 1 if failures else 0


try:
    status = main()
finally:
    for process in started:
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
    shutil.rmtree(work, ignore_errors=True)
print("%d failed" % len(failures))
sys.exit(status)
