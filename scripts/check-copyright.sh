#!/usr/bin/env bash
# Checks the package's copyright file against what the build really compiles into the packaged
# binaries (the plug-in's code library, the VST3 and LV2 wrappers and the standalone program):
#   check-copyright.sh BUILD_DIR COPYRIGHT_FILE
# The compiler's dependency records (ninja -t deps) list every source and header file that went
# into those objects. Each file is placed where the copyright file names it:
#   - the framework's files (Debian's juce source package, unpacked in .cache/juce) as juce/PATH;
#     every framework module needs a paragraph of its own (juce/modules/MODULE/*), and every
#     third-party part of the framework needs one with the licence that the framework's own Debian
#     copyright file (.cache/juce/debian/copyright) gives it;
#   - headers of other Debian packages by their installed path without the leading slash, their
#     folder three levels down (usr/include/hwy/*, usr/lib/lv2/*): a header library (its code
#     compiled in from its headers) needs a paragraph of its own, unless its package is one of the
#     interfaces listed below.
# The project's own files and files the build generates from them fall under "Files: *".
# Fails, naming each part that is missing or has the wrong licence.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "$1" && pwd)"
copyright="$2"
juce="$root/.cache/juce"

# Debian packages whose headers the build includes only to call code that stays outside the package:
# the C and C++ toolchain (its run-time libraries come with the compiler's own licence exceptions) and
# the shared libraries that the binaries link or the framework loads at run time (each brings its own
# copyright file with it). A cross build's toolchain comes as the same packages for the target, named
# PACKAGE-ARCH-cross (libc6-dev-arm64-cross), and a header that the :arm64 and :amd64 copies of a
# library share is named once, by the package.
interfaces=(
  libc6-dev linux-libc-dev libstdc++-12-dev libgcc-12-dev
  libx11-dev x11proto-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libxrender-dev
  libxcomposite-dev libasound2-dev libfreetype-dev libfontconfig-dev zlib1g-dev libpng-dev libjpeg62-turbo-dev
  libjack-jackd2-dev
)

fail() { echo "check-copyright: FAILED: $*" >&2; exit 1; }
[ -f "$copyright" ] || fail "no copyright file at $copyright"
[ -f "$build/build.ninja" ] || fail "no ninja build in $build"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# A DEP-5 file's Files paragraphs as "pattern<TAB>licence" lines, in the file's order (the last
# paragraph that matches a file is the one that applies to it).
paragraphs() {
  awk '
    function flush() { if (files != "") { n = split(files, p, " "); for (i = 1; i <= n; i++) print p[i] "\t" licence } files = ""; licence = ""; field = "" }
    /^$/ { flush(); next }
    /^Files:/ { field = "files"; sub(/^Files:[ \t]*/, ""); files = $0; next }
    /^License:/ { field = ""; sub(/^License:[ \t]*/, ""); licence = $0; next }
    /^[A-Za-z-]+:/ { field = ""; next }
    /^[ \t]/ { if (field == "files") files = files " " $0; next }
    END { flush() }
  ' "$1" | sed -E 's/^[ \t]+//; s/[ \t]+\t/\t/'
}
paragraphs "$copyright" > "$scratch/ours"
paragraphs "$juce/debian/copyright" > "$scratch/framework"
[ -s "$scratch/ours" ] || fail "$copyright has no Files paragraphs"

# The last paragraph of a pattern list that matches a path: "pattern<TAB>licence", or nothing.
# DEP-5 patterns: "*" matches any run of characters, slashes included, as bash's [[ == ]] does.
match() {
  local path="$1" list="$2" pattern licence found=""
  while IFS=$'\t' read -r pattern licence; do
    # shellcheck disable=SC2053
    [[ "$path" == $pattern ]] && found="$pattern"$'\t'"$licence"
  done < "$list"
  printf '%s' "$found"
}

# Every file that went into the packaged targets' objects, with symbolic links resolved.
(cd "$build" && ninja -t deps) | awk '
  /^[^ \t].*: #deps/ { keep = ($1 ~ /^CMakeFiles\/VelmoDralk(_VST3|_LV2|_Standalone)?\.dir\// || $1 ~ /velmo_resources\.dir\//) ; next }
  keep && /^[ \t]+[^ \t]/ { sub(/^[ \t]+/, ""); print }
