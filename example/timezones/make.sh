#!/bin/sh
# Regenerates the time-zone example from the tzdata package's zone tables
# (public domain); run from the source root.  zones.tsv and the imported
# files are committed, so the example runs without tzdata.
set -eu
python3 example/timezones/tzdata_to_tsv.py /usr/share/zoneinfo > example/timezones/zones.tsv
python3 tools/import.py example/timezones/zones.tsv --out example/timezones \
    --text zone --text comment --category countries --category-split ';' --quote none \
    --stop-words example/timezones/stop_words.txt \
    --source "tzdata $(dpkg-query -W -f '${Version}' tzdata 2>/dev/null || echo '(version unknown)'): zone1970.tab and iso3166.tab" \
    --licence "public domain (tzdata)"
