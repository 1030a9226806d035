#!/bin/sh
# Runs the Neovim session against `korvane lsp`: run.sh KORVANE_BIN WORK_DIR.
# Exits 77 (ctest's skip) when Neovim is not installed.
if ! command -v nvim >/dev/null 2>&1; then
  echo "SKIP: nvim not found; install Debian's neovim package to run the editor session"
  exit 77
fi
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$2" && mkdir -p "$2" || exit 1
KORVANE_BIN="$1" LSP_WORK="$2" exec nvim --headless --clean -u NONE -i NONE -n \
  -c "luafile $here/session.lua"
