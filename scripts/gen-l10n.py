#!/usr/bin/env python3
"""Checks the message catalogue (l10n/en.json, l10n/uk.json) and writes l10n/KEYS.md.

The catalogue texts use a small subset of ICU MessageFormat:
  {name}                                  a value, inserted as it stands (numbers in decimal)
  {name, plural, one {...} other {...}}   a plural choice by the CLDR rules of the language;
                                          '#' inside a branch stands for the value
Apostrophes are plain characters; a text must never put one right before '{', '}' or '#',
where ICU would read it as a quote.

Checks: both files are JSON objects with the same keys in the same order; every key has the
same placeholders in both languages; plural choices give the categories of their language
(en: one, other; uk: one, few, many, other); no text holds an escaped line break ("\\n" as two
characters) or a quoting apostrophe.

Usage: scripts/gen-l10n.py [--check]   (--check validates only and leaves KEYS.md alone)
"""
import json
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
L10N = ROOT / "l10n"
PLURAL_CATEGORIES = {"en": ["one", "other"], "uk": ["one", "few", "many", "other"]}


class FormatError(Exception):
    pass


def parse(text, pos=0, depth=0):
    """Parses a message from pos up to an unmatched '}' (or the end at depth 0).

    Returns (placeholders, plurals, end) where placeholders is an ordered list of names,
    plurals maps a plural argument to its list of categories."""
    names, plurals = [], {}
    i = pos
    while i < len(text):
        c = text[i]
        if c == "'" and i + 1 < len(text) and text[i + 1] in "{}#|":
            raise FormatError(f"apostrophe before {text[i + 1]!r} at {i} would quote")
        if c == "}":
            if depth == 0:
                raise FormatError(f"unmatched '}}' at {i}")
            return names, plurals, i
        if c == "{":
            close = text.find("}", i)
            comma = text.find(",", i)
            if close < 0:
                raise FormatError(f"unclosed '{{' at {i}")
            if comma < 0 or comma > close:
                name = text[i + 1:close].strip()
                if not name.isidentifier():
                    raise FormatError(f"bad placeholder {text[i:close + 1]!r}")
                if name not in names:
                    names.append(name)
                i = close + 1
                continue
            name = text[i + 1:comma].strip()
            rest = text[comma + 1:]
            kind, _, _ = rest.partition(",")
            if kind.strip() != "plural" or not name.isidentifier():
                raise FormatError(f"only plural choices are supported, at {i}")
            if name not in names:
                names.append(name)
            j = comma + 1 + len(kind) + 1
            cats = []
            while True:
                while j < len(text) and text[j] == " ":
                    j += 1
                if j >= len(text):
                    raise FormatError(f"unclosed plural {name!r}")
                if text[j] == "}":
                    break
                brace = text.find("{", j)
                if brace < 0:
                    raise FormatError(f"plural {name!r}: branch without text")
                cat = text[j:brace].strip()
                if not cat or cat in cats:
                    raise FormatError(f"plural {name!r}: bad or repeated category {cat!r}")
                cats.append(cat)
                inner, inner_plurals, end = parse(text, brace + 1, depth + 1)
                if inner_plurals:
                    raise FormatError(f"plural {name!r}: nested plural choices are not supported")
                for n in inner:
                    if n not in names:
                        names.append(n)
                j = end + 1
            plurals[name] = cats
            i = j + 1
            continue
        i += 1
    if depth:
        raise FormatError("unclosed branch")
    return names, plurals, i


def load(lang):
    with open(L10N / f"{lang}.json", encoding="utf-8") as f:
        data = json.load(f, object_pairs_hook=list)
    keys = [k for k, _ in data]
    if len(keys) != len(set(keys)):
        raise SystemExit(f"{lang}.json: repeated keys")
    for k, v in data:
        if not isinstance(v, str):
            raise SystemExit(f"{lang}.json: {k} is not a text")
    return dict(data), keys


def main():
    check_only = "--check" in sys.argv[1:]
    en, en_keys = load("en")
    uk, uk_keys = load("uk")
    errors = []
    if en_keys != uk_keys:
        missing = [k for k in en_keys if k not in uk]
        extra = [k for k in uk_keys if k not in en]
        errors.append(f"keys differ (missing in uk: {missing}, extra in uk: {extra}, "
                      f"or the order differs)")
    rows = []
    for key in en_keys:
        info = {}
        for lang, cat in (("en", en), ("uk", uk)):
            text = cat.get(key)
            if text is None:
                continue
            if "\\n" in text:
                errors.append(f"{lang}.{key}: escaped line break")
            try:
                names, plurals, _ = parse(text)
            except FormatError as e:
                errors.append(f"{lang}.{key}: {e}")
                continue
            for arg, cats in plurals.items():
                if cats != PLURAL_CATEGORIES[lang]:
                    errors.append(f"{lang}.{key}: plural {arg} has {cats}, "
                                  f"wants {PLURAL_CATEGORIES[lang]}")
            info[lang] = (names, plurals)
        if len(info) == 2:
            (en_names, en_plurals), (uk_names, uk_plurals) = info["en"], info["uk"]
            if set(en_names) != set(uk_names):
                errors.append(f"{key}: placeholders differ: en {en_names}, uk {uk_names}")
            if set(en_plurals) != set(uk_plurals):
                errors.append(f"{key}: plural arguments differ")
            rows.append((key, en_names, sorted(en_plurals), en[key] == uk.get(key)))
    if errors:
        print("\n".join(errors), file=sys.stderr)
        return 1
    same = sum(1 for r in rows if r[3])
    print(f"{len(rows)} keys, {sum(1 for r in rows if r[2])} with plurals, {same} the same in both")
    if check_only:
        return 0
    out = [
        "# Message catalogue keys",
        "",
        "Written by scripts/gen-l10n.py from l10n/en.json and l10n/uk.json; do not edit by hand.",
        "",
        f"{len(rows)} keys, in catalogue order. Placeholders are listed in the order of their first",
        "appearance in the English text, which is the argument order of the message's accessor.",
        "A key without placeholders is a plain text. In a plural message `#` stands for the",
        "plural value written in plain decimal digits; the categories are en one/other,",
        "uk one/few/many/other (CLDR). \"Same\" marks a text that reads the same in both files.",
        "",
        "| key | placeholders | plural? | same-in-both? |",
        "|---|---|---|---|",
    ]
    for key, names, plurals, is_same in rows:
        ph = ", ".join(f"`{n}`" for n in names) or "-"
        pl = "yes (" + ", ".join(f"`{p}`" for p in plurals) + ")" if plurals else "no"
        out.append(f"| `{key}` | {ph} | {pl} | {'yes' if is_same else 'no'} |")
    (L10N / "KEYS.md").write_text("\n".join(out) + "\n", encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
