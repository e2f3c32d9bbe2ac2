#!/bin/sh
# Compiler launcher: ccache with paths rewritten relative to the source tree, so that build
# trees of different clones share cached objects.
root="$(cd "$(dirname "$0")/.." && pwd)"
CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime \
  exec ccache "$@"
