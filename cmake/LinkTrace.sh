#!/bin/sh
# The web page's linker launcher: LinkTrace.sh MAP LINK-COMMAND... links as
# the command says, with wasm-ld's --trace, which names every file and archive
# member it takes, one a line, and writes those lines to MAP. (wasm-ld writes
# no map file as GNU ld does; scripts/check-package reads either.)
map=$1
shift
"$@" -Wl,--trace >"$map.part" || exit
mv "$map.part" "$map"
