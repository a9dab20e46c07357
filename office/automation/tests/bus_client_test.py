#!/usr/bin/python3
"""A separate client process drives the automation server of the test host over the session bus.

Usage: bus_client_test.py <automation_test_host>
       bus_client_test.py --attach [JOB]
Needs a session bus (dbus-run-session). The first form starts the test host and plays the user
through its control interface. The second attaches to a program already serving the bus (the
office program started hidden), opens JOB and makes a new job over the bus with the job-level
calls, and runs the round trip against that; tests that need the test host's control interface
are skipped. Records are packed and unpacked here from their documented byte layouts,
independently of the server's own definitions.
"""
import math
import os
import shutil
import sqlite3
import struct
import subprocess
import sys
import tempfile
import time
import unittest

from gi.repository import Gio, GLib

HOST = None
BUS_NAME = "org.halcyra.kestrad.Application"
FACTORY = "/org/halcyra/kestrad/Application"
CONTROL = "/org/halcyra/kestrad/TestHost"

NAMES = [
    "GetPointDataByID", "GetPointDataByName", "AddPointData", "GetNextPointData",
    "DeletePointData", "GetLineDataById", "GetLineDataByNames", "AddLineData",
    "GetNextLineData", "DeleteLineData", "GetTextData", "AddTextData",
    "GetNextTextData", "DeleteTextData", "GetTextString", "SetTextString",
    "GetExtendedData", "SetExtendedData", "GetScaleFactor", "SetScaleFactor",
    "EnumeratePointData", "EnumerateLineData", "EnumerateText", "EnumerateArcData",
    "EnumerateStringData", "EnumerateLotData", "EndEnumerator", "GetLayerLength",
    "GetLayerList", "GetSymbolLength", "GetSymbolList", "GetLineStyleLength",
    "GetLineStyleList", "GetTextStyleLength", "GetTextStyleList", "AddArcData",
    "GetArcDataById", "GetArcDataByNames", "GetNextArcData", "DeleteArcData",
    "CreateAnnotationText", "CreateLinkedText", "DeleteLinkedText", "GetNextPointID",
    "SetNextPointID", "GetStringDataById", "GetStringDataByNames", "AddStringData",
    "GetNextStringData", "DeleteStringData", "GetVertexDataById", "GetVertexDataByNames",
    "GetStringDataByStrName", "GetVertexDataByStrName", "GetLotDataById", "GetLotDataByNames",
    "AddLotData", "GetNextLotData", "DeleteLotData", "GetVertexDataByLotId",
    "GetLotVertexDataByNames", "GetLotDataByLotName", "GetVertexDataByLotName", "EnumeratePolygonData",
    "GetNextPolygonData", "GetPolygonDataById", "GetPolygonDataByNames", "GetPolygonDataByPolygonName",
    "AddPolygonData", "DeletePolygonData", "GetVertexDataByPolygonId", "GetPolygonVertexDataByNames",
    "GetVertexDataByPolygonName", "GetLotArea", "GetPolygonArea", "UpdateAllViews",
    "ZoomAll", "ZoomWindow", "PreviewDataDisplayed", "StartPointList",
    "AddToPointList", "EndPointList", "GetProductVersion", "StartSiteInfoList",
    "AddToSiteInfoList", "EndSiteInfoList", "AddLineDataArray", "AddArcDataArray",
    "StartRoadTransaction", "EndRoadTransaction", "AddRoadRoadHAlignmentPart", "AddRoadRoadVAlignmentPart",
    "AddRoadString", "AddRoadStringSet", "StartXSectionSet", "AddRoadXSection",
    "EndXSectionSet", "AddRoad", "CreateLayer", "AddPolylineData",
    "AttachNotesToEntity", "AttachAttributesToEntity", "AttachImagesToEntity", "DeletePolylineData",
    "AddRoadTemplate", "StartTemplateXSectionSet", "AddTemplateXSection", "EndTemplateXSectionSet",
    "DeleteRoad", "GetRoadNames", "GetRoadStringSet", "GetRoadSurfaces",
    "GetRoadStringHAlignment", "GetRoadStringVAlignment", "GetRoadSurfaceXSectionCount", "GetRoadSurfaceNthXSection",
    "GetListOfAllOpenSurveyDocuments", "SetProjectTo", "SetFromProjection", "SetFromEllipsoid",
    "SetFromGeoid", "AddProjectedPointToPointList", "GetCAD_Projection", "GetCAD_Ellipsoid",
    "GetCAD_Geoid", "SetCAD_Projection", "SetCAD_Ellipsoid", "SetCAD_Geoid",
    "StartDTMWrite", "AddDTMTriangle", "EndDTMWrite", "GetKdrxLengthUnit",
    "SetKdrxLengthUnit", "ImportSurveyCodesFromXMLFile", "ExportSurveyCodesToXMLFile", "DummyFunction",
    "DummyFunction", "GetCadCircle", "SaveCadCircle", "DeleteCadCircle",
    "RegenJob", "OpenCAD_ProjectFile", "StartLocalizationWrite", "AddLocalizationPoint",
    "EndLocalizationWrite", "ImportHalcyraFieldJob", "ImportHalcyraOfficeExchangeFiles", "CreateNewJob",
    "ImportHcXML",
]