' | sort -u > "$scratch/deps"
[ -s "$scratch/deps" ] || fail "no dependency records for the packaged targets in $build (build them first)"
(cd "$build" && tr '\n' '\0' < "$scratch/deps" | xargs -0 realpath -m) | sort -u > "$scratch/files"

: > "$scratch/parts" # "what<TAB>pattern the copyright file should have<TAB>licence"
: > "$scratch/system"
while IFS= read -r f; do
  case "$f" in
    "$juce"/*)
      rel="${f#"$juce"/}"
      theirs="$(match "$rel" "$scratch/framework")"
      licence="${theirs#*$'\t'}"
      if [ "${theirs%%$'\t'*}" = "*" ]; then
        module="$(cut -d/ -f1-2 <<< "$rel")"
        printf 'framework module\tjuce/%s/*\t%s\n' "$module" "$licence" >> "$scratch/parts"
      else
        printf 'third-party part of the framework\tjuce/%s\t%s\n' "${theirs%%$'\t'*}" "$licence" >> "$scratch/parts"
      fi
      ;;
    "$build"/* | "$root"/*) ;; # the project's own files and what the build generates from them
    /usr/*) echo "$f" >> "$scratch/system" ;;
    *) fail "a file from an unexpected place went into the binaries: $f" ;;
  esac
done < "$scratch/files"

# System headers, by the Debian package they come from.
if [ -s "$scratch/system" ]; then
  tr '\n' '\0' < "$scratch/system" | xargs -0 dpkg -S 2>/dev/null | grep -v '^diversion ' \
    | sed -E 's/^([^:,]+)(:[a-z0-9]+)?(, [^:]+(:[a-z0-9]+)?)*: (.*)$/\1\t\5/' > "$scratch/owners" || true
  while IFS=$'\t' read -r package f; do
    is_interface=0
    for p in "${interfaces[@]}"; do
      # shellcheck disable=SC2053 # the cross toolchain's packages: PACKAGE-ARCH-cross
      [[ "$package" == "$p" || "$package" == "$p"-*-cross ]] && is_interface=1
    done
    [ "$is_interface" -eq 1 ] && continue
    # The folder that holds the library's headers, three levels down (usr/include/hwy, usr/lib/lv2).
    rel="${f#/}"
    top="$(cut -d/ -f1-3 <<< "$rel")"
    if [ "$top" = "$rel" ]; then part="$rel"; else part="$top/*"; fi
    printf 'header library (%s)\t%s\t\n' "$package" "$part" >> "$scratch/parts"
  done < "$scratch/owners"
  unowned="$(comm -23 <(sort -u "$scratch/system") <(cut -f2 "$scratch/owners" | sort -u))"
  [ -z "$unowned" ] || fail "system headers that no Debian package owns went into the binaries: $unowned"
fi

# Each part needs its own paragraph in the copyright file, with the framework's licence for it.
missing=0
while IFS=$'\t' read -r what pattern licence; do
  probe="$pattern"
  [ "${pattern: -1}" != "*" ] || probe="${pattern%\*}probe" # a file of the part
  ours="$(match "$probe" "$scratch/ours")"
  if [ -z "$ours" ] || [ "${ours%%$'\t'*}" != "$pattern" ]; then
    echo "check-copyright: $what $pattern is not named in $copyright" >&2
    missing=$((missing + 1))
  elif [ -n "$licence" ] && [ "${ours#*$'\t'}" != "$licence" ]; then
    echo "check-copyright: $what $pattern has the licence \"${ours#*$'\t'}\" in $copyright, the framework's is \"$licence\"" >&2
    missing=$((missing + 1))
  fi
done < <(sort -u "$scratch/parts")
[ "$missing" -eq 0 ] || fail "$missing compiled-in parts are missing from the copyright file or have the wrong licence"
echo "check-copyright: the copyright file names all $(sort -u "$scratch/parts" | wc -l) compiled-in parts ($(wc -l < "$scratch/files") files)"
