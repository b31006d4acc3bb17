#!/usr/bin/env python3
"""Import places with text from CSV, TSV or GeoJSON into a mexo dataset.

Writes into the output folder the location file loc.txt (id,x,y with x the
longitude or the east coordinate and y the latitude or the north one), the
keyword file doc.txt (id then the object's keyword ids, in the same order),
the dictionary words.tsv (keyword id, word, number of objects holding it),
dataset.json (source, options, counts, coordinates) and, when the folder
has none, a starter config.txt.  Every file is written under a temporary
name in the output folder and renamed only once all of them are complete,
so a failure leaves the folder as it was.  docs/import.md is the reference.

Usage: import.py INPUT --out DIR [--text COL ...] [options]; --help lists
the options.
"""

import argparse
import bisect
import csv
import io
import json
import math
import os
import sys
import tempfile
import unicodedata

EARTH_RADIUS_KM = 6371.0088  # mean radius (IUGG)
INT_MIN, INT_MAX = -2**31, 2**31 - 1
SCALE_WARNING = 0.1  # warn when projected east-west lengths are off by more
DEGREE_DECIMALS = 6  # 0.1 m; a float keeps about seven significant digits
KM_DECIMALS = 4      # 0.1 m


class BadRow(Exception):
    """A record that cannot become an object: its kind (counted in
    dataset.json) and the message shown, which may quote the value."""

    def __init__(self, kind, message=None):
        super().__init__(message or kind)
        self.kind = kind


class Fatal(Exception):
    """An error that stops the import; the message is printed as it is."""


# ---- Text to keywords ----

def normalise(text):
    """NFKC, case folding, NFKC again (folding can undo the normal form)."""
    return unicodedata.normalize(
        "NFKC", unicodedata.normalize("NFKC", text).casefold())


def is_word_char(c):
    """Letters, digits and other numbers, and combining marks, which belong
    to the letter before them (vowel signs of many scripts)."""
    return unicodedata.category(c)[0] in "LMN"


def tokens(text):
    """The normalised text split at every character that is not a letter,
    a digit or a mark."""
    out, word = [], []
    for c in normalise(text):
        if is_word_char(c):
            word.append(c)
        elif word:
            out.append("".join(word))
            word = []
    if word:
        out.append("".join(word))
    return out


def whole_field(text):
    """A category value as one keyword: normalised, white space collapsed."""
    return " ".join(normalise(text).split())


def read_stop_words(path):
    """One word per line, normalised like the text; blank lines and lines
    starting with # are ignored."""
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except (OSError, UnicodeDecodeError) as e:
        raise Fatal("cannot read the stop-word list %s: %s" % (path, e))
    words = set()
    for line in lines:
        if line.strip() and not line.lstrip().startswith("#"):
            words.update(tokens(line))
    return words


def keywords_of(fields, opts, stop_words):
    """The object's words in order of appearance, each once: the tokens of
    the text fields, then the whole values of the category fields."""
    texts = [fields.get(c) or "" for c in opts.text]
    cats = [fields.get(c) or "" for c in opts.category]
    if not any(t.strip() for t in texts + cats):
        raise BadRow("empty text")
    words = [w for t in texts for w in tokens(t) if w not in stop_words]
    for value in cats:
        parts = value.split(opts.category_split) if opts.category_split else [value]
        words += [w for w in map(whole_field, parts) if w]
    if not words:
        raise BadRow("no keywords", "no keywords (only stop words or punctuation)")
    return list(dict.fromkeys(words))


# ---- Coordinates ----

def coordinate(value, name, limit):
    if value is None or (isinstance(value, str) and not value.strip()):
        raise BadRow("missing %s" % name)
    if isinstance(value, bool):
        raise BadRow("non-numeric " + name, "%s %r is not a number" % (name, value))
    try:
        v = float(value)
    except (TypeError, ValueError):
        raise BadRow("non-numeric " + name, "%s %r is not a number" % (name, value))
    if not math.isfinite(v):
        raise BadRow("non-numeric " + name, "%s %r is not a finite number" % (name, value))
    if not -limit <= v <= limit:
        raise BadRow(name + " out of range",
                     "%s %s is outside -%d..%d" % (name, value, limit, limit))
    return v


def lon_centre(lons):
    """The middle of the shortest arc that holds every longitude, found
    opposite the widest gap between neighbours, so that data around the
    180th meridian is centred on it."""
    s = sorted(set(lons))
    gaps = [(s[i + 1] - s[i], i) for i in range(len(s) - 1)]
    gaps.append((s[0] + 360 - s[-1], len(s) - 1))
    width, i = max(gaps)
    west = s[(i + 1) % len(s)]
    return wrap(west + (360 - width) / 2)


