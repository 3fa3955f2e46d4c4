#!/usr/bin/env python3
"""Writes the tiny test models of theme matching: for the embedding model and the
reranker, the five files a model repository holds (onnx/model_quantized.onnx,
tokenizer.json, config.json, special_tokens_map.json, tokenizer_config.json), with
a WordPiece tokenizer trained on a small English corpus. Hidden size 64, two layers,
dynamically quantised as the published models are.

Usage: make_tiny_models.py OUT_FOLDER [--hidden H --layers L --heads A --rerank-hidden H --rerank-layers L]
                           [--vocab N --corpus-db quorvane_bible.db --corpus-version WEB]
The benchmarks make models of the published sizes with the same script, their
tokenizer trained on a whole translation so that texts have realistic lengths.
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile

from tokenizers import BertWordPieceTokenizer

HERE = os.path.dirname(os.path.abspath(__file__))

CORPUS = """
In the beginning God created the heaven and the earth.
The Lord is my shepherd; I shall not want.
He maketh me to lie down in green pastures: he leadeth me beside the still waters.
God is our refuge and strength, a very present help in trouble.
Great is thy faithfulness, O Lord, in every trial and sorrow.
Trust in the Lord with all thine heart; and lean not unto thine own understanding.
For God so loved the world, that he gave his only begotten Son.
Be strong and of a good courage; be not afraid, neither be thou dismayed.
The steadfast love of the Lord never ceases; his mercies never come to an end.
Rejoice in hope, be patient in tribulation, be constant in prayer.
Blessed are the peacemakers: for they shall be called the children of God.
Love is patient and kind; love does not envy or boast.
Come unto me, all ye that labour and are heavy laden, and I will give you rest.
Represent this sentence for searching relevant passages: local Bible passage retrieval warmup
""".strip().splitlines()


def corpus_lines(args):
    if not args.corpus_db:
        return CORPUS * 3
    import sqlite3
    db = sqlite3.connect(args.corpus_db)
    rows = db.execute("SELECT text FROM quorvane_bible WHERE version = ? AND text <> ''", (args.corpus_version,))
    return [r[0] for r in rows] + CORPUS


def write_tokenizer(folder, args):
    vocab = args.vocab
    with tempfile.TemporaryDirectory() as tmp:
        corpus = os.path.join(tmp, "corpus.txt")
        with open(corpus, "w") as f:
            f.write("\n".join(corpus_lines(args)))
        tok = BertWordPieceTokenizer(lowercase=True, strip_accents=None, clean_text=True, handle_chinese_chars=True)
        tok.train([corpus], vocab_size=vocab, min_frequency=1, limit_alphabet=200,
                  special_tokens=["[PAD]", "[UNK]", "[CLS]", "[SEP]", "[MASK]"], show_progress=False)
        tok.enable_truncation(512)
        path = os.path.join(folder, "tokenizer.json")
        tok.save(path)
    j = json.load(open(path))
    cls, sep = j["model"]["vocab"]["[CLS]"], j["model"]["vocab"]["[SEP]"]
    # Published files carry a TemplateProcessing post-processor; mirror that.
    j["post_processor"] = {
        "type": "TemplateProcessing",
        "single": [{"SpecialToken": {"id": "[CLS]", "type_id": 0}}, {"Sequence": {"id": "A", "type_id": 0}},
                   {"SpecialToken": {"id": "[SEP]", "type_id": 0}}],
        "pair": [{"SpecialToken": {"id": "[CLS]", "type_id": 0}}, {"Sequence": {"id": "A", "type_id": 0}},
                 {"SpecialToken": {"id": "[SEP]", "type_id": 0}}, {"Sequence": {"id": "B", "type_id": 1}},
                 {"SpecialToken": {"id": "[SEP]", "type_id": 1}}],
        "special_tokens": {"[CLS]": {"id": "[CLS]", "ids": [cls], "tokens": ["[CLS]"]},
                           "[SEP]": {"id": "[SEP]", "ids": [sep], "tokens": ["[SEP]"]}}}
    json.dump(j, open(path, "w"), ensure_ascii=False, indent=1)
    return len(j["model"]["vocab"])


def write_model(kind, folder, args, seed):
    os.makedirs(os.path.join(folder, "onnx"), exist_ok=True)
    vocab = write_tokenizer(folder, args)
    plain = os.path.join(folder, "model_plain.onnx")
    subprocess.run([sys.executable, os.path.join(HERE, "bert_model.py"), kind, plain, "--vocab", str(vocab),
                    "--hidden", str(args.hidden), "--layers", str(args.layers), "--heads", str(args.heads),
                    "--seed", str(seed), "--quantize", os.path.join(folder, "onnx", "model_quantized.onnx")],
                   check=True, stdout=subprocess.DEVNULL)
    os.remove(plain)
    json.dump({"model_type": "bert", "hidden_size": args.hidden, "pad_token_id": 0}, open(os.path.join(folder, "config.json"), "w"))
    json.dump({"cls_token": "[CLS]", "sep_token": "[SEP]", "pad_token": "[PAD]", "unk_token": "[UNK]",
               "mask_token": "[MASK]"}, open(os.path.join(folder, "special_tokens_map.json"), "w"))
    json.dump({"model_max_length": 512, "pad_token": "[PAD]", "do_lower_case": True},
              open(os.path.join(folder, "tokenizer_config.json"), "w"))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--vocab", type=int, default=400)
    ap.add_argument("--hidden", type=int, default=64)
    ap.add_argument("--layers", type=int, default=2)
    ap.add_argument("--heads", type=int, default=4)
    ap.add_argument("--rerank-hidden", type=int)
    ap.add_argument("--rerank-layers", type=int)
    ap.add_argument("--corpus-db")
    ap.add_argument("--corpus-version", default="WEB")
    a = ap.parse_args()
    write_model("embed", os.path.join(a.out, "embedding"), a, 1)
    r = argparse.Namespace(**vars(a))
    r.hidden = a.rerank_hidden or a.hidden
    r.layers = a.rerank_layers or a.layers
    r.heads = max(1, r.hidden // 64) if a.rerank_hidden else a.heads
    write_model("rerank", os.path.join(a.out, "reranker"), r, 2)
    open(os.path.join(a.out, "done"), "w").write("ok\n")


if __name__ == "__main__":
    main()