# name -> (struct format, field names); wchar[N] fields are "2Ns" and hold UTF-16LE text.
LAYOUTS = {
    "point": ("<i128s64s128s4xdddI128s128sH2xiI",
              "id name code note x y height colour layer symbol mark longlen flags"),
    "line": ("<i128s128s128sId128s128siI", "id start end note colour thickness layer style longlen flags"),
    "arc": ("<i128s128s128s128sId128s128siIi4x",
            "id start end centre note colour thickness layer style longlen flags form"),
    "circle": ("<i128s4xd128sI4xd128s128siI", "id centre radius note colour thickness layer style longlen flags"),
    "text": ("<iIdd64s64s64sffIhhh14sB7s", "id flags x y layer font style height rotation colour a1 a2 a3 r1 mark r2"),
    "linked": ("<ii64s64si4xddi4x", "text object style layer colour xoff yoff length"),
    "annotation": ("<i64s4xdd", "line text first second"),
    "polyline": ("<iId128s128si4xd8x", "id colour thickness layer style count height"),
    "layer": ("<64sIII128s128s", "name colour mark thickness symbol style"),
    "string": ("<i32s128sId128s128siIi4x", "id name note colour thickness layer style longlen flags count"),
    "lot": ("<i32s96sii8sId128s128s128s128s128s128siIi4x",
            "id name note hatch fill r colour thickness layer style d3 d4 d5 d6 longlen flags count"),
    "polygon": ("<i32s96sii8sId128s128s32siIi4x",
                "id name note hatch fill r colour thickness layer style subtype longlen flags count"),
    "vertex": ("<32sd", "point bulge"),
    "pvertex": ("<ddd", "x y bulge"),
    "window": ("<dddd", "x1 y1 x2 y2"),
}
SIZES = {"point": 624, "line": 664, "arc": 800, "circle": 552, "text": 256, "linked": 168, "annotation": 88,
         "polyline": 296, "layer": 332, "string": 448, "lot": 944, "polygon": 464, "vertex": 40, "pvertex": 24,
         "window": 32}


def pack(kind, **values):
    fmt, fields = LAYOUTS[kind]
    out = []
    for field, code in zip(fields.split(), _codes(fmt)):
        v = values.get(field)
        if code.endswith("s"):
            v = (v or "").encode("utf-16-le") if isinstance(v, str) or v is None else v
        elif v is None:
            v = 0.0 if code in "df" else 0
        out.append(v)
    return struct.pack(fmt, *out)


def unpack(kind, data):
    fmt, fields = LAYOUTS[kind]
    raw = struct.unpack(fmt, data[:struct.calcsize(fmt)])
    result = {}
    for field, code, v in zip(fields.split(), _codes(fmt), raw):
        if code.endswith("s") and field not in ("r", "r1", "r2"):
            v = v.decode("utf-16-le").split("\0")[0]
        result[field] = v
    return result


def _codes(fmt):
    codes, number = [], ""
    for ch in fmt[1:]:
        if ch.isdigit():
            number += ch
        elif ch == "x":
            number = ""
        else:
            codes.append(number + ch)
            number = ""
    return codes


def new_connection():
    address = Gio.dbus_address_get_for_bus_sync(Gio.BusType.SESSION, None)
    flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
    return Gio.DBusConnection.new_for_address_sync(address, flags, None, None)


def as_bytes(value):
    """A string value (present, bytes) with its bytes as bytes; other values as they are."""
    if isinstance(value, tuple) and len(value) == 2 and isinstance(value[1], list):
        return (value[0], bytes(value[1]))
    return value


def wire(value):
    if isinstance(value, GLib.Variant):
        return value
    if value is None:
        return GLib.Variant("(bay)", (False, b""))
    if isinstance(value, (bytes, bytearray)):
        return GLib.Variant("(bay)", (True, bytes(value)))
    if isinstance(value, bool):
        return GLib.Variant("b", value)
    if isinstance(value, int):
        return GLib.Variant("i", value)
    if isinstance(value, float):
        return GLib.Variant("d", value)
    return GLib.Variant("s", value)


class Client:
    """One attached client: its own connection and its own automation object."""

    def __init__(self):
        self.conn = new_connection()
        self.path = self.conn.call_sync(BUS_NAME, FACTORY, "org.halcyra.kestrad.ClassFactory", "CreateInstance",
                                        None, GLib.VariantType("(o)"), 0, -1, None).unpack()[0]
        self.ids = {}

    def dispid(self, name):
        if name not in self.ids:
            self.ids[name] = self.conn.call_sync(BUS_NAME, self.path, "org.halcyra.kestrad.Dispatch",
                                                 "GetIDsOfNames", GLib.Variant("(s)", (name,)),
                                                 GLib.VariantType("(i)"), 0, -1, None).unpack()[0]
        return self.ids[name]

    def invoke(self, dispid, *args, timeout_ms=-1):
        reply = self.conn.call_sync(BUS_NAME, self.path, "org.halcyra.kestrad.Dispatch", "Invoke",
                                    GLib.Variant("(iav)", (dispid, [wire(a) for a in args])), None, 0, timeout_ms,
                                    None)
        result, outs = reply.unpack()
        return (result[0] if result else None), {k: as_bytes(v) for k, v in outs.items()}

    def call(self, name, *args, timeout_ms=-1):
        """The status (or other result) and the by-reference values, by position."""
        return self.invoke(self.dispid(name), *args, timeout_ms=timeout_ms)

    def status(self, name, *args):
        return self.call(name, *args)[0]

    def close(self):
        self.conn.close_sync(None)


def control(method, args=None, reply="()"):
    if ATTACHED:
        raise unittest.SkipTest("needs the test host's control interface")
    conn = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    return conn.call_sync(BUS_NAME, CONTROL, "org.halcyra.kestrad.TestHost", method, args,
                          GLib.VariantType(reply), 0, -1, None).unpack()


def wait_for(condition, what, seconds=60):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.02)


def name_has_owner():
    conn = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    return conn.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                          GLib.Variant("(s)", (BUS_NAME,)), GLib.VariantType("(b)"), 0, -1, None).unpack()[0]


PROCESS = None
TMP = None
ATTACHED = False
JOB = None


def setUpModule():
    global PROCESS, TMP
    TMP = tempfile.mkdtemp(prefix="automation-bus-")
    if ATTACHED:
        wait_for(name_has_owner, "the program's bus name", seconds=120)
        c = Client()
        try:
            # Opening and making a job may take a while in a sanitizer build on a loaded machine.
            if JOB:
                if c.call("OpenCAD_ProjectFile", JOB, timeout_ms=180000)[0] != 0:
                    raise RuntimeError("the program did not open " + JOB)
            if c.call("CreateNewJob", timeout_ms=180000)[0] is not True:
                raise RuntimeError("the program made no new job")
        finally:
            c.close()
        return
    env = dict(os.environ, TMPDIR=TMP)
    PROCESS = subprocess.Popen([HOST], env=env)
    wait_for(lambda: PROCESS.poll() is not None or name_has_owner(), "the server's bus name")
    if PROCESS.poll() is not None:
        raise RuntimeError("the test host ended with %d" % PROCESS.returncode)


