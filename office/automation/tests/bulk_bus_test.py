#!/usr/bin/python3
"""A separate client process sends bulk data to the test host over the session bus: a point list of
100,000 points, the job's coordinate systems, and a terrain of 100,000 triangles written and
replaced. What arrived is read back over the bus and from the job database with python's sqlite3.

Usage: bulk_bus_test.py <automation_test_host>. Needs a session bus (dbus-run-session).
Entries are packed here from their documented byte layouts.
"""
import os
import sqlite3
import struct
import sys
import unittest

from gi.repository import GLib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bus_client_test as base  # noqa: E402  (the client, the host's start and the record layouts)

POINTS = 100_000
TRIANGLES = 100_000
ENTRY = "<i128s512s4xddd"  # a point-list entry: 672 bytes


def entry(name, x, y, code="", height=0.0):
    return struct.pack(ENTRY, 0, name.encode("utf-16-le"), code.encode("utf-16-le"), x, y, height)


def setUpModule():
    base.setUpModule()


def tearDownModule():
    base.tearDownModule()


def database():
    path = base.control("DatabasePath", reply="(s)")[0]
    return sqlite3.connect("file:%s?mode=ro&nolock=1" % path, uri=True)


def packed(data):
    """A present string of these bytes, built in one piece (not byte by byte)."""
    array = GLib.Variant.new_from_bytes(GLib.VariantType("ay"), GLib.Bytes.new(data), True)
    return GLib.Variant.new_tuple(GLib.Variant("b", True), array)


class BulkTest(base.BusTest):
    def bulk_status(self, name, *args):
        """The status of a call that sends large strings; the values it writes back (as large as
        what was sent) are not unpacked."""
        wired = [packed(a) if isinstance(a, bytes) and len(a) > 4096 else base.wire(a) for a in args]
        reply = self.c.conn.call_sync(base.BUS_NAME, self.c.path, "org.halcyra.kestrad.Dispatch", "Invoke",
                                      GLib.Variant("(iav)", (self.c.dispid(name), wired)), None, 0, -1, None)
        return reply.get_child_value(0).get_child_value(0).get_variant().get_int16()

    def pipelined(self, name, argument_lists, window=400):
        """Invokes `name` once per argument list without waiting for each answer (at most `window`
        calls in flight); answers every status, in order."""
        dispid = self.c.dispid(name)
        statuses = [None] * len(argument_lists)
        loop = GLib.MainLoop()
        state = {"sent": 0, "done": 0, "error": None}

        def send_next():
            k = state["sent"]
            state["sent"] += 1
            args = GLib.Variant("(iav)", (dispid, [base.wire(a) for a in argument_lists[k]]))
            self.c.conn.call(base.BUS_NAME, self.c.path, "org.halcyra.kestrad.Dispatch", "Invoke", args, None, 0, -1,
                             None, answered, k)

        def answered(conn, result, k):
            try:
                statuses[k] = conn.call_finish(result).unpack()[0][0]
            except GLib.Error as error:  # noqa: F841
                state["error"] = error
            state["done"] += 1
            if state["sent"] < len(argument_lists):
                send_next()
            elif state["done"] == len(argument_lists):
                loop.quit()

        for _ in range(min(window, len(argument_lists))):
            send_next()
        if argument_lists:
            loop.run()
        if state["error"] is not None:
            raise state["error"]
        return statuses


class PointListTest(BulkTest):
    def test_a_hundred_thousand_points_in_a_few_calls(self):
        self.assertEqual(self.c.status("StartPointList"), 0)
        coords = [(1000.0 + k * 0.25, 2000.0 - k * 0.5) for k in range(POINTS)]
        step = 25_000
        for start in range(0, POINTS, step):
            chunk = b"".join(entry("L%d" % k, *coords[k], code="TREE" if k % 2 else "KERB@")
                             for k in range(start, start + step))
            self.assertEqual(self.bulk_status("AddToPointList", step, chunk), 0)
        self.assertEqual(self.c.status("EndPointList"), 0)
        self.assertEqual(self.c.status("EndPointList"), 0, "an empty list ends too")

        # Every point, read back from the job database by an outside reader.
        with database() as db:
            rows = dict((number, (x, y, code)) for number, x, y, code in
                        db.execute("SELECT number, x, y, code FROM points WHERE number LIKE 'L%'"))
        self.assertEqual(len(rows), POINTS)
        for k in range(POINTS):
            self.assertEqual(rows["L%d" % k][:2], coords[k], k)
        self.assertEqual(rows["L1"][2], "TREE")
        self.assertEqual(rows["L0"][2], "KERB@")
        # And a sample through the bus.
        for k in range(0, POINTS, 997):
            status, outs = self.c.call("GetPointDataByName", "L%d" % k, bytes(624))
            self.assertEqual(status, 0, k)
            p = base.unpack("point", outs[1][1])
            self.assertEqual((p["name"], p["x"], p["y"]), ("L%d" % k,) + coords[k])

    def test_lists_refuse_what_does_not_fit(self):
        self.assertEqual(self.c.status("AddToPointList", 1, bytes(670)), -1013)
        self.assertEqual(self.c.status("AddToPointList", -1, bytes(672)), -1013)
        self.assertEqual(self.c.status("AddToPointList", 0x7FFFFFFF, bytes(672)), -1013)
        self.assertEqual(self.c.status("AddToPointList", 2, entry("ok", 1.0, 2.0) + entry("n;o", 1.0, 2.0)), -1018)
        self.assertEqual(self.c.status("StartPointList"), 0)
        self.assertEqual(self.c.status("AddToSiteInfoList", 1, bytes(2798)), -1013)
        status, outs = self.c.call("GetProductVersion", "ab")
        self.assertEqual((status, outs[0][1]), (0, b"\x01\x00\x07\x00"))


