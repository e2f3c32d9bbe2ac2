#!/bin/sh
# Compiler launcher: ccache with paths rewritten relative to the source tree, so that build
# trees of different clones share cached objects; objects compiled with a precompiled header are
# cached too (ccache hashes the header's compiled form).
root="$(cd "$(dirname "$0")/.." && pwd)"
CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime \
  exec ccache "$@"