def tearDownModule():
    if ATTACHED:
        shutil.rmtree(TMP, ignore_errors=True)
        return
    PROCESS.terminate()
    code = PROCESS.wait(timeout=60)
    shutil.rmtree(TMP, ignore_errors=True)
    if code != 0:  # a crash or, under the sanitizers, a leak at exit
        raise AssertionError("the test host ended with %d" % code)


def point(name, x, y, height=None, **more):
    flags = more.pop("flags", 0) | (0x20 if height is not None else 0)
    return pack("point", name=name, x=x, y=y, height=height if height is not None else 0.0, flags=flags, **more)


def filter_text(layer):
    """A layer filter of 16 characters: the name, then NULs."""
    return layer.ljust(16, "\0").encode("utf-16-le")


def window_all():
    return pack("window")


class BusTest(unittest.TestCase):
    def setUp(self):
        self.c = Client()

    def tearDown(self):
        self.c.close()

    def add_point(self, name, x, y, height=None, **more):
        status, outs = self.c.call("AddPointData", point(name, x, y, height, **more), True)
        self.assertEqual(status, 0, name)
        return unpack("point", outs[0][1])["id"]

    def names_vertices(self, *names):
        return b"".join(pack("vertex", point=n, bulge=0.0) for n in names)

    def walk(self, kind, enumerate_name, next_name, flags=0x500000):
        handle = self.c.status(enumerate_name, window_all(), flags)
        self.assertGreater(handle, 0)
        seen = []
        while True:
            status, outs = self.c.call(next_name, bytes(SIZES[kind]), handle)
            if status != 0:
                self.assertEqual(status, -1016)
                break
            seen.append(unpack(kind, outs[0][1]))
        self.assertEqual(self.c.status("EndEnumerator", handle), 0)
        return seen


class DispatchTest(BusTest):
    def test_every_name_looks_up_to_its_row(self):
        self.assertEqual(len(NAMES), 149)
        for position, name in enumerate(NAMES, start=1):
            expected = 136 if name == "DummyFunction" else position
            self.assertEqual(self.c.dispid(name), expected, name)
            self.assertEqual(self.c.dispid(name.lower()), expected)
        upper = self.c.conn.call_sync(BUS_NAME, self.c.path, "org.halcyra.kestrad.Dispatch", "GetIDsOfNames",
                                      GLib.Variant("(s)", ("GETPOINTDATABYID",)), None, 0, -1, None).unpack()[0]
        self.assertEqual(upper, 1)
        self.assertEqual(self.c.invoke(136), (None, {}))
        self.assertEqual(self.c.invoke(137), (None, {}))
        self.assertEqual(self.c.call("PreviewDataDisplayed", 0)[0], 1)

    def test_refusals_are_automation_errors(self):
        cases = [
            (lambda: self.c.dispid("NoSuchMethod"), "UnknownName"),
            (lambda: self.c.invoke(0), "MemberNotFound"),
            (lambda: self.c.invoke(150), "MemberNotFound"),
            (lambda: self.c.call("AddPointData", bytes(624)), "BadParamCount"),
            (lambda: self.c.call("AddPointData", 5, True), "TypeMismatch"),
            (lambda: self.c.call("GetPointDataByID", GLib.Variant("x", 2 ** 40), bytes(624)), "Overflow"),
            (lambda: self.c.call("EndEnumerator", 70000), "Overflow"),
            (lambda: self.c.call("GetPointDataByID", GLib.Variant("(bay)", (True, b"abc")), bytes(624)),
             "TypeMismatch"),
        ]
        for run, error in cases:
            with self.assertRaises(GLib.Error) as caught:
                run()
            self.assertIn("org.halcyra.kestrad.Error." + error, caught.exception.message)

    def test_coerced_arguments_reach_the_handler(self):
        # A string holding a number, a double and a 16-bit integer all become the I4 identifier.
        pid = self.add_point("C1", 1.0, 2.0)
        for given in (str(pid), GLib.Variant("x", pid)):
            status, outs = self.c.call("GetPointDataByID", given, bytes(624))
            self.assertEqual(status, 0)
            self.assertEqual(unpack("point", outs[1][1])["name"], "C1")
        self.assertEqual(self.c.call("EndEnumerator", 5.4)[0], 0)

    def test_write_back_keeps_the_callers_length_and_null_differs_from_empty(self):
        self.add_point("W1", 3.0, 4.0)
        padded = bytes(624) + b"\x07\x00" * 10
        status, outs = self.c.call("GetPointDataByName", "W1", padded)
        self.assertEqual(status, 0)
        present, data = outs[1]
        self.assertTrue(present)
        self.assertEqual(len(data), len(padded))
        self.assertEqual(data[624:], padded[624:])
        self.assertEqual(self.c.status("GetPointDataByName", "W1", None), -1013)
        self.assertEqual(self.c.status("SetNextPointID", b""), -1013)
        self.assertEqual(self.c.status("SetNextPointID", None), -1013)

    def test_another_client_cannot_call_my_object(self):
        other = Client()
        try:
            with self.assertRaises(GLib.Error) as caught:
                other.conn.call_sync(BUS_NAME, self.c.path, "org.halcyra.kestrad.Dispatch", "GetIDsOfNames",
                                     GLib.Variant("(s)", ("ZoomAll",)), None, 0, -1, None)
            self.assertIn("AccessDenied", caught.exception.message)
        finally:
            other.close()

    def test_typed_interface_and_introspection(self):
        reply = self.c.conn.call_sync(BUS_NAME, self.c.path, "org.halcyra.kestrad.Automation", "AddPointData",
                                      GLib.Variant("((bay)b)", ((True, point("T1", 5.0, 6.0)), True)), None, 0, -1,
                                      None).unpack()
        self.assertEqual(reply[0], 0)
        self.assertGreater(unpack("point", as_bytes(reply[1])[1])["id"], 0)
        out = subprocess.run(["gdbus", "introspect", "--session", "--dest", BUS_NAME, "--object-path", self.c.path],
                             check=True, capture_output=True, text=True).stdout
        self.assertIn("interface org.halcyra.kestrad.Dispatch", out)
        self.assertIn("interface org.halcyra.kestrad.Automation", out)
        self.assertIn("AddPointData(in  (bay) arg0,", out)
        self.assertIn("GetCadCircle(", out)
        self.assertEqual(out.count("DummyFunction("), 1)