def wrap(lon):
    """A longitude in -180..180 (180 kept as 180)."""
    w = (lon + 180) % 360 - 180
    return 180.0 if w == -180 and lon > 0 else w


def half_span(lons, lon0):
    return max(abs(wrap(lon - lon0)) for lon in lons)


def east_west_scale(lat0, lat_min, lat_max):
    """Projected over true east-west length at the latitudes of the data,
    (least, greatest); None where a pole makes it unbounded."""
    def scale(lat):
        c = math.cos(math.radians(lat))
        return None if c < 1e-12 else math.cos(math.radians(lat0)) / c
    nearest = 0.0 if lat_min <= 0 <= lat_max else min(abs(lat_min), abs(lat_max))
    return scale(nearest), scale(max(abs(lat_min), abs(lat_max)))


def projection(objects, project):
    """The coordinates to write and their description for dataset.json.
    Equirectangular around the centre (lat0, lon0): y = R (lat - lat0),
    x = R cos(lat0) (lon - lon0), angles in radians, R the mean radius."""
    lats = [o[1] for o in objects]
    lons = [o[2] for o in objects]
    lat0 = (min(lats) + max(lats)) / 2
    lon0 = round(lon_centre(lons), 9)  # without the rounding noise of wrap
    least, most = east_west_scale(lat0, min(lats), max(lats))
    box = {"lat_min": min(lats), "lat_max": max(lats),
           "lon_west": wrap(lon0 - half_span(lons, lon0)),
           "lon_east": wrap(lon0 + half_span(lons, lon0))}
    if not project:
        info = {"kind": "none", "unit": "degrees", "x": "longitude",
                "y": "latitude", "extent": box,
                "note": "distances are in degrees; a degree of longitude is "
                        "cos(latitude) of a degree of latitude"}
        ratio = math.cos(math.radians(lat0))
        if ratio < 1 - SCALE_WARNING:
            warn("at latitude %.1f a degree of longitude is %.2f of a degree of latitude, "
                 "yet both count alike in distances; --project measures in km" % (lat0, ratio))
        return [(o[2], o[1]) for o in objects], info, DEGREE_DECIMALS
    k = math.radians(1) * EARTH_RADIUS_KM
    xy = [(k * math.cos(math.radians(lat0)) * wrap(o[2] - lon0),
           k * (o[1] - lat0)) for o in objects]
    info = {"kind": "equirectangular", "unit": "km", "x": "east", "y": "north",
            "centre": {"lat": lat0, "lon": lon0}, "radius_km": EARTH_RADIUS_KM,
            "extent": box,
            "east_west_scale": {"least": least, "greatest": most},
            "note": "north-south lengths are true everywhere and east-west "
                    "lengths on the central parallel; on another parallel an "
                    "east-west length is cos(lat0)/cos(lat) times the true "
                    "one, and other directions lie in between"}
    for s in (least, most):
        if s is None or abs(s - 1) > SCALE_WARNING:
            shown = "without bound (a pole)" if s is None else "by %.0f%%" % (abs(s - 1) * 100)
            warn("the projection stretches or shrinks east-west lengths %s "
                 "at the data's latitudes" % shown)
            break
    return xy, info, KM_DECIMALS


# ---- Readers: each yields (line, fields, lat, lon) or (line, BadRow) ----

def open_text(path, encoding):
    try:
        with open(path, encoding=encoding, newline="") as f:
            return f.read()
    except OSError as e:
        raise Fatal("cannot read %s: %s" % (path, e.strerror))
    except UnicodeDecodeError as e:
        raise Fatal("%s is not %s text (byte %d); see --encoding" % (path, encoding, e.start))


def csv_records(text, opts):
    quoting = csv.QUOTE_MINIMAL if opts.quote else csv.QUOTE_NONE
    # StringIO splits lines at line ends only, not at the other characters
    # that str.splitlines takes for one (form feed, U+2028, ...).
    reader = csv.reader(io.StringIO(text, newline=""), delimiter=opts.delimiter,
                        quotechar=opts.quote or None, quoting=quoting, strict=True)
    header, end = None, 0
    try:
        for row in reader:
            line, end = end + 1, reader.line_num
            if not row or row == [""]:
                continue
            if header is None:
                header = [h.strip() for h in row]
                check_columns(header, opts)
                continue
            if len(row) != len(header):
                yield line, BadRow("wrong number of fields", "%d fields where the header has %d"
                                  % (len(row), len(header)))
                continue
            fields = dict(zip(header, row))
            yield line, fields, fields[opts.lat], fields[opts.lon]
    except csv.Error as e:
        raise Fatal("%s:%d: malformed %s: %s (see --delimiter and --quote)"
                    % (opts.input, reader.line_num, opts.format.upper(), e))
    if header is None:
        raise Fatal("%s has no header row" % opts.input)


