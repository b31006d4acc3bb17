#!/usr/bin/env python3
"""End-to-end checks of tools/import.py and tools/show.py.

Usage: test_import.py MEXO [unittest options].  Each test writes a small CSV
or GeoJSON file of places (accents in composed and decomposed form, a
ligature, a quoted delimiter and line break, co-located places, bad records
of every kind), imports it, checks the written files against expectations
written out by hand, runs MEXO on the result and reads the answers back in
words through tools/show.py.
"""

import csv
import json
import math
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = os.path.join(HERE, "..", "..", "tools")
IMPORT = os.path.join(TOOLS, "import.py")
SHOW = os.path.join(TOOLS, "show.py")
MEXO = None  # set from the command line
R = 6371.0088

# Delimiter ';', quote "'": line 2's name holds the delimiter, lines 14 and
# 17 a line break; the places on lines 14 and 16 share a location.  Stop words: "de".
PLACES_CSV = (
    "id;lat;lon;name;kind\n"                                      # 1
    "10;48.8566;2.3522;'Café de Flore; Paris';Cafe\n"             # 2
    "11;48.8606;2.3376;\uff2c\uff2f\uff35\uff36\uff32\uff25 \ufb01ne Art;Museum\n"  # 3 (full width, ligature)
    "12;48.8584;2.2945;Cafe\u0301 Eiffel;Cafe\n"                  # 4 (decomposed é)
    "13;;2.3;Nowhere;Cafe\n"                                      # 5
    "14;48.8;east;Nowhere;Cafe\n"                                 # 6
    "15;91;2.3;Nowhere;Cafe\n"                                    # 7
    "16;48.8;-180.5;Nowhere;Cafe\n"                               # 8
    "17;48.8;2.3; ;\n"                                            # 9
    "18;48.8;2.3;De \u2013 de!;\n"                                # 10
    "10;48.8;2.3;Duplicate;Cafe\n"                                # 11
    "19;48.8;2.3;short\n"                                         # 12
    "20;48.8;inf;Nowhere;Cafe\n"                                  # 13
    "21;48.8530;2.3499;'Notre-Dame\nde PARIS';Église\n"           # 14-15
    "22;48.8530;2.3499;STRASSE\u2028Straße;Museum\n"              # 16 (a line separator inside)
    "x;48.8;2.3;'Bad\nid';Cafe\n"                                 # 17-18
    "\n"                                                          # 19
    "23;-33.8568;151.2153;Opera House;Museum\n")                  # 20

# line -> what its report must say
PLACES_BAD = {5: "missing latitude", 6: "longitude 'east' is not a number",
              7: "latitude 91 is outside", 8: "longitude -180.5 is outside",
              9: "empty text", 10: "no keywords", 11: "already taken by line 2",
              12: "4 fields where the header has 5", 13: "not a finite number",
              17: "not a whole number"}

# id -> (lon, lat, words in order of appearance, each once)
PLACES = {
    10: (2.3522, 48.8566, ["café", "flore", "paris", "cafe"]),
    11: (2.3376, 48.8606, ["louvre", "fine", "art", "museum"]),
    12: (2.2945, 48.8584, ["café", "eiffel", "cafe"]),
    21: (2.3499, 48.8530, ["notre", "dame", "paris", "église"]),
    22: (2.3499, 48.8530, ["strasse", "museum"]),
    23: (151.2153, -33.8568, ["opera", "house", "museum"]),
}
FIRST_APPEARANCE = ["café", "flore", "paris", "cafe", "louvre", "fine", "art",
                    "museum", "eiffel", "notre", "dame", "église", "strasse",
                    "opera", "house"]
# Without --id, lines 11 and 17 are good records (their ids are not read).
BY_FREQUENCY = ["cafe", "museum", "café", "paris", "flore", "louvre", "fine",
                "art", "eiffel", "duplicate", "notre", "dame", "église", "strasse",
                "bad", "id", "opera", "house"]