class ObjectLifeTest(unittest.TestCase):
    def test_two_clients_keep_separate_enumerations(self):
        a, b = Client(), Client()
        try:
            self.assertEqual(a.status("EnumeratePointData", window_all(), 0x500000), 1)
            self.assertEqual(a.status("EnumeratePointData", window_all(), 0x500000), 2)
            self.assertEqual(b.status("EnumeratePointData", window_all(), 0x500000), 1)
            self.assertEqual(a.status("EndEnumerator", 1), 0)
            self.assertEqual(a.status("EnumerateLineData", window_all(), 0x500000), 1)
            self.assertEqual(b.status("GetNextLineData", bytes(664), 2), -1016)
        finally:
            a.close()
            b.close()

    def test_a_client_that_leaves_frees_its_objects(self):
        before = control("ObjectCount", reply="(i)")[0]
        c = Client()
        c.conn.call_sync(BUS_NAME, FACTORY, "org.halcyra.kestrad.ClassFactory", "CreateInstance", None, None, 0, -1,
                         None)
        self.assertEqual(control("ObjectCount", reply="(i)")[0], before + 2)
        c.close()
        wait_for(lambda: control("ObjectCount", reply="(i)")[0] == before, "the objects to be freed")


class ModalLoopTest(BusTest):
    def test_a_call_is_answered_while_a_modal_loop_runs(self):
        control("RunNestedLoop")
        wait_for(lambda: control("NestedLoopRuns", reply="(b)")[0], "the nested loop")
        try:
            self.add_point("M1", 1.0, 1.0)
            self.assertGreaterEqual(control("LastCallDepth", reply="(i)")[0], 2)
        finally:
            control("EndNestedLoop")
        wait_for(lambda: not control("NestedLoopRuns", reply="(b)")[0], "the nested loop to end")
        self.assertEqual(self.c.status("GetPointDataByName", "M1", bytes(624)), 0)
        self.assertEqual(control("LastCallDepth", reply="(i)")[0], 1)


class PointTest(BusTest):
    def test_round_trip(self):
        pid = self.add_point(" P100 ", 10.5, 20.25, 3.5, code="C" * 20, note="a note", layer=" roads ",
                             colour=3, mark=7, flags=0x10)
        status, outs = self.c.call("GetPointDataByID", pid, bytes(624))
        self.assertEqual(status, 0)
        p = unpack("point", outs[1][1])
        self.assertEqual((p["id"], p["name"], p["x"], p["y"], p["height"]), (pid, "P100", 10.5, 20.25, 3.5))
        self.assertEqual((p["code"], p["note"], p["layer"], p["colour"], p["mark"]), ("C" * 15, "a note", "ROADS", 3, 7))
        self.assertEqual(p["flags"] & 0x30, 0x30)
        # A second add of the name without replace changes nothing; with replace it keeps the id.
        self.assertEqual(self.c.status("AddPointData", point("P100", 0.0, 0.0, layer="NOTMADE"), False), -1014)
        self.assertEqual(self.c.status("GetLayerLength", 0), 0)
        status, outs = self.c.call("GetLayerLength", 0)
        length = outs[0]
        status, outs = self.c.call("GetLayerList", bytes(length * 2), length * 2)
        self.assertNotIn("NOTMADE", outs[0][1].decode("utf-16-le"))
        status, outs = self.c.call("AddPointData", point("P100", 1.0, 2.0), True)
        self.assertEqual((status, unpack("point", outs[0][1])["id"]), (0, pid))
        status, outs = self.c.call("GetPointDataByName", "P100", bytes(624))
        p = unpack("point", outs[1][1])
        self.assertTrue(math.isnan(p["height"]))
        self.assertEqual(p["flags"] & 0x20, 0)
        # Walk, delete, and the deleted point is gone.
        self.assertIn("P100", [q["name"] for q in self.walk("point", "EnumeratePointData", "GetNextPointData")])
        self.assertEqual(self.c.status("DeletePointData", pack("point", id=pid)), 0)
        self.assertEqual(self.c.status("GetPointDataByID", pid, bytes(624)), -1012)
        self.assertEqual(self.c.status("DeletePointData", pack("point", id=0)), -1015)

    def test_names_and_next_number(self):
        for bad in ("A;B", "A\tB", "A)"):
            self.assertEqual(self.c.status("AddPointData", point(bad, 0.0, 0.0), False), -1018, bad)
        for good in ("N-1", "N_2", "N.3", "N 4"):
            self.add_point(good, 0.0, 0.0)
        self.assertEqual(self.c.status("SetNextPointID", "500"), 0)
        status, outs = self.c.call("GetNextPointID", " " * 10)
        self.assertEqual(status, 0)
        self.assertEqual(outs[0][1].decode("utf-16-le"), "500       ")
        self.assertEqual(self.c.status("GetNextPointID", "  "), -1013)

    def test_the_job_file_holds_what_was_added(self):
        self.add_point("DB1", 7.0, 8.0)
        path = control("DatabasePath", reply="(s)")[0]
        with sqlite3.connect("file:%s?mode=ro&nolock=1" % path, uri=True) as db:
            rows = db.execute("SELECT count(*) FROM points WHERE number = 'DB1' AND x = 7.0").fetchone()
        self.assertEqual(rows[0], 1)
        self.assertTrue(control("IsModified", reply="(b)")[0])