def check_columns(header, opts):
    wanted = [opts.lat, opts.lon] + opts.text + opts.category + ([opts.id] if opts.id else [])
    missing = [c for c in wanted if c not in header]
    if missing:
        raise Fatal("%s: no column %s; the header has %s" % (
            opts.input, ", ".join(missing), ", ".join(header)))


def json_scalar_text(v):
    if v is None:
        return ""
    if isinstance(v, list):
        return " ".join(json_scalar_text(x) for x in v)
    return v if isinstance(v, str) else json.dumps(v)


class FeaturePositions:
    """Line numbers of a FeatureCollection's features, found by walking the
    top-level object with the decoder's raw_decode (the text is known to be
    valid JSON)."""

    def __init__(self, text):
        self.text = text
        self.dec = json.JSONDecoder()
        self.newlines = [i for i, c in enumerate(text) if c == "\n"]

    def line(self, pos):
        return bisect.bisect_left(self.newlines, pos) + 1

    def skip(self, i):
        while i < len(self.text) and self.text[i] in " \t\r\n":
            i += 1
        return i

    def features(self):
        t, i = self.text, self.skip(0) + 1  # past the opening brace
        while True:
            i = self.skip(i)
            if t[i] == "}":
                return
            key, i = self.dec.raw_decode(t, i)
            i = self.skip(self.skip(i) + 1)  # past the colon
            if key == "features" and t[i] == "[":
                i += 1
                while True:
                    i = self.skip(i)
                    if t[i] == "]":
                        i += 1
                        break
                    start = i
                    feature, i = self.dec.raw_decode(t, i)
                    yield self.line(start), feature
                    i = self.skip(i)
                    if t[i] == ",":
                        i += 1
            else:
                _, i = self.dec.raw_decode(t, i)
            i = self.skip(i)
            if t[i] == ",":
                i += 1


def geojson_records(text, opts):
    try:
        doc = json.loads(text)
    except json.JSONDecodeError as e:
        raise Fatal("%s: not JSON: line %d column %d: %s" % (opts.input, e.lineno, e.colno, e.msg))
    if isinstance(doc, dict) and doc.get("type") == "Feature":
        found = [(FeaturePositions(text).line(0), doc)]
    elif isinstance(doc, dict) and doc.get("type") == "FeatureCollection" \
            and isinstance(doc.get("features"), list):
        found = FeaturePositions(text).features()
    else:
        raise Fatal("%s is not a GeoJSON FeatureCollection or Feature" % opts.input)
    for line, feature in found:
        try:
            yield (line,) + feature_record(feature, opts)
        except BadRow as e:
            yield line, e


def feature_record(feature, opts):
    """(fields, lat, lon) of a Point feature: the properties as text, and
    the feature's own id under "id" when no property has that name."""
    if not isinstance(feature, dict) or feature.get("type") != "Feature":
        raise BadRow("not a Feature")
    geometry = feature.get("geometry")
    if not isinstance(geometry, dict):
        raise BadRow("missing coordinates", "missing coordinates (no geometry)")
    if geometry.get("type") != "Point":
        raise BadRow("not a Point", "a %s geometry, not a Point" % geometry.get("type"))
    xy = geometry.get("coordinates")
    if not isinstance(xy, list) or len(xy) < 2:
        raise BadRow("missing coordinates")
    props = feature.get("properties") or {}
    if not isinstance(props, dict):
        raise BadRow("properties is not an object")
    fields = {k: json_scalar_text(v) for k, v in props.items()}
    if "id" not in fields and "id" in feature:
        fields["id"] = json_scalar_text(feature["id"])
    return fields, xy[1], xy[0]


# ---- The import ----

