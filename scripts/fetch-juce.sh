#!/usr/bin/env bash
# Brings JUCE 8 (Debian 13's source package, with Debian's patches applied) into
# .cache/juce without touching the machine's own apt configuration, then applies the project's
# own small patches from scripts/juce-patches (each says why it is there).
# The Debian mirror is taken from this machine's apt sources.
set -euo pipefail

JUCE_VERSION="8.0.6+ds-2"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cache="$root/.cache"
tree="$cache/juce"
stamp="$tree/.velmo-juce-version"
patches=("$root"/scripts/juce-patches/*.patch)

# The stamp names the version and the patches applied, so that a tree made before a patch was
# added or changed is made again.
want="$JUCE_VERSION patches:$(cat "${patches[@]}" | sha256sum | cut -c1-16)"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then
  exit 0
fi

die() { echo "fetch-juce: $*" >&2; exit 1; }

command -v dpkg-source >/dev/null || die "dpkg-source is missing (install the dpkg-dev package)"
command -v apt-get >/dev/null || die "apt-get is missing: this script needs a Debian system"

apt_dir="$cache/apt"
mkdir -p "$apt_dir"

# Downloads the source package into .cache/src (kept, so that a new patch needs no download).
download_source() {
  # The first Debian archive URI that the machine's apt sources name (deb822 or one-line format).
  mirror=""
  for f in /etc/apt/sources.list.d/*.sources /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -r "$f" ] || continue
    case "$f" in
      *.sources)
        mirror=$(awk 'tolower($1)=="uris:" { for (i = 2; i <= NF; i++) print $i }' "$f" \
          | grep -E '/debian/?$' | head -n 1 || true) ;;
      *)
        mirror=$(awk '$1=="deb" || $1=="deb-src" { for (i = 2; i <= NF; i++) if ($i ~ /^(https?|ftp|file):/) { print $i; break } }' "$f" \
          | grep -E '/debian/?$' | head -n 1 || true) ;;
    esac
    [ -n "$mirror" ] && break
  done
  [ -n "$mirror" ] || die "no Debian archive found in this machine's apt sources"
  mirror="${mirror%/}"

  keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  [ -r "$keyring" ] || die "the Debian archive keyring $keyring is missing (package debian-archive-keyring)"

  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$cache/src"
  printf 'deb-src [signed-by=%s] %s trixie main\n' "$keyring" "$mirror" > "$apt_dir/sources.list"

  apt_opts=(
    -o "Dir::Etc::sourcelist=$apt_dir/sources.list"
    -o "Dir::Etc::sourceparts=-"
    -o "Dir::State::Lists=$apt_dir/lists"
    -o "Dir::Cache=$apt_dir/cache"
    -o "APT::Sandbox::User=root"
  )

  echo "fetch-juce: fetching juce $JUCE_VERSION source from the Debian archive"
  apt-get "${apt_opts[@]}" -qq update >/dev/null 2>"$apt_dir/update.log" \
    || die "apt-get update of the private trixie source list failed (see $apt_dir/update.log)"

  rm -rf "$cache/src" && mkdir -p "$cache/src"
  ( cd "$cache/src" && apt-get "${apt_opts[@]}" -qq source --download-only "juce=$JUCE_VERSION" >/dev/null 2>"$apt_dir/source.log" ) \
    || die "juce $JUCE_VERSION cannot be had from $mirror (see $apt_dir/source.log)"
}

dsc="$cache/src/juce_${JUCE_VERSION#*:}.dsc"
if [ ! -f "$dsc" ]; then
  download_source
  dsc=$(ls "$cache/src"/juce_*.dsc 2>/dev/null | head -n 1)
  [ -n "$dsc" ] || die "juce $JUCE_VERSION: no .dsc was downloaded"
fi

rm -rf "$tree" "$cache/src/extract"
# apt has already checked the downloaded files against the archive's signed index, so the
# uploader's signature on the .dsc (whose keyring is not installed) is not checked again.
dpkg-source --no-check -x "$dsc" "$cache/src/extract" >/dev/null 2>"$apt_dir/extract.log" \
  || die "dpkg-source could not extract $dsc (see $apt_dir/extract.log)"
for p in "${patches[@]}"; do
  patch -d "$cache/src/extract" -p1 --quiet --forward < "$p" >"$apt_dir/patch.log" 2>&1 \
    || die "$(basename "$p") does not apply to juce $JUCE_VERSION (see $apt_dir/patch.log)"
done
mv "$cache/src/extract" "$tree"
echo "$want" > "$stamp"
echo "fetch-juce: JUCE $JUCE_VERSION ready in $tree"
