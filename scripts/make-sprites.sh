#!/usr/bin/env bash
# Regenerates the roasting-chicken sprite sheet (resources/velmo_roast_sprites.png) and its
# contact sheet (docs/sprites-contact-sheet.png) with the project's own generator.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/build.sh velmo-spritegen
build_dir="${VELMO_BUILD_DIR:-build}"
"$build_dir/tools/velmo-spritegen" resources/velmo_roast_sprites.png \
  --contact-sheet docs/sprites-contact-sheet.png "$@"
