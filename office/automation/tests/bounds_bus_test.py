#!/usr/bin/python3
"""What one client may cost the program, and what it may hand it, from a separate client process.

Usage: bounds_bus_test.py <automation_test_host>
       bounds_bus_test.py --attach JOB
Needs a session bus (dbus-run-session). The first form starts the test host (and first checks that
a host that finds the bus name taken says so and serves nothing). The second drives a program that
already serves the bus (the office program started hidden), after opening JOB over the bus.

Each case of the table is a bad path, a bad name or a cap: it must be answered with its code
within 2 s, and a no-op call right after it within 100 ms (the program did not hang or choke).
"""
import os
import stat
import subprocess
import sys
import tempfile
import time
import unittest

from gi.repository import Gio, GLib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bulk_bus_test as bulk  # noqa: E402  (point-list entries and large strings)
import bus_client_test as base  # noqa: E402  (the client, the host's start and the record layouts)

ANSWER_SECONDS = 2.0
NOOP_SECONDS = 0.1
OBJECTS_PER_CLIENT = 16          # automation_server.h
ENUMERATION_BYTES = 64 << 20     # kdrx_proxy.h: what one client's enumerations may hold
JOB_POINTS = 20_000              # enough for the enumeration cap to come before 16 x 128 handles
INVALID = -1018
FAILED = -1000


def setUpModule():
    if not base.ATTACHED:
        held_name_is_reported()
    base.setUpModule()


def tearDownModule():
    base.tearDownModule()


def held_name_is_reported():
    """Another process holds the name: the host must say so, end, and leave the name to it."""
    holder = base.new_connection()
    reply = holder.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                             GLib.Variant("(su)", (base.BUS_NAME, 4)), GLib.VariantType("(u)"), 0, -1, None)
    assert reply.unpack()[0] == 1, "this test could not take the name first"
    try:
        host = subprocess.run([base.HOST, "--no-job"], stderr=subprocess.PIPE, text=True, timeout=120)
        assert host.returncode == 3, "a host that is not the running object ended with %d" % host.returncode
        assert "held by another program (process %d)" % os.getpid() in host.stderr, host.stderr
        owner = holder.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                 "GetNameOwner", GLib.Variant("(s)", (base.BUS_NAME,)), GLib.VariantType("(s)"), 0,
                                 -1, None).unpack()[0]
        assert owner == holder.get_unique_name(), "the name moved to " + owner
    finally:
        holder.close_sync(None)


def timed(run):
    start = time.monotonic()
    result = run()
    return result, time.monotonic() - start


class BoundsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="automation-bounds-")
        cls.c = base.Client()
        fifo = os.path.join(cls.tmp, "job.rvp")
        os.mkfifo(fifo)
        cls.fifo = fifo
        cls.codes_fifo = os.path.join(cls.tmp, "codes.xml")
        os.mkfifo(cls.codes_fifo)
        cls.text = os.path.join(cls.tmp, "notes.rvp")
        with open(cls.text, "w") as f:
            f.write("these are no survey data\n" * 100)
        cls.folder = os.path.join(cls.tmp, "folder.rvp")
        os.mkdir(cls.folder)

    @classmethod
    def tearDownClass(cls):
        cls.c.close()
        for name in os.listdir(cls.tmp):
            path = os.path.join(cls.tmp, name)
            if stat.S_ISDIR(os.lstat(path).st_mode):
                os.rmdir(path)
            else:
                os.unlink(path)
        os.rmdir(cls.tmp)

    def assert_noop_is_quick(self, client, what):
        _, seconds = timed(lambda: client.invoke(136))  # DummyFunction
        self.assertLess(seconds, NOOP_SECONDS, "a no-op call after %s took %.3f s" % (what, seconds))

    def answer(self, client, name, *args):
        (status, outs), seconds = timed(lambda: client.call(name, *args, timeout_ms=60000))
        return status, outs, seconds

    def test_bad_paths_and_names_answer_their_codes_at_once(self):
        name = "X\ud800Y".encode("utf-16-le", "surrogatepass")
        point = base.point("X", 1.0, 2.0)
        point = point[:4] + name + point[4 + len(name):]
        layer = base.pack("layer", name=name)
        cases = [
            ("OpenCAD_ProjectFile", ("/dev/zero",), INVALID, "a device"),
            ("OpenCAD_ProjectFile", (self.fifo,), INVALID, "a FIFO"),
            ("ImportSurveyCodesFromXMLFile", (self.codes_fifo, True), FAILED, "a FIFO of survey codes"),
            ("OpenCAD_ProjectFile", (os.path.join(self.tmp, "missing.rvp"),), INVALID, "a missing file"),
            ("OpenCAD_ProjectFile", (self.text,), INVALID, "a file that is no job"),
            ("OpenCAD_ProjectFile", ("jobs/site.rvp",), INVALID, "a relative path"),
            ("ImportSurveyCodesFromXMLFile", ("codes.xml", True), INVALID, "a relative path of survey codes"),
            ("OpenCAD_ProjectFile", (self.folder,), INVALID, "a directory"),
            ("AddPointData", (point, True), INVALID, "a point name with an unpaired surrogate"),
            ("CreateLayer", (layer, True), INVALID, "a layer name with an unpaired surrogate"),
        ]
        for method, args, expected, what in cases:
            with self.subTest(what):
                status, outs, seconds = self.answer(self.c, method, *args)
                self.assertEqual(status, expected, what)
                self.assertLess(seconds, ANSWER_SECONDS, "%s took %.3f s" % (what, seconds))
                self.assert_noop_is_quick(self.c, what)
        # Nothing of the refused names was stored under another name.
        status, _ = self.c.call("GetPointDataByName", "X\U00010059", bytes(624))
        self.assertEqual(status, -1012)

    def test_one_client_cannot_take_more_than_its_share(self):
        client = base.Client()
        paths = [client.path]
        try:
            # Objects per connection.
            for _ in range(OBJECTS_PER_CLIENT - 1):
                paths.append(client.conn.call_sync(base.BUS_NAME, base.FACTORY, "org.halcyra.kestrad.ClassFactory",
                                                   "CreateInstance", None, GLib.VariantType("(o)"), 0, -1,
                                                   None).unpack()[0])
            start = time.monotonic()
            with self.assertRaises(GLib.Error) as refused:
                client.conn.call_sync(base.BUS_NAME, base.FACTORY, "org.halcyra.kestrad.ClassFactory",
                                      "CreateInstance", None, GLib.VariantType("(o)"), 0, 60000, None)
            self.assertLess(time.monotonic() - start, ANSWER_SECONDS)
            self.assertIn("LimitExceeded", refused.exception.message)
            self.assertIn("release one", refused.exception.message)
            self.assert_noop_is_quick(client, "the object cap")

            # Enumeration memory: a job of JOB_POINTS points, enumerated again and again over all the
            # objects, reaches the budget before the handles run out.
            self.fill_job()
            per_enumeration = 4 * JOB_POINTS
            expected_most = ENUMERATION_BYTES // per_enumeration
            opened = 0
            refused_handle = None
            for path in paths:
                client.path = path
                for _ in range(128):
                    (handle, _), seconds = timed(lambda: client.call("EnumeratePointData", base.window_all(),
                                                                     0x500000, timeout_ms=60000))
                    self.assertLess(seconds, ANSWER_SECONDS)
                    if handle == 0:
                        refused_handle = opened
                        break
                    opened += 1
                if refused_handle is not None:
                    break
            self.assertIsNotNone(refused_handle, "the enumeration budget was never reached")
            self.assertLessEqual(opened, expected_most)
            self.assertGreater(opened, expected_most * 9 // 10)
            self.assert_noop_is_quick(client, "the enumeration cap")
            # Another client has a budget of its own; ending one enumeration makes room again.
            self.assertGreater(self.c.call("EnumeratePointData", base.window_all(), 0x500000)[0], 0)
            client.path = paths[0]
            self.assertEqual(client.call("EndEnumerator", 1)[0], 0)
            self.assertGreater(client.call("EnumeratePointData", base.window_all(), 0x500000)[0], 0)
        finally:
            client.close()

    def fill_job(self):
        have = self.c.call("EnumeratePointData", base.window_all(), 0x500000)[0]
        self.assertGreater(have, 0)
        count = 0
        while self.c.call("GetNextPointData", bytes(624), have)[0] == 0 and count < JOB_POINTS:
            count += 1
        self.c.call("EndEnumerator", have)
        self.assertEqual(self.c.status("StartPointList"), 0)
        chunk = b"".join(bulk.entry("B%d" % k, float(k), float(-k)) for k in range(JOB_POINTS - count))
        if chunk:
            wired = bulk.packed(chunk)
            reply = self.c.conn.call_sync(base.BUS_NAME, self.c.path, "org.halcyra.kestrad.Dispatch", "Invoke",
                                          GLib.Variant("(iav)", (self.c.dispid("AddToPointList"),
                                                                 [GLib.Variant("i", JOB_POINTS - count), wired])),
                                          None, 0, -1, None)
            self.assertEqual(reply.get_child_value(0).get_child_value(0).get_variant().get_int16(), 0)
        self.assertEqual(self.c.call("EndPointList", timeout_ms=120000)[0], 0)


if __name__ == "__main__":
    if sys.argv[1] == "--attach":
        base.ATTACHED = True
        sys.argv.pop(1)
        base.JOB = sys.argv.pop(1)
    else:
        base.HOST = sys.argv.pop(1)
    unittest.main(verbosity=2)
