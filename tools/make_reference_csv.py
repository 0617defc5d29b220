#!/usr/bin/env python3
"""Derives the lookup CSV files of data/ from the public reference tables.

Usage: tools/make_reference_csv.py <reference-data folder> <data folder>

Writes, in <data folder>/kv010000: paises, paisesext, CUITEXTR, SUPA_CUIT_PAISES,
ADUANA1, ADUANA2, UNIDADES_MEDIDA, PROVINCI; in <data folder>/pos_aran:
Partidas_Arancelarias. The other CSV files of data/ are kept by hand.

Country names: the editor of foreign subjects finds a country's CUIT in
SUPA_CUIT_PAISES by the name it shows from paisesext, so SUPA_CUIT_PAISES carries
the names of countries.csv, linked to the CUITs through country_code_cuit_map.csv.
CUITEXTR is used on its own (names looked up and shown from the same table), so it
keeps the names of country_cuits.csv, with each country spelled one way.
"""

import csv
import os
import re
import sys

# Argentina and its special areas, free zones and waters: not foreign countries.
ARGENTINE_CODES = {200, 295, 296} | set(range(250, 260)) | set(range(262, 266))
KINDS = (("cuit_persona_juridica", 0), ("cuit_persona_fisica", 1), ("cuit_otra_entidad", 2))


def read(folder, name):
    """Rows of a reference CSV and its leading '#' comment lines."""
    with open(os.path.join(folder, name), encoding="utf-8", newline="") as f:
        lines = f.read().splitlines(keepends=True)
    comments = []
    while lines and lines[0].startswith("#"):
        comments.append(lines.pop(0).rstrip("\r\n"))
    return list(csv.DictReader(lines)), comments


def write(path, header, rows, comments=()):
    with open(path, "w", encoding="utf-8", newline="") as f:
        for c in comments:
            f.write(c + "\n")
        w = csv.writer(f, lineterminator="\n")
        w.writerow(header)
        w.writerows(rows)


def main(ref, data):
    kv = os.path.join(data, "kv010000")
    pa = os.path.join(data, "pos_aran")

    countries, _ = read(ref, "countries.csv")
    write(os.path.join(kv, "paises.csv"), ["CODIGO", "descrip"],
          [(c["codigo"], c["descripcion"]) for c in countries])
    foreign = [c for c in countries if int(c["codigo"]) not in ARGENTINE_CODES]
    write(os.path.join(kv, "paisesext.csv"), ["CODIGO", "descrip"],
          [(c["codigo"], c["descripcion"]) for c in foreign])

    cuits, _ = read(ref, "country_cuits.csv")
    # One spelling per country: the name of the first row of a country's CUIT series
    # (the digits after the kind prefix identify the country).
    canonical = {}
    for r in cuits:
        canonical.setdefault(r["cuit"][3:10], r["descripcion"])
    write(os.path.join(kv, "CUITEXTR.csv"),
          ["cuitext", "descripcion", "cod_tipo_sujeto", "es_paraiso_fiscal"],
          [(r["cuit"], canonical[r["cuit"][3:10]], r["tipo_sujeto"], r["es_paraiso_fiscal"]) for r in cuits])

    by_cuit = {r["cuit"]: r for r in cuits}
    by_name_kind = {(r["descripcion"], int(r["tipo_sujeto"])): r for r in cuits}
    foreign_by_code = {c["codigo"]: c["descripcion"] for c in foreign}
    supa = []
    linked = set()
    links, _ = read(ref, "country_code_cuit_map.csv")
    for m in links:
        name = foreign_by_code.get(m["codigo_pais"])
        if name is None:
            continue
        linked.add(m["codigo_pais"])
        known = [by_cuit[m[col]] for col, _ in KINDS if m[col]]
        for col, kind in KINDS:
            row = by_cuit.get(m[col])
            if row is None:
                # A kind missing from the map: the CUIT of that kind with the same
                # name as the country's other CUITs.
                names = {k["descripcion"] for k in known}
                row = by_name_kind.get((names.pop(), kind)) if len(names) == 1 else None
            if row is not None:
                supa.append((row["cuit"], name, kind, row["es_paraiso_fiscal"]))
    # Countries the map leaves out but whose name is spelled the same in both tables.
    for code, name in foreign_by_code.items():
        if code in linked:
            continue
        for kind in (0, 1, 2):
            row = by_name_kind.get((name, kind))
            if row is not None:
                supa.append((row["cuit"], name, kind, row["es_paraiso_fiscal"]))
    supa.sort(key=lambda r: (r[1], r[2]))
    write(os.path.join(kv, "SUPA_CUIT_PAISES.csv"),
          ["cuitext", "descripcion", "cod_tipo_sujeto", "es_paraiso_fiscal"], supa)

    offices, _ = read(ref, "customs_offices.csv")
    write(os.path.join(kv, "ADUANA1.csv"), ["codigo", "descripcion"],
          [(o["codigo"], o["descripcion"]) for o in offices])
    types, comments = read(ref, "customs_document_types-sample.csv")
    # The notes are shipped in the database: they say what the program does with
    # a code, not which design document named it.
    def ours(text):
        text = re.sub(r"named by the project \w+", "code the program treats specially", text)
        return re.sub(r"or the project \w+", "or the program's own rules", text)
    write(os.path.join(kv, "ADUANA2.csv"), ["codigo", "descripcion", "verificado", "nota"],
          [(t["codigo"], t["descripcion"], t["verificado"], ours(t["nota"])) for t in types],
          [ours(c) for c in comments])

    units, _ = read(ref, "units.csv")
    write(os.path.join(kv, "UNIDADES_MEDIDA.csv"), ["codigo_medida", "descripcion"],
          [(u["codigo"], u["descripcion"]) for u in units])
    provinces, _ = read(ref, "provinces.csv")
    write(os.path.join(kv, "PROVINCI.csv"), ["CODIGO", "DESCRIP"],
          [(p["codigo"], p["descripcion"]) for p in provinces])

    headings, comments = read(ref, "tariff_headings-sample.csv")
    write(os.path.join(pa, "Partidas_Arancelarias.csv"), ["IdPartida", "NroPartida", "KESPLIB"],
          [(i + 1, h["nro_partida"], h["descripcion"]) for i, h in enumerate(headings)], comments)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
