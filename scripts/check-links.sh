#!/usr/bin/env bash
# Fails when README.md or a document in docs/ links to a file that does not exist, or to a
# #heading that the target file does not have. Web links are not followed.
#
#   scripts/check-links.sh [SOURCE_TREE]
#
# Links are Markdown's inline ones, [text](target) and ![alt](target), outside fenced code blocks
# and code spans. A heading's anchor is made as GitHub makes it: lower case, punctuation dropped,
# each space a '-', and a repeated heading numbered (-1, -2, ...).
set -euo pipefail
root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
cd "$root"

# Prints the file with fenced code blocks and code spans removed (blank lines kept in their place).
prose() {
  awk '
    /^[ \t]*(```|~~~)/ { fenced = !fenced; print ""; next }
    fenced { print ""; next }
    { gsub(/`[^`]*`/, ""); print }
  ' "$1"
}

# Prints the anchor of every heading in a Markdown file, one a line. Headings are read with their
# code spans, whose text counts towards the anchor.
anchors() {
  awk '/^[ \t]*(```|~~~)/ { fenced = !fenced; next } !fenced' "$1" |
    sed -n 's/^#\{1,6\}[[:space:]]\{1,\}//p' | sed 's/[[:space:]]*#*[[:space:]]*$//' |
    tr '[:upper:]' '[:lower:]' |
    sed -e 's/[][!"#$%&'\''()*+,./:;<=>?@\\^`{|}~]//g' -e 's/ /-/g' |
    awk '{ n = seen[$0]++; print (n ? $0 "-" n : $0) }'
}

failures=0
checked=0
# Each target file's anchors, read once, one a line between newlines.
declare -A anchors_of=()
shopt -s nullglob
for doc in README.md docs/*.md; do
  [ -f "$doc" ] || continue
  dir="$(dirname "$doc")"
  while IFS= read -r target; do
    checked=$((checked + 1))
    # An optional title after the address ("...)" or '...') is not part of it.
    target="${target%% *}"
    case "$target" in
      http://*|https://*|mailto:*|ftp://*) continue ;;
    esac
    path="${target%%#*}"
    anchor=""
    [[ "$target" == *"#"* ]] && anchor="${target#*#}"
    if [ -z "$path" ]; then
      file="$doc"
    else
      file="$dir/$path"
      if [ ! -e "$file" ]; then
        echo "$doc: link to a missing file: $target" >&2
        failures=$((failures + 1))
        continue
      fi
    fi
    if [ -n "$anchor" ]; then
      if [ -d "$file" ] || [[ "$file" != *.md ]]; then
        echo "$doc: link to a heading in a file that is not a Markdown document: $target" >&2
        failures=$((failures + 1))
      else
        [ -n "${anchors_of[$file]+set}" ] || anchors_of[$file]=$'\n'"$(anchors "$file")"$'\n'
        if [[ "${anchors_of[$file]}" != *$'\n'"$anchor"$'\n'* ]]; then
          echo "$doc: link to a heading that $file does not have: $target" >&2
          failures=$((failures + 1))
        fi
      fi
    fi
  done < <(prose "$doc" | grep -o '\]([^)]*)' | sed 's/^\](//; s/)$//')
done

if [ "$failures" -ne 0 ]; then
  echo "check-links: $failures broken link(s) of $checked" >&2
  exit 1
fi
echo "check-links: $checked links resolve"
