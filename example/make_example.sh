#!/bin/sh
# Regenerates the example datasets; run from the source root after building
# (the output is the same on every run).
build/gen_dataset --n 5000 --keys 1-5 --vocab 800 --zipf 1.1 --clusters 8 --sigma 0.04 \
    --box 0,10000 --seed 7 --loc example/loc.txt --doc example/doc.txt
build/gen_dataset --profile gazetteer --n 4000 --seed 7 \
    --loc example/gazetteer/loc.txt --doc example/gazetteer/doc.txt
