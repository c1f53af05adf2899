#!/usr/bin/env python3
"""Writes assets/json/operators.json, the mobile operator list that ships with the application,
from the service provider database of the Debian package mobile-broadband-provider-info.

The list is a JSON array of {"MCC": number, "MNC": number, "Network": text}, one entry per mobile
network code, sorted by MCC and then MNC. The status screen shows the "Network" of the entry whose
MCC followed by the MNC (padded to two digits) equals the operator code that a tracker reports.

Rules:
  - only GSM/UMTS/LTE network ids (<gsm><network-id mcc mnc/>) are taken; CDMA entries carry none;
  - a three-digit MNC with a leading zero ("030") cannot be told from a two-digit one ("30") once it
    is a number, so such codes are left out: the status screen then shows the code as reported;
  - when several providers share one code (virtual operators riding on a network), the name is
    that of the provider marked primary, else of the provider listing the most network ids (the
    network's owner usually lists all of its codes); when that still ties, the tied names are
    joined with " / " in file order (at most three, then "…");
  - names are taken as the database spells them, with blanks collapsed.

Regenerate after the package is updated (apt-get install --only-upgrade mobile-broadband-provider-info):

    scripts/gen-operators.py            # writes assets/json/operators.json
    scripts/gen-operators.py --check    # fails when the committed file differs from a fresh run

Another database file can be given with --source PATH. The generated file is committed.
"""
import argparse
import json
import pathlib
import re
import sys
import xml.etree.ElementTree as ET

ROOT = pathlib.Path(__file__).resolve().parent.parent
SOURCE = pathlib.Path("/usr/share/mobile-broadband-provider-info/serviceproviders.xml")
TARGET = ROOT / "assets" / "json" / "operators.json"
MAX_JOINED = 3


def clean(name):
    return re.sub(r"\s+", " ", name or "").strip()


def collect(source):
    """Maps (mcc, mnc) as numbers to the list of (rank, order, name) of the providers using it."""
    root = ET.parse(source).getroot()
    codes = {}
    skipped = set()
    order = 0
    for provider in root.iter("provider"):
        name = clean(provider.findtext("name"))
        if not name:
            continue
        ids = []
        for net in provider.findall("gsm/network-id"):
            mcc, mnc = net.get("mcc", ""), net.get("mnc", "")
            if not (re.fullmatch(r"[0-9]{3}", mcc) and re.fullmatch(r"[0-9]{2,3}", mnc)):
                continue
            if len(mnc) == 3 and mnc.startswith("0"):
                skipped.add(mcc + mnc)
                continue
            if (int(mcc), int(mnc)) not in ids:
                ids.append((int(mcc), int(mnc)))
        primary = {"true": 0, "false": 2}.get(provider.get("primary"), 1)
        for code in ids:
            order += 1
            codes.setdefault(code, []).append(((primary, -len(ids)), order, name))
    return codes, skipped


def network_name(providers):
    best = min(rank for rank, _, _ in providers)
    names = []
    for rank, _, name in sorted(providers, key=lambda p: p[1]):
        if rank == best and name not in names:
            names.append(name)
    if len(names) > MAX_JOINED:
        names = names[:MAX_JOINED] + ["…"]
    return " / ".join(names)


def build(source):
    codes, skipped = collect(source)
    entries = [{"MCC": mcc, "MNC": mnc, "Network": network_name(providers)}
               for (mcc, mnc), providers in sorted(codes.items())]
    return entries, skipped


def render(entries):
    lines = [json.dumps(e, ensure_ascii=False) for e in entries]
    return "[\n" + ",\n".join("  " + line for line in lines) + "\n]\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", type=pathlib.Path, default=SOURCE)
    parser.add_argument("--check", action="store_true", help="compare with the committed file only")
    args = parser.parse_args()

    entries, skipped = build(args.source)
    text = render(entries)
    if args.check:
        current = TARGET.read_text(encoding="utf-8") if TARGET.exists() else ""
        if current != text:
            print(f"{TARGET.relative_to(ROOT)} is out of date; run scripts/gen-operators.py", file=sys.stderr)
            return 1
        return 0
    TARGET.parent.mkdir(parents=True, exist_ok=True)
    TARGET.write_text(text, encoding="utf-8")
    print(f"{TARGET.relative_to(ROOT)}: {len(entries)} networks; "
          f"{len(skipped)} codes with a three-digit MNC starting with 0 left out")
    return 0


if __name__ == "__main__":
    sys.exit(main())
