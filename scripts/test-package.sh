#!/usr/bin/env bash
# The Debian package as a user meets it: builds velmo-dralk_<version>_<arch>.deb, checks its
# copyright file against what the build compiled in (scripts/check-copyright.sh), checks it with
# lintian, installs it with apt-get, loads the VST3 from /usr/lib/vst3 and the LV2 from
# /usr/lib/lv2 with the project's host and renders a phrase through each, then removes the package
# and checks that none of its files is left. Installing needs root (CI runs as root); otherwise
# the test says so and is skipped.
# The test leaves the machine as it found it. Where velmo-dralk is installed already (or removed
# but not purged), or a file the package would install is there already, the install, play and
# remove part is skipped, so a copy the user installed is never replaced or removed. A package
# that an interrupted run of this test left installed is recognised by the marker the test writes
# in /var/lib (the package's version and the time dpkg installed it) and removed first; a marker
# is trusted only as root left it (a regular file owned by root that nobody else may write, in a
# folder that only root may write), so no other user can make a run purge a copy it did not
# install. Packages that apt-get brings in as dependencies are removed again.
# With VELMO_ARCH naming another architecture than the machine's (VELMO_ARCH=arm64 on x86-64,
# scripts/arch.sh) the cross build's package gets the same build, copyright and lintian checks and
# a check of its contents (files, architecture, the target machine's code, and dependencies that
# bring every library the binaries need), but is not installed.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
source scripts/arch.sh

if [ "$(id -u)" -ne 0 ]; then
  echo "test-package: SKIPPED: installing the package needs root (CI runs the tests as root)"
  exit 0
fi

build_dir="$velmo_build_dir"
package=velmo-dralk
vst3="/usr/lib/vst3/Velmo Dralk.vst3"
lv2="/usr/lib/lv2/Velmo Dralk.lv2"
uri="urn:ostrel:velmo-dralk"
# The VST3 bundle's folder for the architecture's code: x86_64-linux, aarch64-linux.
vst3_arch="$(dpkg-architecture -a "$velmo_arch" -q DEB_HOST_GNU_CPU 2>/dev/null)-linux"
host="$root/$build_dir/tools/velmo-host"
export DEBIAN_FRONTEND=noninteractive
# The renders below find the installed package in the system folders, as hosts do by default.
unset LV2_PATH

marker=/var/lib/velmo-dralk-test-package.installed

