#!/bin/sh
# Regenerates loc.txt and doc.txt of this example; run from the source root
# after building (the output is the same on every run).
build/gen_dataset --n 5000 --keys 1-5 --vocab 800 --zipf 1.1 --clusters 8 --sigma 0.04 \
    --box 0,10000 --seed 7 --loc example/loc.txt --doc example/doc.txt