class LineworkTest(BusTest):
    def setUp(self):
        super().setUp()
        for name, x, y in (("L1", 0.0, 0.0), ("L2", 10.0, 0.0), ("L3", 0.0, 10.0), ("LC", 0.0, 0.0)):
            self.add_point(name, x, y)

    def test_lines(self):
        rec = pack("line", start="L1", end="L2", note="kerb", thickness=0.257, layer="kerbs",
                   style="KdrxLineType_dash")
        status, outs = self.c.call("AddLineData", rec, False)
        self.assertEqual(status, 0)
        lid = unpack("line", outs[0][1])["id"]
        status, outs = self.c.call("GetLineDataByNames", "L2", "L1", bytes(664))
        line = unpack("line", outs[2][1])
        self.assertEqual((line["id"], line["start"], line["end"], line["note"]), (lid, "L1", "L2", "kerb"))
        self.assertEqual((line["thickness"], line["layer"]), (0.25, "KERBS"))
        # Replacing the line between the same points, given the other way round, keeps its id and
        # takes the record's direction.
        status, outs = self.c.call("AddLineData", pack("line", start="L2", end="L1", colour=5), True)
        self.assertEqual((status, unpack("line", outs[0][1])["id"]), (0, lid))
        status, outs = self.c.call("GetLineDataById", lid, bytes(664))
        self.assertEqual((unpack("line", outs[1][1])["start"], unpack("line", outs[1][1])["colour"]), ("L2", 5))
        self.assertEqual(self.c.status("AddLineData", pack("line", start="L1", end="L1"), True), -1014)
        self.assertEqual(self.c.status("AddLineData", pack("line", start="L1", end="NOPE"), True), -1014)
        for thickness in (-1.0, float("nan"), 655.36):
            self.assertEqual(self.c.status("AddLineData", pack("line", start="L1", end="L3", thickness=thickness),
                                           True), -1018)
        records = [pack("line", start="L2", end="L3"), pack("line", start="L2", end="MISSING"),
                   pack("line", start="L3", end="L1")]
        self.assertEqual(self.c.status("AddLineDataArray", 3, b"".join(records)), -1014)
        self.assertEqual(self.c.status("GetLineDataByNames", "L3", "L1", bytes(664)), 0)
        self.assertEqual(self.c.status("AddLineDataArray", 3, b"".join(records)[:-2]), -1013)
        self.assertEqual(self.c.status("AddLineDataArray", -1, b""), -1013)
        self.assertEqual(self.c.status("AddLineDataArray", 2 ** 31 - 1, bytes(664)), -1013)
        self.assertGreaterEqual(len(self.walk("line", "EnumerateLineData", "GetNextLineData")), 3)
        self.assertEqual(self.c.status("DeleteLineData", pack("line", id=lid)), 0)
        self.assertEqual(self.c.status("GetLineDataById", lid, bytes(664)), -1012)

    def test_arcs_and_circles(self):
        status, outs = self.c.call("AddArcData", pack("arc", start="L2", end="L3", centre="LC", form=5), False)
        self.assertEqual(status, 0)
        aid = unpack("arc", outs[0][1])["id"]
        status, outs = self.c.call("GetArcDataByNames", "L2", "L3", bytes(800))
        arc = unpack("arc", outs[2][1])
        self.assertEqual((arc["id"], arc["centre"], arc["form"]), (aid, "LC", 5))
        self.assertEqual(self.c.status("GetArcDataByNames", "L3", "L2", bytes(800)), -1012)
        status, outs = self.c.call("AddArcData", pack("arc", start="L2", end="L3", centre="LC", form=6), True)
        self.assertEqual((status, unpack("arc", outs[0][1])["id"]), (0, aid))
        arcs = self.walk("arc", "EnumerateArcData", "GetNextArcData")
        self.assertEqual([(a["id"], a["form"]) for a in arcs], [(aid, 6)])
        self.add_point("OFF", 3.0, 3.0)
        self.assertEqual(self.c.status("AddArcData", pack("arc", start="L2", end="OFF", centre="LC"), False), -1014)
        self.assertEqual(self.c.status("DeleteLineData", pack("line", id=aid)), -1015)  # an arc is no line
        self.assertEqual(self.c.status("DeleteArcData", pack("arc", id=aid)), 0)

        status, outs = self.c.call("SaveCadCircle", pack("circle", centre="LC", radius=2.5, layer="trees"))
        self.assertEqual(status, 0)
        cid = unpack("circle", outs[0][1])["id"]
        status, outs = self.c.call("GetCadCircle", cid, bytes(552))
        circle = unpack("circle", outs[1][1])
        self.assertEqual((circle["centre"], circle["radius"], circle["layer"]), ("LC", 2.5, "TREES"))
        self.assertEqual(self.c.status("DeleteCadCircle", pack("circle", id=cid)), 0)
        self.assertEqual(self.c.status("DeleteCadCircle", pack("circle", id=cid)), -1012)


class TextTest(BusTest):
    def test_texts_and_extended_data(self):
        rec = pack("text", x=5.0, y=6.0, layer="notes", font="Sans", height=2.5, rotation=0.5, a2=1, a3=2)
        status, outs = self.c.call("AddTextData", rec, False)
        self.assertEqual(status, 0)
        tid = unpack("text", outs[0][1])["id"]
        self.assertEqual(self.c.status("AddTextData", rec, False), -1014)
        status, outs = self.c.call("AddTextData", rec, True)
        self.assertEqual(unpack("text", outs[0][1])["id"], tid)
        self.assertEqual(self.c.status("SetTextString", "Hello world!", tid), 0)
        status, outs = self.c.call("GetTextString", " " * 12, tid)
        self.assertEqual((status, outs[0][1].decode("utf-16-le")), (0, "Hello world!"))
        self.assertEqual(self.c.status("GetTextString", " " * 11, tid), -1013)
        self.assertEqual(self.c.status("GetTextString", " " * 12, 0), -1012)
        status, outs = self.c.call("GetTextData", tid, bytes(256))
        t = unpack("text", outs[1][1])
        self.assertEqual((t["x"], t["y"], t["layer"], t["font"], t["height"], t["a2"]), (5.0, 6.0, "NOTES", "Sans", 2.5, 1))
        self.assertIn(tid, [x["id"] for x in self.walk("text", "EnumerateText", "GetNextTextData")])
        self.assertEqual(self.c.status("GetExtendedData", tid, " " * 10), -1012)  # texts carry none
        pid = self.add_point("X1", 0.0, 0.0)
        self.assertEqual(self.c.status("SetExtendedData", pid, "long data"), 0)
        status, outs = self.c.call("GetExtendedData", pid, " " * 9)
        self.assertEqual(outs[1][1].decode("utf-16-le"), "long data")
        self.assertEqual(self.c.status("DeleteTextData", pack("text", id=tid)), 0)

    def test_scale_factor(self):
        self.assertEqual(self.c.status("SetScaleFactor", 0.5), 0)
        self.assertEqual(self.c.call("GetScaleFactor", 0.0)[1][0], 0.5)
        for bad in (0.0, -2.0, float("nan")):
            self.assertEqual(self.c.status("SetScaleFactor", bad), -1018)
        self.assertEqual(self.c.call("GetScaleFactor", 0.0)[1][0], 0.5)


