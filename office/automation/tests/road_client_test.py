#!/usr/bin/python3
"""A separate client process builds roads in the test host's job over the session bus and reads
them back: an alignment of straights and arcs turning both ways, a vertical alignment, strings, a
string set and a cross-section set, imported and queried back equal, and what the queries give
imported again unchanged.

Usage: road_client_test.py <automation_test_host>. Needs a session bus (dbus-run-session).
The records are packed here from their documented byte layouts; the alignment's geometry is
worked out here too.
"""
import math
import sqlite3
import struct
import sys
import unittest

import bus_client_test as bus
from bus_client_test import Client, control, setUpModule, tearDownModule  # noqa: F401 (the module's fixture)

HAL_HEADER = "<128s128sdd"
HAL_SEGMENT = "<i4x11d"
VAL_SEGMENT = "<3d"
XSECT_POINT = "<dd128s"
SEGMENT_FIELDS = ("type", "start_x", "start_y", "end_x", "end_y", "third_x", "third_y", "start_chainage",
                  "end_chainage", "start_radius", "end_radius", "length")


def text(value, units=64):
    raw = value.encode("utf-16-le")
    assert len(raw) <= 2 * units
    return raw.ljust(2 * units, b"\0")


def untext(raw):
    return raw.decode("utf-16-le").split("\0")[0]


def name_record(value):
    return text(value)


def alignment(x, y, heading, chainage, parts):
    """Segments along `parts` of ("straight", length) and ("arc", radius, degrees); a positive
    angle turns left. Heading in radians counter-clockwise from east."""
    segments = []
    for part in parts:
        seg = dict.fromkeys(SEGMENT_FIELDS, 0.0)
        seg.update(start_x=x, start_y=y, start_chainage=chainage)
        if part[0] == "straight":
            length = part[1]
            x, y = x + length * math.cos(heading), y + length * math.sin(heading)
            seg["type"] = 1
        else:
            radius, sweep = part[1], math.radians(part[2])
            length = radius * abs(sweep)
            side = 1 if sweep > 0 else -1
            cx, cy = x - side * radius * math.sin(heading), y + side * radius * math.cos(heading)
            start_angle = math.atan2(y - cy, x - cx)
            mid = start_angle + sweep / 2
            seg.update(type=3, third_x=cx + radius * math.cos(mid), third_y=cy + radius * math.sin(mid),
                       start_radius=side * radius, end_radius=side * radius)
            x, y = cx + radius * math.cos(start_angle + sweep), cy + radius * math.sin(start_angle + sweep)
            heading += sweep
        chainage += length
        seg.update(end_x=x, end_y=y, end_chainage=chainage, length=length)
        segments.append(seg)
    return segments


def pack_segments(segments):
    return b"".join(struct.pack(HAL_SEGMENT, s["type"], *[s[f] for f in SEGMENT_FIELDS[1:]]) for s in segments)


def unpack_segments(raw, count):
    size = struct.calcsize(HAL_SEGMENT)
    return [dict(zip(SEGMENT_FIELDS, struct.unpack(HAL_SEGMENT, raw[k * size:(k + 1) * size]))) for k in range(count)]


def section_points(points):
    return b"".join(struct.pack(XSECT_POINT, offset, level, text(label)) for offset, level, label in points)


CENTRE = alignment(1000.0, 2000.0, math.pi / 2, 0.0,
                   [("straight", 100.0), ("arc", 200.0, -30.0), ("straight", 80.0), ("arc", 150.0, 40.0),
                    ("straight", 50.0)])
VERTICAL = [(0.0, 50.0, 0.0), (150.0, 54.25, 60.0), (310.0, 52.0, 40.0), (CENTRE[-1]["end_chainage"], 53.0, 0.0)]
SECTIONS = [
    (10.0, [(-6.0, 49.8, "EOS L"), (-3.5, 49.95, "LANE L"), (0.0, 50.0, "CL"), (3.5, 49.95, "LANE R")]),
    (60.0, [(-6.0, 51.1, "EOS L"), (0.0, 51.3, "CL")]),
    (200.0, []),
]


