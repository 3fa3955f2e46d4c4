#!/usr/bin/env bash
# Makes the theme-matching benchmark models: random weights of the published sizes
# (a 768-wide, 12-layer embedding model and a 384-wide, 6-layer reranker, both
# dynamically quantised) with a WordPiece tokenizer trained on the WEB text, into
# build/bench-theme-models. Needs the set-up's build/pyenv and the Bible data.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
out=${1:-$root/build/bench-theme-models}
"$root/build/pyenv/bin/python" "$root/tests/theme/make_tiny_models.py" "$out" \
  --hidden 768 --layers 12 --heads 12 --rerank-hidden 384 --rerank-layers 6 \
  --vocab 30522 --corpus-db "$root/resources/bible_data/quorvane_bible.db" --corpus-version WEB
