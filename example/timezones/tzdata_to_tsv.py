#!/usr/bin/env python3
"""Write tzdata's zone table as a TSV of places for tools/import.py.

Reads zone1970.tab (country codes, ISO 6709 coordinates, zone name,
comment) and iso3166.tab (country names) from the folder given (default
/usr/share/zoneinfo) and prints one row per zone: zone, lat, lon (decimal
degrees), the names of its countries separated by ';', and the comment.
"""

import os
import re
import sys

COORD = re.compile(r"^([+-])(\d{2})(\d{2})(\d{2})?([+-])(\d{3})(\d{2})(\d{2})?$")


def degrees(sign, d, m, s):
    v = int(d) + int(m) / 60 + int(s or 0) / 3600
    return -v if sign == "-" else v


def rows(path):
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                yield line.rstrip("\n").split("\t")


def main(folder):
    names = {r[0]: r[1] for r in rows(os.path.join(folder, "iso3166.tab"))}
    print("zone\tlat\tlon\tcountries\tcomment")
    for r in rows(os.path.join(folder, "zone1970.tab")):
        m = COORD.match(r[1])
        if not m:
            sys.exit("%s: coordinates %r are not ISO 6709" % (r[2], r[1]))
        lat = degrees(m[1], m[2], m[3], m[4])
        lon = degrees(m[5], m[6], m[7], m[8])
        countries = ";".join(names.get(c, c) for c in r[0].split(","))
        comment = r[3] if len(r) > 3 else ""
        print("%s\t%.4f\t%.4f\t%s\t%s" % (r[2], lat, lon, countries, comment))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "/usr/share/zoneinfo")
