#!/usr/bin/env python3
"""Times the start of the real program from outside, as a user sees it.

Started by scripts/startup-outside.sh for one program folder on an X display
(Xvfb). Each repetition starts the program in its folder, waits until the login
window is mapped and the process idle, types the password through the XTEST
extension and sends Return (t0, taken right after the key press left for the X
server). Ready (t1) is the moment the process last used CPU before a quiet
period, with the main window mapped; the peak resident memory (VmHWM) is read
at the end of that quiet period. A first start is run before the counted ones
and reported on its own: it brings a freshly copied ledger to the state the
program keeps it in (the kept balance totals are summed and stored once) and
loads the program's files into the file cache. Reports each start on standard
error and one row of the summary table on standard output; --header prints the
table's head.
"""

import argparse
import ctypes
import ctypes.util
import os
import signal
import statistics
import subprocess
import sys
import time

LOGIN_TITLE = "欢迎使用      栎川账簿"
MAIN_TITLE = "栎川账簿 V6.0"
WRONG_PASSWORD_TITLE = "警告"


class X11:
    """The few Xlib and XTEST calls needed: find mapped top-level windows by
    title, focus one and press keys."""

    IS_VIEWABLE = 2
    REVERT_TO_PARENT = 2

    class WindowAttributes(ctypes.Structure):
        _fields_ = [
            ("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
            ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
            ("root", ctypes.c_ulong), ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
            ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
            ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
            ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
            ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
            ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
            ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p),
        ]

    def __init__(self, display_name):
        x11 = ctypes.util.find_library("X11")
        xtst = ctypes.util.find_library("Xtst")
        if not x11 or not xtst:
            raise RuntimeError("libX11 and libXtst are needed (packages libx11-6, libxtst6)")
        self.xlib = ctypes.cdll.LoadLibrary(x11)
        self.xtst = ctypes.cdll.LoadLibrary(xtst)
        x, t = self.xlib, self.xtst
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                 ctypes.POINTER(ctypes.c_uint)]
        x.XGetWindowProperty.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long, ctypes.c_int,
            ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
            ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
            ctypes.POINTER(ctypes.c_void_p)]
        x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                           ctypes.POINTER(X11.WindowAttributes)]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
        x.XKeysymToKeycode.restype = ctypes.c_ubyte
        x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XKeycodeToKeysym.restype = ctypes.c_ulong
        x.XKeycodeToKeysym.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int]
        x.XStringToKeysym.restype = ctypes.c_ulong
        x.XStringToKeysym.argtypes = [ctypes.c_char_p]
        x.XFlush.argtypes = [ctypes.c_void_p]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        t.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

        # A window that goes away between listing and asking must not end this
        # process through Xlib's default handler.
        handler_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
        self._ignore_errors = handler_type(lambda display, event: 0)
        x.XSetErrorHandler(self._ignore_errors)

        self.display = x.XOpenDisplay(display_name.encode())
        if not self.display:
            raise RuntimeError(f"cannot open the X display {display_name}")
        self.root = x.XDefaultRootWindow(self.display)
        self.net_wm_name = x.XInternAtom(self.display, b"_NET_WM_NAME", 0)
        self.utf8_string = x.XInternAtom(self.display, b"UTF8_STRING", 0)

    def _title(self, window):
        actual_type = ctypes.c_ulong()
        actual_format = ctypes.c_int()
        count = ctypes.c_ulong()
        after = ctypes.c_ulong()
        data = ctypes.c_void_p()
        status = self.xlib.XGetWindowProperty(
            self.display, window, self.net_wm_name, 0, 1024, 0, self.utf8_string, ctypes.byref(actual_type),
            ctypes.byref(actual_format), ctypes.byref(count), ctypes.byref(after), ctypes.byref(data))
        if status != 0 or not data.value:
            return None
        try:
            return ctypes.string_at(data.value, count.value).decode("utf-8", "replace")
        finally:
            self.xlib.XFree(data)

    def mapped_window(self, title):
        """A top-level window with this title that is mapped (viewable), or None.
        Without a window manager the program's windows are children of the root."""
        root = ctypes.c_ulong()
        parent = ctypes.c_ulong()
        children = ctypes.POINTER(ctypes.c_ulong)()
        count = ctypes.c_uint()
        if not self.xlib.XQueryTree(self.display, self.root, ctypes.byref(root), ctypes.byref(parent),
                                    ctypes.byref(children), ctypes.byref(count)):
            return None
        try:
            windows = [children[i] for i in range(count.value)]
        finally:
            if children:
                self.xlib.XFree(children)
        for window in windows:
            if self._title(window) != title:
                continue
            attributes = X11.WindowAttributes()
            if (self.xlib.XGetWindowAttributes(self.display, window, ctypes.byref(attributes))
                    and attributes.map_state == X11.IS_VIEWABLE):
                return window
        return None

    def focus(self, window):
        self.xlib.XSetInputFocus(self.display, window, X11.REVERT_TO_PARENT, 0)
        self.xlib.XSync(self.display, 0)

    def _keycode(self, keysym):
        code = self.xlib.XKeysymToKeycode(self.display, keysym)
        if code == 0:
            raise RuntimeError(f"no key for keysym {keysym:#x}")
        shifted = self.xlib.XKeycodeToKeysym(self.display, code, 0) != keysym
        return code, shifted

    def key(self, keysym, press):
        code, _ = self._keycode(keysym)
        self.xtst.XTestFakeKeyEvent(self.display, code, 1 if press else 0, 0)
        self.xlib.XFlush(self.display)

    def type_text(self, text):
        shift, _ = self._keycode(self.xlib.XStringToKeysym(b"Shift_L"))
        for char in text:
            # Keysyms of Latin-1 characters are their code points.
            code, shifted = self._keycode(ord(char))
            if shifted:
                self.xtst.XTestFakeKeyEvent(self.display, shift, 1, 0)
            self.xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
            self.xtst.XTestFakeKeyEvent(self.display, code, 0, 0)
            if shifted:
                self.xtst.XTestFakeKeyEvent(self.display, shift, 0, 0)
        self.xlib.XSync(self.display, 0)

    def keysym(self, name):
        return self.xlib.XStringToKeysym(name.encode())