class FigureTest(BusTest):
    def setUp(self):
        super().setUp()
        for name, x, y in (("F1", 0.0, 0.0), ("F2", 40.0, 0.0), ("F3", 40.0, 30.0), ("F4", 0.0, 30.0)):
            self.add_point(name, x, y)

    def test_strings(self):
        verts = self.names_vertices("F1", "F2", "MISSING", "F3")
        status, outs = self.c.call("AddStringData", pack("string", name=" kerb ", count=4), verts, False)
        self.assertEqual(status, 0)
        sid = unpack("string", outs[0][1])["id"]
        status, outs = self.c.call("GetStringDataByStrName", "kerb", bytes(448))
        s = unpack("string", outs[1][1])
        self.assertEqual((s["id"], s["count"]), (sid, 3))
        self.assertEqual(self.c.status("GetStringDataByStrName", "KERB", bytes(448)), -1012)
        self.assertEqual(self.c.status("GetStringDataByNames", "F3", "F1", bytes(448)), -1012)
        status, outs = self.c.call("GetVertexDataById", sid, b"\x01" * 200)
        data = outs[1][1]
        self.assertEqual([unpack("vertex", data[k:k + 40])["point"] for k in (0, 40, 80)], ["F1", "F2", "F3"])
        self.assertEqual(data[120:], bytes(80))
        self.assertEqual(self.c.status("AddStringData", pack("string", count=4), verts, False), -1014)
        status, outs = self.c.call("AddStringData", pack("string", name="kerb", count=3),
                                   self.names_vertices("F1", "F4", "F3"), True)
        self.assertEqual((status, unpack("string", outs[0][1])["id"]), (0, sid))
        status, outs = self.c.call("GetVertexDataByStrName", "kerb", bytes(120))
        self.assertEqual(unpack("vertex", outs[1][1][40:80])["point"], "F4")
        self.assertEqual(self.c.status("AddStringData", pack("string", count=1), verts, False), -1014)
        self.assertEqual(self.c.status("AddStringData", pack("string", count=3), verts[:118], False), -1013)
        self.assertIn(sid, [x["id"] for x in self.walk("string", "EnumerateStringData", "GetNextStringData")])
        self.assertEqual(self.c.status("DeleteStringData", pack("string", id=sid)), 0)

    def test_lots_polygons_and_polylines(self):
        verts = self.names_vertices("F1", "F2", "F3", "F4")
        status, outs = self.c.call("AddPolygonData", pack("polygon", name="pad", subtype="BOUNDARY", hatch=3, fill=30,
                                                           count=4), verts, False)
        self.assertEqual(status, 0)
        gid = unpack("polygon", outs[0][1])["id"]
        status, outs = self.c.call("AddLotData", pack("lot", name="Lot 7", note="n" * 50, d3="owner", count=3),
                                   self.names_vertices("F1", "F3", "F4"), False)
        self.assertEqual(status, 0)
        lot_id = unpack("lot", outs[0][1])["id"]
        status, outs = self.c.call("GetLotDataByLotName", "Lot 7", bytes(944))
        lot = unpack("lot", outs[1][1])
        self.assertEqual((lot["id"], lot["note"], lot["d3"], lot["count"]), (lot_id, "n" * 47, "owner", 3))
        status, outs = self.c.call("GetPolygonDataById", gid, bytes(464))
        self.assertEqual(unpack("polygon", outs[1][1])["subtype"], "BOUNDARY")
        status, outs = self.c.call("GetLotDataById", gid, bytes(944))
        self.assertEqual((unpack("lot", outs[1][1])["hatch"], unpack("lot", outs[1][1])["fill"]), (2, 70))
        self.assertEqual(self.c.status("GetLotDataByNames", "F1", "F2", bytes(944)), -1012)  # not a lot
        self.assertEqual(self.c.status("GetPolygonDataByNames", "F1", "F2", bytes(464)), 0)
        status, outs = self.c.call("AddLotData", pack("lot", name="Lot 7b", d3="", count=3),
                                   self.names_vertices("F1", "F3", "F2"), True)
        self.assertEqual((status, unpack("lot", outs[0][1])["id"]), (0, lot_id))
        status, outs = self.c.call("GetLotDataById", lot_id, bytes(944))
        self.assertEqual((unpack("lot", outs[1][1])["name"], unpack("lot", outs[1][1])["d3"]), ("Lot 7b", ""))
        self.assertEqual(self.c.status("AddLotData", pack("lot", count=3), self.names_vertices("F1", "F3", "F4"),
                                       False), -1014)
        status, outs = self.c.call("AddLotData", pack("lot", name="Lot 7", count=3),
                                   self.names_vertices("F1", "F3", "F4"), True)
        self.assertEqual(status, 0)
        polygons = self.walk("polygon", "EnumeratePolygonData", "GetNextPolygonData")
        self.assertEqual(sorted(p["subtype"] for p in polygons), ["BOUNDARY", "LOT"])
        status, outs = self.c.call("GetLotArea", lot_id, "    ")
        self.assertEqual(struct.unpack("<d", outs[1][1])[0], 600.0)
        self.assertEqual(self.c.status("GetLotArea", lot_id, "   "), -1013)
        lots = self.walk("lot", "EnumerateLotData", "GetNextLotData")
        self.assertEqual([x["id"] for x in lots], [lot_id])
        self.assertEqual(self.c.status("DeleteLotData", pack("lot", id=gid)), -1015)  # a polygon is no lot
        self.assertEqual(self.c.status("DeleteLotData", pack("lot", id=lot_id)), 0)
        self.assertEqual(self.c.status("DeletePolygonData", pack("polygon", id=gid)), 0)

        pverts = b"".join(pack("pvertex", x=x, y=0.0, bulge=0.0) for x in (0.0, 5.0, 9.0))
        ids = []
        for _ in range(2):
            status, outs = self.c.call("AddPolylineData", pack("polyline", count=3, height=12.0), pverts)
            self.assertEqual(status, 0)
            ids.append(unpack("polyline", outs[0][1])["id"])
        self.assertNotEqual(ids[0], ids[1])
        self.assertEqual(self.c.status("DeletePolylineData", ids[0]), 0)
        self.assertEqual(self.c.status("DeletePolylineData", ids[0]), -1015)
        self.assertEqual(self.c.status("AddPolylineData", pack("polyline", count=3), pverts[:-2]), -1013)