def object_id(fields, opts, number, seen, line):
    """The id column's integer, unique in the file, or the record's number
    in file order (so skipped records leave gaps and an id leads back to its
    record)."""
    if not opts.id:
        return number
    raw = (fields.get(opts.id) or "").strip()
    try:
        v = int(raw)
    except ValueError:
        raise BadRow("bad id", "id %r is not a whole number" % raw)
    if not INT_MIN <= v <= INT_MAX:
        raise BadRow("bad id", "id %s does not fit a 32-bit int" % raw)
    if v in seen:
        raise BadRow("repeated id", "id %d is already taken by line %d" % (v, seen[v]))
    seen[v] = line
    return v


def read_objects(path, opts, stop_words):
    """(objects, skipped counts by reason, records read); objects are
    (id, lat, lon, words) in file order."""
    text = open_text(path, opts.encoding)
    records = geojson_records(text, opts) if opts.format == "geojson" else csv_records(text, opts)
    objects, skipped, seen, number = [], {}, {}, 0
    for rec in records:
        number += 1
        line = rec[0]
        try:
            if isinstance(rec[1], BadRow):
                raise rec[1]
            fields, lat, lon = rec[1], rec[2], rec[3]
            lat = coordinate(lat, "latitude", 90)
            lon = coordinate(lon, "longitude", 180)
            words = keywords_of(fields, opts, stop_words)
            objects.append((object_id(fields, opts, number, seen, line), lat, lon, words))
        except BadRow as e:
            if opts.strict:
                raise Fatal("%s:%d: %s (--strict: nothing written)" % (path, line, e))
            print("%s:%d: %s; skipped" % (path, line, e), file=sys.stderr)
            skipped[e.kind] = skipped.get(e.kind, 0) + 1
    if not objects:
        raise Fatal("no object left to write")
    return objects, skipped, number


def number_words(objects, order):
    """{word: id} from 1, in order of first appearance or by descending
    number of holders (ties in order of first appearance); and the holders."""
    freq = {}
    for o in objects:
        for w in o[3]:
            freq[w] = freq.get(w, 0) + 1
    words = list(freq)  # first appearance: dicts keep insertion order
    if order == "frequency":
        words.sort(key=lambda w: -freq[w])  # stable: ties keep first appearance
    return {w: i + 1 for i, w in enumerate(words)}, freq


def starter_config(n, key_n):
    """Measure 1, algorithm 1, a tree build, 10 queries of up to 3 keywords
    from every keyword, seed 1."""
    return "1\n1\n2 %d loc.txt\n%d doc.txt\n0 tree.txt\n%d 10\n0 100\n1\n" % (
        n, key_n, min(3, key_n))


def dataset_files(objects, opts, source, skipped, records, stop_count):
    xy, coords, decimals = projection(objects, opts.project)
    ids, freq = number_words(objects, opts.order)
    loc = "".join("%d,%.*f,%.*f\n" % (o[0], decimals, x, decimals, y)
                  for o, (x, y) in zip(objects, xy))
    doc = "".join("%d,%s\n" % (o[0], ",".join(str(ids[w]) for w in o[3])) for o in objects)
    words = "id\tword\tfrequency\n" + "".join(
        "%d\t%s\t%d\n" % (i, w, freq[w]) for w, i in sorted(ids.items(), key=lambda p: p[1]))
    meta = {
        "source": source,
        "licence": opts.licence,
        "files": {"locations": "loc.txt", "keywords": "doc.txt", "words": "words.tsv"},
        "options": {"format": opts.format, "latitude": opts.lat, "longitude": opts.lon,
                    "text": opts.text, "category": opts.category,
                    "category_split": opts.category_split, "id": opts.id,
                    "order": opts.order, "stop_words": opts.stop_words,
                    "stop_word_count": stop_count, "strict": opts.strict,
                    "text_rule": "NFKC, case folding, split at characters that are not "
                                 "letters, digits or marks; each word once per object"},
        "counts": {"records": records, "objects": len(objects),
                   "skipped": sum(skipped.values()), "skipped_by_kind": skipped,
                   "keywords": len(ids),
                   "keyword_entries": sum(len(o[3]) for o in objects)},
        "coordinates": coords,
    }
    files = [("loc.txt", loc), ("doc.txt", doc), ("words.tsv", words)]
    if not os.path.exists(os.path.join(opts.out, "config.txt")):
        files.append(("config.txt", starter_config(len(objects), len(ids))))
    files.append(("dataset.json", json.dumps(meta, indent=2, ensure_ascii=False) + "\n"))
    return files, meta["counts"]