class Process:
    """CPU time and peak memory of the started program, read from /proc."""

    def __init__(self, pid, cpu_source):
        self.pid = pid
        self.cpu_source = cpu_source

    def scheduled(self):
        """Run time and time spent waiting for a processor, in ns, summed over
        the threads."""
        run = wait = 0
        for task in os.listdir(f"/proc/{self.pid}/task"):
            try:
                with open(f"/proc/{self.pid}/task/{task}/schedstat") as schedstat:
                    fields = schedstat.read().split()
                run += int(fields[0])
                wait += int(fields[1])
            except (FileNotFoundError, ProcessLookupError):
                pass
        return run, wait

    def cpu(self):
        """The processor time that tells activity from quiet."""
        if self.cpu_source == "stat":
            # utime + stime in clock ticks (fields 14 and 15).
            with open(f"/proc/{self.pid}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            return int(fields[11]) + int(fields[12])
        return self.scheduled()[0]

    def memory_kb(self, field):
        """VmHWM (peak resident) or VmRSS (resident now) from /proc/PID/status."""
        with open(f"/proc/{self.pid}/status") as status:
            for line in status:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
        return -1

    def peak_kb(self):
        return self.memory_kb("VmHWM")


class Failure(Exception):
    pass


def wait_for(what, condition, program, timeout, interval=0.005):
    """Polls until condition() gives something other than None."""
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result is not None:
            return result
        if program.poll() is not None:
            raise Failure(f"the program ended (exit code {program.returncode}) while waiting for {what}")
        if time.monotonic() > deadline:
            raise Failure(f"no {what} within {timeout} s")
        time.sleep(interval)


def wait_quiet(process, program, quiet, timeout, interval=0.002):
    """Waits until the process's CPU time has not grown for quiet seconds and
    returns the moment of its last growth."""
    last = process.cpu()
    last_growth = time.monotonic()
    deadline = last_growth + timeout
    while True:
        time.sleep(interval)
        now = time.monotonic()
        value = process.cpu()
        if value != last:
            last, last_growth = value, now
        elif now - last_growth >= quiet:
            return last_growth
        if program.poll() is not None:
            raise Failure(f"the program ended (exit code {program.returncode})")
        if now > deadline:
            raise Failure(f"the program did not come to rest within {timeout} s")


def one_start(args, x11, environment):
    program = subprocess.Popen([args.program], cwd=args.folder, env=environment, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL if args.quiet_stderr else None)
    process = Process(program.pid, args.cpu_source)
    try:
        login = wait_for("login window", lambda: x11.mapped_window(LOGIN_TITLE), program, args.timeout)
        wait_quiet(process, program, args.quiet_ms / 1000, args.timeout)
        x11.focus(login)
        x11.type_text(args.password)
        wait_quiet(process, program, args.quiet_ms / 1000, args.timeout)
        if x11.mapped_window(MAIN_TITLE) is not None:
            raise Failure("the main window is there before the login")

        return_key = x11.keysym("Return")
        peak_before = process.peak_kb()
        run_before, wait_before = process.scheduled()
        x11.key(return_key, True)
        t0 = time.monotonic()
        x11.key(return_key, False)

        # Ready: the main window mapped and the CPU quiet; the quiet period
        # begins at the last growth of the CPU time.
        last = process.cpu()
        last_growth = t0
        run, wait = run_before, wait_before
        mapped_at = None
        next_window_check = t0
        interval = 0.002
        while True:
            time.sleep(interval)
            now = time.monotonic()
            value = process.cpu()
            if value != last:
                last, last_growth = value, now
                run, wait = process.scheduled()
            if mapped_at is None and now >= next_window_check:
                next_window_check = now + 0.01
                if x11.mapped_window(MAIN_TITLE) is not None:
                    mapped_at = now
                elif x11.mapped_window(WRONG_PASSWORD_TITLE) is not None:
                    raise Failure("the password was refused")
            if mapped_at is not None and now - last_growth >= args.quiet_ms / 1000:
                peak = process.peak_kb()
                resident = process.memory_kb("VmRSS")
                break
            if program.poll() is not None:
                raise Failure(f"the program ended (exit code {program.returncode}) after Return")
            if now - t0 > args.timeout:
                raise Failure(f"not ready within {args.timeout} s of Return")
        return (last_growth - t0, peak, mapped_at - t0, (run - run_before) / 1e9, (wait - wait_before) / 1e9,
                peak_before, resident)
    finally:
        if program.poll() is None:
            program.send_signal(signal.SIGTERM)
            try:
                program.wait(10)
            except subprocess.TimeoutExpired:
                program.kill()
                program.wait()


HEADER = (f"{'entries':>11} | ready median | {'min':>8} | {'max':>8} | mapped median | cpu median | "
          f"waited median | {'VmHWM median':<20} | first start")


def summary_row(entries, runs, first):
    ready = sorted(run[0] for run in runs)
    peak_kb = statistics.median(run[1] for run in runs)
    mapped = statistics.median(run[2] for run in runs)
    cpu = statistics.median(run[3] for run in runs)
    waited = statistics.median(run[4] for run in runs)
    return (f"{entries:>11,} | {statistics.median(ready):10.3f} s | {ready[0]:6.3f} s | {ready[-1]:6.3f} s | "
            f"{mapped:11.3f} s | {cpu:8.3f} s | {waited:11.3f} s | "
            f"{peak_kb / 1024:5.1f} MiB = {peak_kb * 1.024 / 1000:5.1f} MB | {first[0]:6.3f} s")


def main():
    if sys.argv[1:] == ["--header"]:
        print(HEADER)
        return 0

    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--entries", type=int, required=True, help="the ledger's size, for the table")
    parser.add_argument("--program", required=True, help="the executable inside the program folder")
    parser.add_argument("--folder", required=True, help="the program folder (working folder of the program)")
    parser.add_argument("--display", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--reps", type=int, default=5)
    parser.add_argument("--quiet-ms", type=int, default=150)
    parser.add_argument("--timeout", type=float, default=120)
    parser.add_argument("--cpu-source", choices=["schedstat", "stat"], default="schedstat",
                        help="schedstat: thread run times in ns (default); stat: utime+stime in clock ticks")
    parser.add_argument("--quiet-stderr", action="store_true", help="drop the program's own messages")
    args = parser.parse_args()

    environment = dict(os.environ)
    environment["DISPLAY"] = args.display
    environment["QT_QPA_PLATFORM"] = "xcb"
    environment.pop("WAYLAND_DISPLAY", None)
    x11 = X11(args.display)
    runs = []
    for rep in range(args.reps + 1):
        label = f"start {rep}" if rep else "first start (not counted)"
        try:
            runs.append(one_start(args, x11, environment))
        except Failure as failure:
            print(f"startup-outside: {args.entries} entries, {label}: {failure}", file=sys.stderr)
            return 1
        ready, peak, mapped, cpu, waited, peak_before, resident = runs[-1]
        print(f"startup-outside: {args.entries} entries, {label}: ready {ready:.3f} s after Return "
              f"(main window mapped at {mapped:.3f} s; {cpu:.3f} s on a processor, {waited:.3f} s waiting "
              f"for one), VmHWM {peak} kB ({peak_before} kB before Return), VmRSS {resident} kB",
              file=sys.stderr, flush=True)
    print(summary_row(args.entries, runs[1:], runs[0]), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
