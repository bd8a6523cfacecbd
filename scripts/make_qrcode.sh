#!/usr/bin/env bash
# Makes the bundle image "zelbit_qrcode": a QR code of the product's web site as SVG.
# Usage: make_qrcode.sh <output.svg>
set -euo pipefail
out="$1"
url="https://tovik.app"
qrencode --type=SVG --level=M --margin=1 --size=4 --foreground=000000 --background=FFFFFF \
  --output="$out" "$url"
