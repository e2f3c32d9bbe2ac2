#!/usr/bin/env bash
# Builds the plug-in, installs the VST3 bundle into ~/.vst3 and the LV2 bundle into ~/.lv2, and
# plays a demo phrase through the installed VST3 bundle with the project's own host. It builds for
# the machine it runs on (x86-64, or 64-bit ARM such as a Raspberry Pi with a 64-bit Debian), with
# the machine's own compiler.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
source scripts/arch.sh
if [ "$velmo_cross" = 1 ]; then
  echo "install: installs what is built for this machine ($velmo_native_arch), not for $velmo_arch; for $velmo_arch, build its package with scripts/package.sh" >&2
  exit 1
fi

bash scripts/build.sh VelmoDralk_VST3 VelmoDralk_LV2 VelmoDralk_Standalone velmo-host

build_dir="$velmo_build_dir"
bundle_src="$build_dir/VelmoDralk_artefacts/Release/VST3/Velmo Dralk.vst3"
dest="$HOME/.vst3"
mkdir -p "$dest"
rm -rf "$dest/Velmo Dralk.vst3"
cp -R "$bundle_src" "$dest/"
echo "install: bundle installed in $dest/Velmo Dralk.vst3"
mkdir -p "$HOME/.lv2"
rm -rf "$HOME/.lv2/Velmo Dralk.lv2"
cp -R "$build_dir/VelmoDralk_artefacts/Release/LV2/Velmo Dralk.lv2" "$HOME/.lv2/"
echo "install: bundle installed in $HOME/.lv2/Velmo Dralk.lv2"
# The standalone program, with a desktop entry (its Exec path made absolute) and the icons.
mkdir -p "$HOME/.local/bin" "$HOME/.local/share/applications"
install -m 755 "$build_dir/VelmoDralk_artefacts/Release/Standalone/Velmo Dralk" "$HOME/.local/bin/velmo-dralk"
sed "s|^Exec=.*|Exec=\"$HOME/.local/bin/velmo-dralk\"|" resources/desktop/velmo-dralk.desktop \
  > "$HOME/.local/share/applications/velmo-dralk.desktop"
for icon in resources/desktop/icons/hicolor/*/apps/velmo-dralk.png; do
  install -D -m 644 "$icon" "$HOME/.local/share/icons/${icon#resources/desktop/icons/}"
done
echo "install: standalone installed as $HOME/.local/bin/velmo-dralk, with its menu entry"

out="$root/out"
mkdir -p "$out"
"$build_dir/tools/velmo-host" render "$dest/Velmo Dralk.vst3" --out "$out/demo.wav"