class LayerAndAttachmentTest(BusTest):
    def test_layers(self):
        self.assertEqual(self.c.status("CreateLayer", pack("layer", name="survey", colour=0x8000, thickness=2), False), 0)
        self.assertEqual(self.c.status("CreateLayer", pack("layer", name="SURVEY"), False), -1014)
        self.assertEqual(self.c.status("CreateLayer", pack("layer", name="SURVEY", colour=4), True), 0)
        length = self.c.call("GetLayerLength", 0)[1][0]
        status, outs = self.c.call("GetLayerList", bytes(length * 2), length * 2)
        self.assertEqual(status, 0)
        self.assertIn("SURVEY", outs[0][1].decode("utf-16-le").split("\0"))
        self.assertEqual(self.c.status("GetLayerList", bytes(length * 2), length * 2 + 2), -1013)
        self.assertEqual(self.c.status("GetLineStyleLength", " "), -1013)
        status, outs = self.c.call("GetTextStyleLength", "  ")
        self.assertEqual(status, 0)
        self.assertGreaterEqual(struct.unpack("<i", outs[0][1][:4])[0], 1)

    def test_notes_attributes_images_and_views(self):
        pid = self.add_point("A1", 1.0, 1.0)
        self.assertEqual(self.c.status("AttachNotesToEntity", pid, "first\nsecond"), 0)
        self.assertEqual(self.c.call("GetExtendedData", pid, " " * 12)[1][1][1].decode("utf-16-le"), "first\nsecond")
        self.assertEqual(self.c.status("AttachAttributesToEntity", pid, "a\nb\nc\nd\ne\nf\ng"), 0)
        self.assertEqual(self.c.status("AttachImagesToEntity", pid, "photo.jpg\n\n/tmp/x.png"), 0)
        self.assertEqual(self.c.status("AttachImagesToEntity", pid, ""), 0)
        # The test host shows the job in no view until told to; the program shows every job in one.
        self.assertEqual(self.c.status("ZoomAll"), 0 if ATTACHED else -1000)
        control("SetShowsView", GLib.Variant("(b)", (True,)))
        self.assertEqual(self.c.status("ZoomWindow", pack("window", x2=10.0, y2=10.0)), 0)
        self.assertEqual(self.c.status("ZoomWindow", " " * 15), -1013)
        control("SetShowsView", GLib.Variant("(b)", (False,)))
        self.assertEqual(self.c.status("UpdateAllViews"), 0)
        self.assertEqual(self.c.status("RegenJob"), 0)

    def test_linked_and_annotation_texts(self):
        pid = self.add_point("K1", 100.0, 200.0)
        words = "label".encode("utf-16-le")
        rec = pack("linked", object=pid, style="MEMO", layer="MEMO_TXT", colour=1, length=len(words))
        status, outs = self.c.call("CreateLinkedText", rec, words + b"\0\0", False)
        self.assertEqual(status, 0)
        tid = unpack("linked", outs[0][1])["text"]
        status, outs = self.c.call("GetTextData", tid, bytes(256))
        t = unpack("text", outs[1][1])
        self.assertEqual((t["x"], t["y"]), (100.0, 200.0))
        self.assertEqual(t["colour"], 1)
        # Colour -1 is the text style's colour (a new style's is 7), not colour 1.
        styled = pack("linked", object=pid, style="MEMO", layer="MEMO_TXT", colour=-1, length=len(words))
        status, outs = self.c.call("CreateLinkedText", styled, words + b"\0\0", False)
        self.assertEqual(status, 0)
        status, outs = self.c.call("GetTextData", unpack("linked", outs[0][1])["text"], bytes(256))
        self.assertEqual(unpack("text", outs[1][1])["colour"], 7)
        self.assertEqual(self.c.status("CreateLinkedText", pack("linked", object=pid, length=10), "ab", False), -1013)
        self.assertEqual(self.c.status("CreateLinkedText", pack("linked", object=tid, length=0), "", False), -1012)
        self.assertEqual(self.c.status("DeleteLinkedText", pid, filter_text("NOSUCHLAYER")), 0)
        self.assertEqual(self.c.status("GetTextData", tid, bytes(256)), 0)
        self.assertEqual(self.c.status("DeleteLinkedText", pid, filter_text("*")), 0)
        self.assertEqual(self.c.status("GetTextData", tid, bytes(256)), -1012)
        self.assertEqual(self.c.status("DeleteLinkedText", pid, "*" * 15), -1013)
        self.assertEqual(self.c.status("CreateAnnotationText", pack("annotation", line=0), False), -1012)