class CoordinateSystemTest(BulkTest):
    def test_systems_are_set_and_read(self):
        self.assertEqual(self.c.status("SetCAD_Projection", "UTM", "Zone 32N"), 0)
        self.assertEqual(self.c.status("SetCAD_Ellipsoid", "GRS80"), 0)
        self.assertEqual(self.c.status("SetCAD_Geoid", "EGM2008"), 0)
        for name in ("SetFromProjection", "SetFromEllipsoid", "SetFromGeoid"):
            self.assertEqual(self.c.status(name, "Local"), 0, name)
        # First the sizes, then strings of those sizes.
        status, outs = self.c.call("GetCAD_Projection", None, None, 0, 0)
        self.assertEqual((status, outs[2], outs[3]), (0, 4, 9))
        status, outs = self.c.call("GetCAD_Projection", " " * 4, " " * 9, 0, 0)
        self.assertEqual(outs[0][1].decode("utf-16-le"), "UTM\0")
        self.assertEqual(outs[1][1].decode("utf-16-le"), "Zone 32N\0")
        status, outs = self.c.call("GetCAD_Ellipsoid", " " * 5, 0)
        self.assertEqual((status, outs[1], outs[0][1].decode("utf-16-le")), (0, 6, " " * 5))
        status, outs = self.c.call("GetCAD_Geoid", " " * 10, 0)
        self.assertEqual((outs[1], outs[0][1].decode("utf-16-le")), (8, "EGM2008\0  "))
        self.assertTrue(base.control("IsModified", reply="(b)")[0])

        # Points delivered in the source system reach the list and the job.
        self.assertEqual(self.c.status("StartPointList"), 0)
        self.assertEqual(self.c.status("AddProjectedPointToPointList", 1, entry("GEO1", 5.0, 6.0, height=7.0)), 0)
        self.assertEqual(self.c.status("EndPointList"), 0)
        status, outs = self.c.call("GetPointDataByName", "GEO1", bytes(624))
        p = base.unpack("point", outs[1][1])
        self.assertEqual((status, p["x"], p["y"], p["height"]), (0, 5.0, 6.0, 7.0))

        self.assertEqual(self.c.status("SetProjectTo", "/no/such/job.rvp"), 0)
        self.assertEqual(self.c.status("SetKdrxLengthUnit", 1), 0)
        self.assertEqual(self.c.call("GetKdrxLengthUnit", 0)[1][0], 1)
        self.assertEqual(self.c.status("SetKdrxLengthUnit", 0), 0)


class TerrainTest(BulkTest):
    def triangles(self, z):
        return [(float(k), 0.0, z, k + 1.0, 0.0, z + 1.0, float(k), 1.0, z + 2.0) for k in range(TRIANGLES)]

    def stored(self, name):
        with database() as db:
            models = db.execute("SELECT id FROM surface_models WHERE name = ?", (name,)).fetchall()
            self.assertEqual(len(models), 1)
            return db.execute("SELECT x1, y1, z1, x2, y2, z2, x3, y3, z3 FROM surface_triangles WHERE model = ? "
                              "ORDER BY seq", models[0]).fetchall()

    def test_a_hundred_thousand_triangles_written_and_replaced(self):
        self.assertEqual(self.c.status("StartDTMWrite", "Ground", False), 0)
        first = self.triangles(10.0)
        self.assertEqual(set(self.pipelined("AddDTMTriangle", first)), {0})
        self.assertEqual(self.c.status("EndDTMWrite"), 0)
        self.assertEqual(self.stored("Ground"), first)

        self.assertEqual(self.c.status("StartDTMWrite", "GROUND", False), -1018)
        self.assertEqual(self.c.status("StartDTMWrite", "Ground", True), 0)
        second = self.triangles(50.0)
        self.assertEqual(set(self.pipelined("AddDTMTriangle", second)), {0})
        self.assertEqual(self.c.status("EndDTMWrite"), 0)
        self.assertEqual(self.stored("Ground"), second)
        with database() as db:
            self.assertEqual(db.execute("SELECT count(*) FROM surface_triangles").fetchone()[0], TRIANGLES)


if __name__ == "__main__":
    base.HOST = sys.argv.pop(1)
    unittest.main(verbosity=2)