def write_all(folder, files):
    """Each file under a temporary name in folder, then the renames; on a
    failure before the renames every temporary file is removed."""
    try:
        os.makedirs(folder, exist_ok=True)
    except OSError as e:
        raise Fatal("cannot make the folder %s: %s" % (folder, e.strerror))
    temps = []
    try:
        for name, content in files:
            fd, tmp = tempfile.mkstemp(dir=folder, prefix="." + name + ".")
            temps.append(tmp)
            with os.fdopen(fd, "w", encoding="utf-8", newline="\n") as f:
                f.write(content)
                f.flush()
                os.fsync(f.fileno())
            os.chmod(tmp, 0o644)
    except OSError as e:
        for tmp in temps:
            try:
                os.unlink(tmp)
            except OSError:
                pass
        raise Fatal("cannot write %s: %s; nothing written" % (
            os.path.join(folder, name), e.strerror or e))
    for (name, _), tmp in zip(files, temps):
        os.replace(tmp, os.path.join(folder, name))


def warn(message):
    print("import.py: warning: %s" % message, file=sys.stderr)


def char_option(value):
    names = {"\\t": "\t", "tab": "\t", "TAB": "\t", "none": ""}
    value = names.get(value, value)
    if len(value) > 1:
        raise argparse.ArgumentTypeError("one character expected, not %r" % value)
    return value


def parse_args(argv):
    p = argparse.ArgumentParser(
        description="Import places with text (CSV, TSV or GeoJSON) into a mexo dataset: "
                    "loc.txt, doc.txt, words.tsv and dataset.json in --out.")
    p.add_argument("input", help="the CSV, TSV or GeoJSON file")
    p.add_argument("--out", required=True, help="output folder (made if missing)")
    p.add_argument("--format", choices=("csv", "tsv", "geojson"),
                   help="default: from the extension (.tsv, .tab, .geojson, .json; else csv)")
    p.add_argument("--lat", default="lat", help="latitude column (CSV/TSV; default lat)")
    p.add_argument("--lon", default="lon", help="longitude column (CSV/TSV; default lon)")
    p.add_argument("--text", action="append", default=[], metavar="COL",
                   help="a column or property split into words (repeatable)")
    p.add_argument("--category", action="append", default=[], metavar="COL",
                   help="a column or property whose whole value is one keyword (repeatable)")
    p.add_argument("--category-split", type=char_option, default="", metavar="CHAR",
                   help="split category values at CHAR into several keywords")
    p.add_argument("--stop-words", metavar="FILE", help="words to leave out, one a line")
    p.add_argument("--order", choices=("first", "frequency"), default="first",
                   help="keyword ids in order of first appearance (default) or by "
                        "descending number of holders")
    p.add_argument("--id", metavar="COL", help="object ids from this column or property "
                   "(default: the record's number in the file, from 1)")
    p.add_argument("--project", action="store_true",
                   help="equirectangular projection around the data's centre, in km "
                        "(default: degrees, x longitude and y latitude)")
    p.add_argument("--delimiter", type=char_option, help="field delimiter (default , or tab)")
    p.add_argument("--quote", type=char_option, default='"',
                   help="quote character, 'none' for none (default \")")
    p.add_argument("--encoding", default="utf-8-sig", help="text encoding (default UTF-8)")
    p.add_argument("--strict", action="store_true",
                   help="stop at the first bad record instead of skipping it")
    p.add_argument("--source", help="the source to record in dataset.json "
                   "(default: the input's path)")
    p.add_argument("--licence", help="the source's licence, recorded in dataset.json")
    opts = p.parse_args(argv)
    if not opts.text and not opts.category:
        p.error("name at least one --text or --category column")
    if opts.format is None:
        ext = os.path.splitext(opts.input)[1].lower()
        opts.format = {".tsv": "tsv", ".tab": "tsv", ".geojson": "geojson",
                       ".json": "geojson"}.get(ext, "csv")
    if opts.delimiter is None:
        opts.delimiter = "\t" if opts.format == "tsv" else ","
    if opts.delimiter == "":
        p.error("--delimiter cannot be empty")
    return opts


def main(argv):
    opts = parse_args(argv)
    try:
        stop_words = read_stop_words(opts.stop_words) if opts.stop_words else set()
        objects, skipped, records = read_objects(opts.input, opts, stop_words)
        source = opts.source or os.path.abspath(opts.input)
        files, counts = dataset_files(objects, opts, source, skipped, records, len(stop_words))
        write_all(opts.out, files)
    except Fatal as e:
        print("import.py: %s" % e, file=sys.stderr)
        return 1
    print("%(objects)d objects, %(keywords)d keywords, %(skipped)d records skipped" % counts
          + "; written to " + opts.out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