fail() { echo "test-package: FAILED: $*" >&2; exit 1; }
is_known() { dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -qv "not-installed"; }
# The installed package's version and the time dpkg last wrote its file list: what the marker holds.
fingerprint() { dpkg-query -W -f='${Version} ${db-fsys:Last-Modified}' "$package" 2>/dev/null; }
# Whether the marker is one this test (as root) wrote: not a link, a regular file owned by root and
# writable by root alone, in a folder owned by root and writable by root alone.
marker_is_trusted() {
  [ -f "$marker" ] && [ ! -L "$marker" ] || return 1
  local folder
  folder="$(dirname "$marker")"
  [ "$(stat -c '%u' "$marker")" = 0 ] && [ "$(stat -c '%u' "$folder")" = 0 ] || return 1
  [ $((8#$(stat -c '%a' "$marker") & 8#022)) = 0 ] && [ $((8#$(stat -c '%a' "$folder") & 8#022)) = 0 ]
}
# Every installed package, one "name:arch" a line.
installed_packages() { dpkg-query -W -f='${db:Status-Abbrev} ${Package}:${Architecture}\n' | awk '$1 == "ii" { print $2 }' | sort; }

# What is on the machine before the test: only a package of its own may go.
left_by_us=0
if is_known; then
  if marker_is_trusted && [ "$(cat "$marker")" = "$(fingerprint)" ]; then
    left_by_us=1
  else
    user_copy="$package $(dpkg-query -W -f='${Version} (${Status})' "$package")"
  fi
elif [ -f "$marker" ]; then
  rm -f "$marker"
fi

scratch="$(mktemp -d)"
we_installed=0
# Removes what this test installed: the package, the marker, and the dependencies apt-get added.
remove_ours() {
  [ "$we_installed" = 1 ] || return 0
  is_known && apt-get purge -y -qq "$package" >/dev/null
  rm -f "$marker"
  if [ -f "$scratch/before" ]; then
    local added
    added="$(comm -13 "$scratch/before" <(installed_packages))"
    if [ -n "$added" ]; then
      echo "test-package: removing the packages apt-get brought in: $(tr '\n' ' ' <<< "$added")"
      # shellcheck disable=SC2086 # one package a word
      apt-get purge -y -qq $added >/dev/null
    fi
  fi
  we_installed=0
}
cleanup() { remove_ours; rm -rf "$scratch"; }
trap cleanup EXIT

[ "$velmo_cross" = 1 ] || bash scripts/build.sh velmo-host >/dev/null
deb="$(bash scripts/package.sh | tail -n 1)"
[ -f "$deb" ] || fail "no package was built"
case "$(basename "$deb")" in "velmo-dralk_"*"_$velmo_arch.deb") ;; *) fail "unexpected package name $deb" ;; esac
echo "test-package: built $deb"

# The copyright file names every part of the framework and every header library that the build
# compiled into the binaries, each with its licence.
bash scripts/check-copyright.sh "$build_dir" "$build_dir/packaging/copyright" || fail "the copyright file is incomplete"

# lintian: no errors and no warnings beyond those the package overrides with their reasons.
lintian_status=0
lintian_out="$(lintian --fail-on error,warning "$deb" 2>&1)" || lintian_status=$?
grep -v "running with root privileges" <<< "$lintian_out" || true
[ "$lintian_status" -eq 0 ] || fail "lintian found errors or warnings"
echo "test-package: lintian reports no errors or warnings"

# What the package holds, before anything is installed: the files, the architecture, code for that
# architecture, and dependencies that bring every shared library the binaries load.
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -e 's|^\./|/|' > "$scratch/contents"
binaries=("$vst3/Contents/$vst3_arch/Velmo Dralk.so" "$lv2/libVelmo Dralk.so" /usr/bin/velmo-dralk)
for f in "${binaries[@]}" "$vst3/Contents/Resources/moduleinfo.json" "$lv2/manifest.ttl" "$lv2/dsp.ttl" \
         /usr/share/applications/velmo-dralk.desktop \
         /usr/share/icons/hicolor/48x48/apps/velmo-dralk.png /usr/share/icons/hicolor/256x256/apps/velmo-dralk.png \
         /usr/share/doc/velmo-dralk/copyright; do
  grep -qxF "$f" "$scratch/contents" || fail "the package lacks $f"
done
[ "$(grep -c '/Contents/[^/]*-linux/$' "$scratch/contents")" -eq 1 ] || fail "the VST3 bundle has another code folder than $vst3_arch"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$velmo_arch" ] || fail "the package's architecture is $(dpkg-deb -f "$deb" Architecture), not $velmo_arch"
dpkg-deb -x "$deb" "$scratch/root"
# The ELF machine name of the architecture's code, as readelf prints it.
case "$velmo_arch" in amd64) machine="Advanced Micro Devices X86-64" ;; arm64) machine="AArch64" ;; *) machine="" ;; esac
depends="$(dpkg-deb -f "$deb" Depends)"
multiarch="$(dpkg-architecture -a "$velmo_arch" -q DEB_HOST_MULTIARCH 2>/dev/null)"
for f in "${binaries[@]}"; do
  [ -z "$machine" ] || readelf -h "$scratch/root$f" | grep -q "Machine: *$machine\$" || fail "$f is not $velmo_arch code"
  # Each library the binary needs comes from a package that the package depends on.
  for lib in $(readelf -d "$scratch/root$f" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    # dpkg knows a library by one of its names: /lib or /usr/lib, the link or the file.
    owner=""
    for path in /usr/lib/"$multiarch"/"$lib" /lib/"$multiarch"/"$lib"; do
      [ -e "$path" ] || continue
      for name in "$path" "$(realpath "$path")" "/lib/$multiarch/$(basename "$(realpath "$path")")"; do
        [ -n "$owner" ] || owner="$(dpkg -S "$name" 2>/dev/null | head -n 1 | cut -d: -f1)" || true
      done
    done
    [ -n "$owner" ] || fail "$f needs $lib, which no installed $velmo_arch package has"
    tr ',|' '\n\n' <<< "$depends" | sed -e 's/^ *//' -e 's/[ (].*//' | grep -qxF "$owner" || fail "$f needs $lib from $owner, which is not among the package's dependencies: $depends"
  done
done
# JACK is opened at run time: suggested, never linked or depended on.
! grep -qi jack <<< "$depends" || fail "the package depends on JACK: $depends"
program_needs="$(readelf -d "$scratch/root/usr/bin/velmo-dralk")"
! grep -q 'NEEDED.*libjack' <<< "$program_needs" || fail "the program links libjack"
[ "$(dpkg-deb -f "$deb" Suggests)" = "jackd2 | pipewire-jack" ] || fail "the package should suggest jackd2 | pipewire-jack, not: $(dpkg-deb -f "$deb" Suggests)"
echo "test-package: the package holds the $velmo_arch bundles and program, depending on: $depends"

if [ "$velmo_cross" = 1 ]; then
  echo "test-package: SKIPPED: installing, playing and removing the package: it is for $velmo_arch and this machine is $velmo_native_arch"
  exit 0
fi

if [ -n "${user_copy:-}" ]; then
  echo "test-package: SKIPPED: installing, playing and removing the package: $user_copy is on this machine and stays as it is (remove it to run this part)"
  exit 0
fi
if [ "$left_by_us" = 0 ]; then
  # Files of the package that are there without it (copied by hand, say): dpkg would overwrite them
  # and the removal would delete them.
  present="$(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -e 's|^\./|/|' -e '/\/$/d' | while IFS= read -r f; do
    if [ -e "$f" ] || [ -L "$f" ]; then echo "$f"; fi
  done)"
  if [ -n "$present" ]; then
    echo "test-package: SKIPPED: installing, playing and removing the package: files it would install are on this machine and stay as they are: $(head -n 3 <<< "$present" | tr '\n' ' ')"
    exit 0
  fi