class RoadTest(unittest.TestCase):
    def setUp(self):
        self.c = Client()

    def tearDown(self):
        self.c.close()

    def ok(self, name, *args):
        status, outs = self.c.call(name, *args)
        self.assertEqual(status, 0, name)
        return outs

    def import_road(self, road, header, segments, vertical, sections):
        self.ok("StartRoadTransaction")
        self.ok("AddRoadRoadHAlignmentPart", header, len(segments), pack_segments(segments))
        self.ok("AddRoadRoadVAlignmentPart", name_record("CL"), len(vertical),
                b"".join(struct.pack(VAL_SEGMENT, *v) for v in vertical))
        hname = untext(struct.unpack(HAL_HEADER, header)[0])
        self.ok("AddRoadString", text("CL") + text(hname) + text("CL"))
        self.ok("AddRoadString", text("LEFT") + text(hname) + text("NO VERTICAL"))
        self.ok("AddRoadStringSet", name_record("STRINGS"), 2, name_record("CL") + name_record("LEFT"))
        self.ok("StartXSectionSet", name_record("FINISHED"))
        for chainage, points in sections:
            self.ok("AddRoadXSection", chainage, len(points), section_points(points))
        self.ok("EndXSectionSet")
        self.ok("AddRoad", text(road) + text("STRINGS") + text("FINISHED") + text("") + text(""))
        self.ok("EndRoadTransaction")

    def names(self, method, *args):
        """A name list by the two-call protocol."""
        size = self.ok(method, *args, b"", 0)[len(args) + 1]
        self.assertGreaterEqual(size, 1)
        raw = self.ok(method, *args, bytes(2 * size), 0)[len(args)][1]
        self.assertEqual(len(raw), 2 * size)
        return raw.decode("utf-16-le")[:-1].split("|") if size > 1 else []

    def query_h(self, road, string):
        outs = self.ok("GetRoadStringHAlignment", road, string, bytes(272), b"", 0)
        count = outs[4]
        outs = self.ok("GetRoadStringHAlignment", road, string, bytes(272), bytes(96 * count), 0)
        return outs[2][1], unpack_segments(outs[3][1], count)

    def query_v(self, road, string):
        outs = self.ok("GetRoadStringVAlignment", road, string, bytes(128), b"", 0)
        count = outs[4]
        outs = self.ok("GetRoadStringVAlignment", road, string, bytes(128), bytes(24 * count), 0)
        raw = outs[3][1]
        return untext(outs[2][1]), [struct.unpack(VAL_SEGMENT, raw[24 * k:24 * k + 24]) for k in range(count)]

    def query_sections(self, road, surface):
        count = self.ok("GetRoadSurfaceXSectionCount", road, surface, 0)[2]
        sections = []
        for index in range(count):
            points = self.ok("GetRoadSurfaceNthXSection", road, surface, index, b"", 0)[4]
            raw = self.ok("GetRoadSurfaceNthXSection", road, surface, index, bytes(8 + 144 * points), 0)[3][1]
            chainage = struct.unpack("<d", raw[:8])[0]
            entries = [struct.unpack(XSECT_POINT, raw[8 + 144 * j:8 + 144 * (j + 1)]) for j in range(points)]
            sections.append((chainage, [(o, lv, untext(label)) for o, lv, label in entries]))
        return sections

    def assert_same_segments(self, got, sent, places):
        self.assertEqual(len(got), len(sent))
        for k, (g, s) in enumerate(zip(got, sent)):
            for field in SEGMENT_FIELDS:
                self.assertAlmostEqual(g[field], s[field], places=places, msg="segment %d %s" % (k, field))

    def test_a_road_is_imported_queried_back_equal_and_imported_again_unchanged(self):
        header = struct.pack(HAL_HEADER, text("CL-H"), text("RD100"), CENTRE[0]["start_x"], CENTRE[0]["start_y"])
        self.import_road("MAIN", header, CENTRE, VERTICAL, SECTIONS)
        self.assertTrue(control("IsModified", reply="(b)")[0])

        self.assertIn("MAIN", self.names("GetRoadNames"))
        self.assertEqual(self.names("GetRoadStringSet", "MAIN"), ["CL", "LEFT"])
        self.assertEqual(self.names("GetRoadSurfaces", "MAIN"), ["FINISHED"])

        got_header, got = self.query_h("MAIN", "CL")
        self.assertEqual(got_header, header)
        self.assert_same_segments(got, CENTRE, 6)
        arcs = [s for s in got if s["type"] == 3]
        self.assertEqual(len(arcs), 2)
        self.assertLess(arcs[0]["start_radius"], 0)  # the right turn
        self.assertGreater(arcs[1]["start_radius"], 0)  # the left turn
        self.assertEqual(self.query_h("MAIN", "LEFT")[0], header)
        self.assertEqual(self.query_v("MAIN", "CL"), ("CL", VERTICAL))
        self.assertEqual(self.query_v("MAIN", "LEFT"), ("", []))  # its vertical part was never sent
        self.assertEqual(self.query_sections("MAIN", "FINISHED"), SECTIONS)

        # What the queries gave goes in again as it is and comes back the same.
        self.import_road("AGAIN", got_header, got, self.query_v("MAIN", "CL")[1],
                         self.query_sections("MAIN", "FINISHED"))
        again_header, again = self.query_h("AGAIN", "CL")
        self.assertEqual(again_header, got_header)
        self.assert_same_segments(again, got, 9)
        self.assertEqual(self.query_sections("AGAIN", "FINISHED"), SECTIONS)

        # Any SQLite reader finds the roads in the job database.
        path = control("DatabasePath", reply="(s)")[0]
        with sqlite3.connect("file:%s?mode=ro&nolock=1" % path, uri=True) as db:
            names = [row[0] for row in db.execute("SELECT name FROM roads ORDER BY id")]
            points = db.execute("SELECT COUNT(*) FROM road_section_points").fetchone()[0]
        self.assertEqual(names[-2:], ["MAIN", "AGAIN"])
        self.assertEqual(points, 2 * 6)

        self.assertEqual(self.c.status("DeleteRoad", "AGAIN"), 0)
        self.assertEqual(self.c.status("DeleteRoad", "AGAIN"), -1015)
        self.assertNotIn("AGAIN", self.names("GetRoadNames"))
        self.assertEqual(self.c.status("GetRoadSurfaceXSectionCount", "AGAIN", "FINISHED", 0), -1018)

    def test_an_import_whose_job_closed_answers_no_job(self):
        self.ok("StartRoadTransaction")
        road = text("GONE") + text("") + text("") + text("") + text("")
        self.ok("AddRoad", road)
        control("CloseJob")
        try:
            self.assertEqual(self.c.status("AddRoad", road), -1011)
            self.assertEqual(self.c.status("GetRoadNames", b"", 0), -1011)
            self.assertEqual(self.c.status("GetRoadStringSet", "GONE", b"", 0), -1018)
        finally:
            self.assertTrue(control("NewJob", reply="(b)")[0])
        # Another job is active now; the old import's pieces go nowhere.
        self.assertEqual(self.c.status("AddRoad", road), -1011)
        self.assertEqual(self.c.status("EndRoadTransaction"), -1011)
        self.assertEqual(self.names("GetRoadNames"), [])
        self.ok("StartRoadTransaction")
        self.ok("AddRoad", road)
        self.ok("EndRoadTransaction")
        self.assertEqual(self.names("GetRoadNames"), ["GONE"])
        self.assertEqual(self.c.status("DeleteRoad", "GONE"), 0)


if __name__ == "__main__":
    bus.HOST = sys.argv.pop(1)
    unittest.main(verbosity=2)