class JobStateTest(BusTest):
    """Status codes that depend on the job: an interactive command, no job, a job that closed."""

    def test_status_codes_without_a_job_and_while_a_command_runs(self):
        self.add_point("S1", 0.0, 0.0)
        control("SetCommandRunning", GLib.Variant("(b)", (True,)))
        try:
            self.assertEqual(self.c.status("AddPointData", point("S2", 0.0, 0.0), False), -1017)
            self.assertEqual(self.c.status("RegenJob"), -1017)
            self.assertEqual(self.c.status("GetPointDataByName", "S1", bytes(624)), 0)  # reading still works
        finally:
            control("SetCommandRunning", GLib.Variant("(b)", (False,)))
        handle = self.c.status("EnumeratePointData", window_all(), 0x500000)
        control("CloseJob")
        try:
            cases = [
                ("GetPointDataByID", (1, bytes(624)), -1011),
                ("AddPointData", (point("S3", 0.0, 0.0), False), -1011),
                ("AddPointData", (bytes(622), False), -1013),  # the length check comes first
                ("GetNextPointData", (bytes(624), handle), -1011),  # its job has closed
                ("AddLineData", (bytes(664), False), -1011),
                ("GetTextString", (" ", 0), -1012),
                ("GetStringDataById", (1, bytes(448)), -1011),
                ("GetLotArea", (1, "    "), -1011),
                ("EnumerateText", (window_all(), 0), -1011),
                ("EnumerateText", (" " * 15, 0), -1013),
                ("CreateLayer", (bytes(332), False), -1011),
                ("AttachNotesToEntity", (1, ""), -1011),
                ("DeleteLinkedText", (1, " " * 16), -1011),
                ("SetScaleFactor", (2.0,), -1011),
                ("EndEnumerator", (handle,), 0),
            ]
            for name, args, expected in cases:
                self.assertEqual(self.c.status(name, *args), expected, name)
        finally:
            self.assertTrue(control("NewJob", reply="(b)")[0])


class JobLevelTest(BusTest):
    CODES = ("<SurveyCodes><Code name='TR' description='Tree &amp; bush' layer='Vegetation'/>"
             "<Code name='MH' description='Manhole' layer='Drainage'/><Layer name='Vegetation' colour='3'/>"
             "</SurveyCodes>")

    def job_list(self):
        status, outs = self.c.call("GetListOfAllOpenSurveyDocuments", None, 0)
        self.assertEqual(status, 0)
        size = outs[1]
        self.assertEqual(size % 2, 0)
        status, outs = self.c.call("GetListOfAllOpenSurveyDocuments", bytes(size), 0)
        self.assertEqual((status, outs[1]), (0, size))
        text = outs[0][1].decode("utf-16-le")
        self.assertEqual(text[-1], "\0")
        return text[:-1].split("|")

    def test_job_list_and_new_job(self):
        self.add_point("JL1", 1.0, 2.0)
        if JOB:
            self.assertIn(os.path.realpath(JOB), [os.path.realpath(p) for p in self.job_list() if p])
        self.assertIs(self.c.call("CreateNewJob")[0], True)
        # The new job is the active one: empty, and first in the list with the empty path of a job
        # never saved (other unsaved jobs share that path and are not listed again).
        self.assertEqual(self.c.status("GetPointDataByName", "JL1", bytes(SIZES["point"])), -1012)
        paths = self.job_list()
        self.assertEqual(paths[0], "")
        self.assertEqual(paths.count(""), 1)
        if JOB:
            self.assertIn(os.path.realpath(JOB), [os.path.realpath(p) for p in paths if p])

    def test_survey_codes_through_xml(self):
        source = os.path.join(TMP, "codes in.xml")
        with open(source, "w") as f:
            f.write(self.CODES)
        self.assertEqual(self.c.status("ImportSurveyCodesFromXMLFile", source, True), 0)
        length = self.c.call("GetLayerLength", 0)[1][0]
        layers = self.c.call("GetLayerList", bytes(length * 2), length * 2)[1][0][1].decode("utf-16-le").split("\0")
        self.assertIn("Vegetation", layers)
        target = os.path.join(TMP, "codes out.xml")
        self.assertEqual(self.c.status("ExportSurveyCodesToXMLFile", target), 0)
        import xml.etree.ElementTree as ElementTree
        root = ElementTree.parse(target).getroot()
        codes = {c.get("name"): (c.get("description"), c.get("layer")) for c in root.iter("Code")}
        self.assertEqual(codes["TR"], ("Tree & bush", "Vegetation"))
        self.assertEqual(codes["MH"], ("Manhole", "Drainage"))
        self.assertEqual(self.c.status("ImportSurveyCodesFromXMLFile", os.path.join(TMP, "none.xml"), False), -1000)


class CopyDataTest(BusTest):
    """Another program sends a kind and a block of bytes; the answer comes back on the same call."""

    def send(self, kind, data):
        handled, reply_kind, reply = self.c.conn.call_sync(
            BUS_NAME, FACTORY, "org.halcyra.kestrad.CopyData", "Send", GLib.Variant("(tay)", (kind, data)),
            GLib.VariantType("(btay)"), 0, -1, None).unpack()
        return handled, reply_kind, bytes(reply)

    def test_kinds_one_to_three(self):
        # Kind 1 is answered with kind 2 and a NUL-terminated text, also for an empty request.
        for request in (b"", "zone 32".encode("utf-16-le") + b"\0\0junk"):
            handled, kind, reply = self.send(1, request)
            self.assertEqual((handled, kind), (True, 2))
            self.assertEqual(len(reply) % 2, 0)
            self.assertEqual(reply[-2:], b"\0\0")
        # Kind 3 sets the active job's settings: the length unit is field 13.
        fields = "a,b,7,c,d,e,f,8,g,h,1,0,2,3,1,"
        self.assertEqual(self.send(3, fields.encode("utf-16-le")), (True, 0, b""))
        self.assertEqual(self.c.call("GetKdrxLengthUnit", 0)[1][0], 2)
        if not ATTACHED:
            self.assertTrue(control("IsModified", reply="(b)")[0])
        # Kind 2 and unknown kinds change nothing; a gap at field 11 leaves the unit.
        for kind in (2, 4, 0):
            self.assertEqual(self.send(kind, ",,,,,,,,,,1,1,0,0,1,".encode("utf-16-le")), (False, 0, b""))
        self.assertEqual(self.send(3, ",,,,,,,,,,,1,0,0,1,".encode("utf-16-le")), (False, 0, b""))
        self.assertEqual(self.c.call("GetKdrxLengthUnit", 0)[1][0], 2)
        self.assertEqual(self.send(3, ",,,,,,,,,,1,1,0,0,1,".encode("utf-16-le"))[0], True)
        self.assertEqual(self.c.call("GetKdrxLengthUnit", 0)[1][0], 0)


if __name__ == "__main__":
    if sys.argv[1] == "--attach":
        ATTACHED = True
        sys.argv.pop(1)
        if len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
            JOB = sys.argv.pop(1)
    else:
        HOST = sys.argv.pop(1)
    unittest.main(verbosity=2)