# One feature a line, the last over three lines, and a member after the
# features.
GEOJSON = (
    '{"type": "FeatureCollection", "name": "stations", "features": [\n'          # 1
    '{"type": "Feature", "id": 7, "geometry": {"type": "Point", "coordinates": [2.3553, 48.8809]},'
    ' "properties": {"name": "Gare du Nord", "amenity": "station"}},\n'        # 2
    '{"type": "Feature", "geometry": {"type": "LineString", "coordinates": [[0, 0], [1, 1]]},'
    ' "properties": {"name": "Track", "amenity": "rail"}},\n'                  # 3
    '{"type": "Feature", "geometry": null, "properties": {"name": "Lost"}},\n'   # 4
    '{"type": "Feature", "geometry": {"type": "Point", "coordinates": [200, 10]},'
    ' "properties": {"name": "Far"}},\n'                                         # 5
    '{"type": "Feature", "geometry": {"type": "Point", "coordinates": ["a", 10]},'
    ' "properties": {"name": "Odd"}},\n'                                         # 6
    '{"type": "Feature", "geometry": {"type": "Point", "coordinates": [2.3, 48.8]},'
    ' "properties": {"name": null, "amenity": ""}},\n'                           # 7
    '{"type": "Feature",\n'                                                      # 8
    ' "geometry": {"type": "Point", "coordinates": [2.2945, 48.8584, 35.0]},\n'  # 9
    ' "properties": {"id": 8, "name": ["Tour", "Eiffel"], "amenity": "monument"}}\n'  # 10
    '], "bbox": [2.2, 48.8, 2.4, 48.9]}\n')
GEOJSON_BAD = {3: "a LineString geometry, not a Point", 4: "missing coordinates",
               5: "longitude 200 is outside", 6: "longitude 'a' is not a number",
               7: "empty text"}


def run(args, cwd=None, env=None, preexec_fn=None):
    return subprocess.run([sys.executable] + args, capture_output=True, text=True,
                          cwd=cwd, env=env, preexec_fn=preexec_fn)


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def read_dataset(folder):
    """(locations {id: (x, y)}, keywords {id: [ids]}, ids in file order,
    words {id: (word, frequency)}, dataset.json)."""
    locs, order = {}, []
    for line in read(os.path.join(folder, "loc.txt")).splitlines():
        i, x, y = line.split(",")
        locs[int(i)] = (float(x), float(y))
        order.append(int(i))
    keys = {}
    for line in read(os.path.join(folder, "doc.txt")).splitlines():
        parts = line.split(",")
        keys[int(parts[0])] = [int(k) for k in parts[1:]]
    rows = read(os.path.join(folder, "words.tsv")).splitlines()
    assert rows[0] == "id\tword\tfrequency", rows[0]
    words = {}
    for row in rows[1:]:
        i, w, f = row.split("\t")
        words[int(i)] = (w, int(f))
    meta = json.loads(read(os.path.join(folder, "dataset.json")))
    return locs, keys, order, words, meta


def reported_lines(stderr, name):
    """{line: message} of the importer's reports about file name."""
    out = {}
    for line in stderr.splitlines():
        if line.startswith(name + ":"):
            _, n, message = line.split(":", 2)
            out[int(n)] = message
    return out


def has_matplotlib():
    return subprocess.run([sys.executable, "-c", "import matplotlib"],
                          capture_output=True).returncode == 0


class ImportTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="import_test_")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.csv = self.write("places.csv", PLACES_CSV)
        self.stop = self.write("stop.txt", "# articles\n\nDE\n")

    def write(self, name, text):
        path = os.path.join(self.tmp, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def import_places(self, out, *extra):
        return run([IMPORT, self.csv, "--out", out, "--delimiter", ";", "--quote", "'",
                    "--text", "name", "--category", "kind", "--id", "id",
                    "--stop-words", self.stop] + list(extra))

    def check_ok(self, proc):
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertNotIn("Traceback", proc.stderr)

    def run_mexo(self, folder, alg=1, data=""):
        """Runs MEXO in folder with stdout.txt kept, as the sweep keeps it."""
        if alg != 1:
            lines = read(os.path.join(data, "config.txt")).splitlines()
            lines[1] = str(alg)
            lines[2] = lines[2].replace("loc.txt", os.path.join(data, "loc.txt"))
            lines[3] = lines[3].replace("doc.txt", os.path.join(data, "doc.txt"))
            os.makedirs(folder)
            self.write(os.path.join(folder, "config.txt"), "\n".join(lines) + "\n")
        with open(os.path.join(folder, "stdout.txt"), "w") as out:
            proc = subprocess.run([MEXO], cwd=folder, stdout=out, stderr=subprocess.PIPE,
                                  text=True)
        self.assertEqual(proc.returncode, 0, proc.stderr)

    # ---- import.py ----

    def test_csv_import_keeps_good_rows_reports_bad_ones_and_words_round_trip(self):
        out = os.path.join(self.tmp, "ds")
        proc = self.import_places(out)
        self.check_ok(proc)
        reports = reported_lines(proc.stderr, self.csv)
        self.assertEqual(sorted(reports), sorted(PLACES_BAD))
        for line, expected in PLACES_BAD.items():
            self.assertIn(expected, reports[line])
        locs, keys, order, words, meta = read_dataset(out)
        self.assertEqual(order, [10, 11, 12, 21, 22, 23])
        for oid, (lon, lat, expected) in PLACES.items():
            self.assertAlmostEqual(locs[oid][0], lon, places=6)
            self.assertAlmostEqual(locs[oid][1], lat, places=6)
            self.assertEqual([words[k][0] for k in keys[oid]], expected)
        self.assertEqual([words[i][0] for i in sorted(words)], FIRST_APPEARANCE)
        self.assertEqual(sorted(words), list(range(1, len(FIRST_APPEARANCE) + 1)))
        for w, f in words.values():
            self.assertEqual(f, sum(w in p[2] for p in PLACES.values()), w)
        counts = meta["counts"]
        self.assertEqual((counts["records"], counts["objects"], counts["skipped"],
                          counts["keywords"]), (16, 6, len(PLACES_BAD), 15))
        self.assertEqual(meta["coordinates"]["unit"], "degrees")
        self.assertEqual([n for n in os.listdir(out) if n.startswith(".")], [])

    def test_frequency_order_and_file_order_ids(self):
        out = os.path.join(self.tmp, "ds")
        proc = run([IMPORT, self.csv, "--out", out, "--delimiter", ";", "--quote", "'",
                    "--text", "name", "--category", "kind", "--stop-words", self.stop,
                    "--order", "frequency"])
        self.check_ok(proc)
        locs, keys, order, words, _ = read_dataset(out)
        self.assertEqual([words[i][0] for i in sorted(words)], BY_FREQUENCY)
        # Without --id an object is its record's number in the file, so the
        # skipped records leave gaps: line 14 holds the thirteenth record.
        self.assertEqual(order, [1, 2, 3, 10, 13, 14, 15, 16])
        places = dict(PLACES, duplicate=(0, 0, ["duplicate", "cafe"]),
                      bad=(0, 0, ["bad", "id", "cafe"]))
        by_record = dict(zip(order, [10, 11, 12, "duplicate", 21, 22, "bad", 23]))
        for rec, place in by_record.items():
            self.assertEqual([words[k][0] for k in keys[rec]], places[place][2])

    def test_geojson_points_with_properties_as_text(self):
        path = self.write("stations.geojson", GEOJSON)
        out = os.path.join(self.tmp, "ds")
        proc = run([IMPORT, path, "--out", out, "--text", "name", "--category", "amenity",
                    "--id", "id", "--project"])
        self.check_ok(proc)
        reports = reported_lines(proc.stderr, path)
        self.assertEqual(sorted(reports), sorted(GEOJSON_BAD))
        for line, expected in GEOJSON_BAD.items():
            self.assertIn(expected, reports[line])
        locs, keys, order, words, meta = read_dataset(out)
        self.assertEqual(order, [7, 8])  # the feature's own id, then a property
        self.assertEqual([words[k][0] for k in keys[7]], ["gare", "du", "nord", "station"])
        self.assertEqual([words[k][0] for k in keys[8]], ["tour", "eiffel", "monument"])
        c = meta["coordinates"]["centre"]
        self.assertAlmostEqual(c["lat"], (48.8809 + 48.8584) / 2, places=9)
        self.assertAlmostEqual(c["lon"], (2.3553 + 2.2945) / 2, places=9)
        self.assertAlmostEqual(math.dist(locs[7], locs[8]),
                               haversine((48.8809, 2.3553), (48.8584, 2.2945)), delta=0.01)
        self.run_mexo(out)
        self.assertEqual(len(read(os.path.join(out, "queries.csv")).splitlines()), 11)

    def test_projection_is_true_along_meridians_and_the_central_parallel(self):
        cases = [  # (name, places as (lat, lon), centre, pairs with true length)
            ("Norway", [(60, 11), (61, 11), (60.5, 9), (60.5, 13)], (60.5, 11),
             [(0, 1, haversine((60, 11), (61, 11))),
              (2, 3, R * math.cos(math.radians(60.5)) * math.radians(4))]),
            ("across the 180th meridian", [(-17, 179.5), (-18, -179.5)], (-17.5, 180),
             [(0, 1, math.hypot(R * math.radians(1), R * math.cos(math.radians(17.5))
                                * math.radians(1)))]),
        ]
        for name, places, centre, pairs in cases:
            with self.subTest(name):
                path = self.write("p.csv", "lat,lon,name\n" + "".join(
                    "%s,%s,p%d\n" % (lat, lon, i) for i, (lat, lon) in enumerate(places)))
                out = os.path.join(self.tmp, name)
                self.check_ok(run([IMPORT, path, "--out", out, "--text", "name", "--project"]))
                locs, _, order, _, meta = read_dataset(out)
                coords = meta["coordinates"]
                self.assertEqual((coords["kind"], coords["unit"]), ("equirectangular", "km"))
                self.assertAlmostEqual(coords["centre"]["lat"], centre[0], places=9)
                self.assertAlmostEqual(abs(coords["centre"]["lon"]), centre[1], places=9)
                xy = [locs[i] for i in order]
                for a, b, true in pairs:
                    self.assertAlmostEqual(math.dist(xy[a], xy[b]), true, delta=1e-3)
                lat_far = max(abs(p[0]) for p in places)
                self.assertAlmostEqual(coords["east_west_scale"]["greatest"],
                                       math.cos(math.radians(centre[0]))
                                       / math.cos(math.radians(lat_far)), places=9)

    def test_failures_leave_the_output_folder_as_it_was(self):
        out = os.path.join(self.tmp, "ds")
        self.check_ok(self.import_places(out))
        before = {n: read(os.path.join(out, n)) for n in os.listdir(out)}
        big = self.write("big.csv", "lat,lon,name\n" + "".join(
            "%f,%f,place%d\n" % (i / 1000, i / 500, i) for i in range(2000)))
        pocket = self.write("pocket", "")

        def small_files():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))

        cases = [  # (name, command, where it runs, what stderr says)
            ("strict stops at the first bad record",
             ["--strict"], None, self.csv + ":5: missing latitude"),
            ("the disk fills while writing",
             [], small_files, "cannot write"),
        ]
        for name, extra, limit, message in cases:
            with self.subTest(name):
                src = self.csv if limit is None else big
                args = [IMPORT, src, "--out", out, "--text", "name"]
                if src == self.csv:
                    args += ["--delimiter", ";", "--quote", "'", "--id", "id"]
                proc = run(args + extra, preexec_fn=limit)
                self.assertEqual(proc.returncode, 1, proc.stderr)
                self.assertIn(message, proc.stderr)
                self.assertNotIn("Traceback", proc.stderr)
                self.assertEqual({n: read(os.path.join(out, n)) for n in os.listdir(out)},
                                 before)
        with self.subTest("the output folder cannot be made"):
            proc = self.import_places(os.path.join(pocket, "ds"))
            self.assertEqual(proc.returncode, 1)
            self.assertIn("cannot make the folder", proc.stderr)
        if os.geteuid() != 0:  # root writes into read-only folders
            with self.subTest("the output folder is read-only"):
                os.chmod(out, 0o555)
                self.addCleanup(os.chmod, out, 0o755)
                proc = self.import_places(out)
                self.assertEqual(proc.returncode, 1)
                self.assertIn("cannot write", proc.stderr)

    def test_input_errors_stop_before_anything_is_written(self):
        cases = [  # (name, file name, content, options, message)
            ("a named column is missing", "a.csv", "lat,lon,title\n1,2,x\n",
             ["--text", "name"], "no column name; the header has lat, lon, title"),
            ("an unterminated quote", "b.csv", 'lat,lon,name\n1,2,"open\n',
             ["--text", "name"], "malformed CSV"),
            ("nothing is left", "c.csv", "lat,lon,name\n100,2,x\n",
             ["--text", "name"], "no object left to write"),
            ("not GeoJSON", "d.geojson", '{"type": "Topology"}',
             ["--text", "name"], "not a GeoJSON FeatureCollection or Feature"),
            ("broken JSON", "e.geojson", '{"type": "FeatureCollection",\n "features": [}',
             ["--text", "name"], "not JSON: line 2"),
            ("not UTF-8", "f.csv", "lat,lon,name\n1,2,caf\xe9\n",
             ["--text", "name", "--encoding", "ascii"], "is not ascii text"),
        ]
        for name, file_name, content, options, message in cases:
            with self.subTest(name):
                path = self.write(file_name, content)
                out = os.path.join(self.tmp, "out-" + file_name)
                proc = run([IMPORT, path, "--out", out] + options)
                self.assertEqual(proc.returncode, 1, proc.stderr)
                self.assertIn(message, proc.stderr)
                self.assertFalse(os.path.exists(out))

    # ---- mexo and show.py on an import ----

    def imported_run(self):
        out = os.path.join(self.tmp, "ds")
        self.check_ok(self.import_places(out))
        self.run_mexo(out)  # on the starter config.txt the import wrote
        return out

    def listing(self, *args, env=None):
        proc = run([SHOW] + list(args), env=env)
        self.check_ok(proc)
        return proc.stdout

    def test_show_lists_each_answer_in_words(self):
        out = self.imported_run()
        with open(os.path.join(out, "queries.csv"), newline="") as f:
            rows = list(csv.DictReader(f))
        self.assertEqual(len(rows), 10)
        _, _, _, words, _ = read_dataset(out)
        # matplotlib must not be needed to list: a stand-in that cannot be
        # imported comes first on the path.
        fake = os.path.join(self.tmp, "fake")
        os.makedirs(os.path.join(fake, "matplotlib"))
        self.write(os.path.join(fake, "matplotlib", "__init__.py"), "raise ImportError('no')\n")
        text = self.listing(out, env=dict(os.environ, PYTHONPATH=fake))
        self.assertTrue(text.startswith(out + ": Unified-Exact, MaxMax"), text[:80])
        blocks = text.split("\nquery ")[1:]
        self.assertEqual(len(blocks), len(rows))
        for row, block in zip(rows, blocks):
            qwords = [words[int(k)][0] for k in row["keywords"].split()]
            head, *members = block.splitlines()
            self.assertTrue(head.startswith("%s: %s" % (row["query"], ", ".join(
                "%s (%s)" % (w, k) for w, k in zip(qwords, row["keywords"].split())))), head)
            ids = [int(i) for i in row["answer_ids"].split()]
            self.assertEqual([int(m.split()[0]) for m in members], ids)
            covered = set()
            for oid, member in zip(ids, members):
                held = [w for w in qwords if w in PLACES[oid][2]]
                self.assertTrue(member.endswith(": " + ", ".join(held)), member)
                covered.update(held)
            self.assertEqual(covered, set(qwords))  # the dictionary reads every answer back

        # Columns are found by name: one added in front and one at the end.
        with open(os.path.join(out, "queries.csv"), newline="") as f:
            table = list(csv.reader(f))
        with open(os.path.join(out, "queries.csv"), "w", newline="") as f:
            csv.writer(f).writerows([["first"] + r + ["later"] for r in table])
        self.assertEqual(self.listing(out), text)

    def test_map_of_one_and_of_several_runs(self):
        if not has_matplotlib():
            self.skipTest("matplotlib is not installed")
        out = self.imported_run()
        appro = os.path.join(self.tmp, "appro")
        self.run_mexo(appro, alg=4, data=out)
        os.remove(os.path.join(appro, "stdout.txt"))  # the label falls back to the config
        self.assertIn("algorithm 4, measure 1", self.listing(appro))
        cases = [("one run, PNG", [out], "q.png", b"\x89PNG"),
                 ("two runs, PDF", [out, appro], "q.pdf", b"%PDF"),
                 ("default name", [out], None, b"\x89PNG")]
        for name, folders, picture, magic in cases:
            with self.subTest(name):
                args = folders + ["--map", "3"]
                if picture:
                    args += ["--out", os.path.join(self.tmp, picture)]
                proc = run([SHOW] + args)
                self.check_ok(proc)
                path = proc.stdout.strip()
                self.assertEqual(path, os.path.join(self.tmp, picture) if picture
                                 else os.path.join(out, "query_3.png"))
                with open(path, "rb") as f:
                    data = f.read()
                self.assertTrue(data.startswith(magic))
                self.assertGreater(len(data), 5000)
        proc = run([SHOW, out, "--map", "99"])
        self.assertEqual(proc.returncode, 1)
        self.assertIn("query 99 is not in", proc.stderr)
        self.assertIn("queries 1 to 10", proc.stderr)

    def test_time_zone_example_runs_and_reads_back_in_words(self):
        example = os.path.join(HERE, "..", "..", "example", "timezones")
        folder = os.path.join(self.tmp, "timezones")
        shutil.copytree(example, folder)
        locs, keys, order, words, meta = read_dataset(folder)
        self.assertIn("tzdata", meta["source"])
        self.assertIn("public domain", meta["licence"])
        items = read(os.path.join(folder, "config.txt")).split()
        self.assertEqual(int(items[3]), len(order))
        self.assertEqual(meta["counts"]["objects"], len(order))
        for k, (w, f) in words.items():
            self.assertEqual(f, sum(k in ks for ks in keys.values()), w)
        self.run_mexo(folder)
        text = self.listing(folder)
        self.assertEqual(text.count("\nquery "), int(items[10]))
        self.assertNotIn("#", text)  # every keyword has its word
        self.assertNotIn("not covered", text)


def haversine(a, b):
    (la1, lo1), (la2, lo2) = [(math.radians(p[0]), math.radians(p[1])) for p in (a, b)]
    h = math.sin((la2 - la1) / 2) ** 2 + \
        math.cos(la1) * math.cos(la2) * math.sin((lo2 - lo1) / 2) ** 2
    return 2 * R * math.asin(math.sqrt(h))


if __name__ == "__main__":
    MEXO = os.path.abspath(sys.argv.pop(1))
    result = unittest.main(exit=False).result
    sys.exit(0 if result.wasSuccessful() else 1)