fi
if [ "$left_by_us" = 1 ]; then
  echo "test-package: removing the package that an interrupted run of this test left installed"
  apt-get purge -y -qq "$package" >/dev/null || fail "apt-get purge $package"
  rm -f "$marker"
fi

installed_packages > "$scratch/before"
we_installed=1
apt-get install -y -qq "$deb" >/dev/null || fail "apt-get install $deb"
dpkg-query -W -f='${Status}\n' "$package" | grep -q "install ok installed" || fail "the package is not installed"
rm -f "$marker"
(umask 022; fingerprint > "$marker")
dpkg -L "$package" > "$scratch/files"

for f in "$vst3/Contents/$vst3_arch/Velmo Dralk.so" "$lv2/manifest.ttl" "$lv2/dsp.ttl" "$lv2/libVelmo Dralk.so" \
         /usr/bin/velmo-dralk /usr/share/applications/velmo-dralk.desktop \
         /usr/share/icons/hicolor/48x48/apps/velmo-dralk.png /usr/share/icons/hicolor/256x256/apps/velmo-dralk.png \
         /usr/share/doc/velmo-dralk/copyright; do
  [ -f "$f" ] || fail "$f is not installed"
done
for f in "${binaries[@]}"; do
  if ldd "$f" | grep -q "not found"; then fail "$f needs a library that the package's dependencies do not bring"; fi
done

# A host scanning the system folders finds the LV2 (an empty HOME keeps the user's ~/.lv2 out).
HOME="$scratch" lv2ls | grep -qxF "$uri" || fail "lv2ls does not find $uri in the system folders"

render() {
  local what="$1" target="$2" out
  out="$(HOME="$scratch" "$host" render "$target" --out "$scratch/render.wav" --tail 0.5 2>&1)" || fail "$what: $out"
  grep -qx "finite	1" <<< "$out" || fail "$what renders non-finite samples"
  awk -F'\t' '$1 == "peak" && $2 > 0.05 { ok = 1 } END { exit ok ? 0 : 1 }' <<< "$out" || fail "$what renders silence"
  echo "test-package: $what renders: $(grep '^peak' <<< "$out" | cut -f3)"
}
render "VST3 from /usr/lib/vst3" "$vst3"
render "LV2 from /usr/lib/lv2 by its URI" "$uri"
render "LV2 from /usr/lib/lv2 by its path" "$lv2"

apt-get remove -y -qq "$package" >/dev/null || fail "apt-get remove $package"
remove_ours
left=0
while IFS= read -r f; do
  if [ -d "$f" ] && [ ! -L "$f" ]; then
    # A folder stays when other packages' files are in it.
    if [ -z "$(ls -A "$f")" ] && ! dpkg -S "$f" >/dev/null 2>&1; then echo "test-package: left behind: $f/" >&2; left=1; fi
  elif [ -e "$f" ] || [ -L "$f" ]; then
    echo "test-package: left behind: $f" >&2; left=1
  fi
done < "$scratch/files"
[ "$left" -eq 0 ] || fail "files of the package are left after apt-get remove"
[ ! -e "$vst3" ] && [ ! -e "$lv2" ] || fail "a bundle folder is left after apt-get remove"
is_known && fail "dpkg still knows the package after its removal"
echo "test-package: removed; no file of the package is left"
