#!/usr/bin/env python3
"""Writes the inputs of the golden import cases: for every case folder its
case.json (the rule the case shows, the return and the format imported),
layout.csv (the format's positions), fields.csv (changed field definitions,
when any), before_<table>.csv (rows the declaration or its neighbours hold
before the import) and input.txt (Windows-1252 bytes).

The expected outputs (expected_rows.csv, expected_errores.log,
expected_messages.txt) are written by hand from the import rules, line by
line and field by field, never by the program (README.md).

    python3 tests/golden/transfer/make_inputs.py
"""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))

FORMAT1 = [(1, 1, 11), (2, 12, 61), (3, 62, 161), (4, 162, 164), (5, 165, 264), (6, 265, 265), (7, 266, 268),
           (8, 269, 269), (9, 270, 270)]
FORMAT2 = [(21, 1, 6), (22, 7, 8), (23, 9, 88), (24, 89, 168), (25, 169, 248), (26, 249, 328), (27, 329, 339),
           (28, 340, 349), (29, 350, 365), (30, 366, 385), (31, 386, 396), (32, 397, 407), (33, 408, 409),
           (34, 410, 425), (35, 426, 441), (36, 442, 456), (37, 457, 467), (38, 468, 482)]
FORMAT3 = [(i + 20, a, b) for (i, a, b) in FORMAT2]

GERMANY = ("55000004382", "50000004380", "51600004380")  # kinds 0, 1, 2; not a tax haven
BRAZIL = ("55000000050", "50000000059", "51600000059")
AFGHANISTAN = ("55000003017", "50000003015")  # a tax haven


def layout(rows, not_imported=()):
    return [(i, a, b, 0 if i in not_imported else 1) for (i, a, b) in rows]


def left(value, width):
    return value[:width].ljust(width)


def right(value, width):
    return value[:width].rjust(width)


def subject(cuit=GERMANY[0], ident="DE 811 907 980", name="Müller & Söhne GmbH", nac="438",
            dom="Hauptstraße 1, Berlín", car="0", dpais="438", par="0", ind="1"):
    return (left(cuit, 11) + left(ident, 50) + left(name, 100) + left(nac, 3) + left(dom, 100) + left(car, 1)
            + left(dpais, 3) + left(par, 1) + left(ind, 1))


def operation(soc="1", code="1", emisor="Proveedor GmbH", receptor="", denom="ALEMANIA, REP. FED.",
              dom="Hauptstraße 1", pais=GERMANY[0], fecha="15/03/2024", permiso="24001IC04000123A",
              partida="8471.30.12.000A", origen=GERMANY[0], proced=BRAZIL[0], unidad="07", cant="12,50",
              fob="100,125", monto="1.251,56", ace="", valor=""):
    return (right(soc, 6) + right(code, 2) + left(emisor, 80) + left(receptor, 80) + left(denom, 80) + left(dom, 80)
            + left(pais, 11) + left(fecha, 10) + left(permiso, 16) + left(partida, 20) + left(origen, 11)
            + left(proced, 11) + left(unidad, 2) + right(cant, 16) + right(fob, 16) + right(monto, 15)
            + left(ace, 11) + right(valor, 15))


def crlf(lines):
    return "".join(l + "\r\n" for l in lines)


SUBJECT_COLUMNS = ("CODSOCIEDAD,cuitExt,identificacion,denominacion,nacionalidad,domicilio,caracter_sujeto_exterior,"
                   "domicilio_pais,paraisos_fiscales,Independiente")
OPERATION_COLUMNS = "COD_sociedad,ID,COD_OPERACION,Denominacion,Domicilio,Pais,Fecha,Monto_FOB_Total"


def subject_row(periodo, mes, cod, cuit, dj=1, secuencia=0):
    return f"{periodo},{mes},{secuencia},{dj},0,{cod},{cuit},ID {cod},Sujeto {cod},438,Calle {cod},0,438,0,1"


def operation_row(periodo, mes, soc, ident, dj=1):
    return f"{periodo},{mes},0,{dj},0,{soc},{ident},1,X,Calle,55000004382,2024-03-01,1.00"


CASES = {}


def case(name, *, rule, dj=1, format=1, table=None, separator=None, positions=None, text="", fields=None,
         before=None, subject_code=1, mes=3):
    CASES[name] = dict(rule=rule, dj=dj, format=format, table=table or format, separator=separator,
                       positions=positions, text=text, fields=fields or [], before=before or {}, subject=subject_code,
                       mes=mes)


# Line endings: CR LF, a CR alone, and a last line with its CR LF: three records, no extra one.
case("crlf_endings",
     rule='A line ends at CR or at CR LF, and a last line ended by CR LF yields no extra record: three records, stored as subjects 1 to 3.',
     positions=layout(FORMAT1),
     text=subject() + "\r\n" + subject(cuit=GERMANY[1], car="1") + "\r" + subject(cuit=GERMANY[2], car="2") + "\r\n")

# An empty line at the end (and one in the middle) is a blank line.
case("crlf_final_empty_line",
     rule='An empty line, in the middle or after the last CR LF, is rejected as "Línea en Blanco " (with its trailing blank); the other lines are stored.',
     positions=layout(FORMAT1),
     text=crlf([subject(), "", subject(cuit=GERMANY[1], car="1"), ""]))

# LF alone does not end a line: the whole file is one line of the wrong length.
case("lf_only",
     rule='An LF that does not follow a CR is part of the line: the whole file is one line of the wrong length, rejected before any field is checked.',
     positions=layout(FORMAT1),
     text="\n".join([subject(), subject(cuit=GERMANY[1], car="1"), subject(cuit=GERMANY[2], car="2")]) + "\n")

# One character short, one character long: rejected before any field is checked
# (the short one also holds a letter in an amount).
case("line_one_short_one_long",
     rule='A line one character shorter or longer than the record length is rejected with the length message and none of its fields is tested (the short one holds a letter in its amount); the other lines are stored as operations 1 and 2.',
     format=2, positions=layout(FORMAT2, (37, 38)), before={"SOCIEDADES_EXTRANJERAS": [subject_row(2024, 3, 1, GERMANY[0])]},
     text=crlf([operation(monto="1,00"), operation(monto="x,00")[:-1], operation(monto="3,00") + " ",
                operation(monto="4,00")]))

# A field set wider than its maximum length rejects every line.
case("field_wider_than_maximum",
     rule='A field positioned wider than its maximum length rejects every line with the "longitud de cadena" message: the width and the maximum written with a leading blank, the value as cut, blanks included.',
     positions=[(1, 1, 11, 1), (2, 12, 61, 1), (3, 62, 161, 1), (4, 162, 164, 1), (5, 165, 264, 1), (6, 265, 266, 1),
                (7, 267, 269, 1), (8, 270, 270, 1), (9, 271, 271, 1)],
     text=crlf([subject()[:265] + " " + subject()[265:], subject(cuit=GERMANY[1])[:264] + " 1" + subject()[265:]]))

# Amounts with the decimal comma.
case("amounts_comma",
     rule='Amounts (maximum length 15) with the comma separator: 1.234,56, 1234,56 and 1.234.567,89 are stored; 12.34 and -5,00 are refused with the amount message ("coma"); a blank amount gets the numeric message ending in "cadena vacía". Numeric fields of other lengths take negative and grouped values (Cant_Unidades -5,00, FOB_Unitario 1.234,5). Operation code 1 of a kind 1 return writes CUIT_ACE " " and Valor_Aporte 0.',
     format=2, separator=1, positions=layout(FORMAT2, (37, 38)),
     before={"SOCIEDADES_EXTRANJERAS": [subject_row(2024, 3, 1, GERMANY[0])]},
     text=crlf([operation(monto="1.234,56"), operation(monto="1234,56"), operation(monto="1.234.567,89"),
                operation(monto="12.34"), operation(monto="-5,00"), operation(monto=""),
                operation(monto="0,00", cant="-5,00", fob="1.234,5")]))

# Amounts with the decimal point: handed on with the comma.
case("amounts_point",
     rule='Amounts with the point separator: 1234.56 (and 12.5, 0.000125 in the other numeric fields) are handed on with the comma and stored; 1,234.56 is no number under the program\'s conventions (numeric message); 12,34 and 1234,5 are not in the file\'s form (amount message, "punto"). 1.234,56 is refused with the amount message as well: the written-form check of the rules holds for it, but read with the point as the decimal separator it is no number, and the value it would be handed on as (1,234,56) does not convert, which would cancel the run with an engine error.',
     format=2, separator=0, positions=layout(FORMAT2, (37, 38)),
     before={"SOCIEDADES_EXTRANJERAS": [subject_row(2024, 3, 1, GERMANY[0])]},
     text=crlf([operation(monto="1234.56", cant="12.5", fob="0.000125"), operation(monto="1,234.56", cant="3",
                                                                                   fob="7"),
                operation(monto="1.234,56", cant="1", fob="1"), operation(monto="12,34", cant="1", fob="1"),
                operation(monto="1234,5", cant="1", fob="1")]))

# Booleans: a number equal to 1 or 0; Independiente given two characters here.
case("booleans",
     rule='A Boolean field takes a value whose number is 1 or 0 ("1 ", " 0", "01"); 2, a letter or blanks are refused with the Boolean message (blanks end in "cadena vacía"). Only the first failing field of a line is reported (paraisos_fiscales before Independiente).',
     positions=[(1, 1, 11, 1), (2, 12, 61, 1), (3, 62, 161, 1), (4, 162, 164, 1), (5, 165, 264, 1), (6, 265, 265, 1),
                (7, 266, 268, 1), (8, 269, 269, 1), (9, 270, 271, 1)],
     fields=[(9, 2, 5)],
     text=crlf([subject(cuit=GERMANY[0], car="0")[:269] + "1 ", subject(cuit=GERMANY[1], car="1")[:269] + " 0",
                subject(cuit=GERMANY[2], car="2")[:269] + "01", subject(cuit=BRAZIL[0], car="0")[:269] + "2 ",
                subject(cuit=BRAZIL[1], car="1")[:269] + "x ", subject(cuit=BRAZIL[2], car="2")[:269] + "  ",
                subject(cuit=AFGHANISTAN[0], car="0", par="x")[:269] + "1 "]))

# Fields marked "No" are never checked and reach the record stage empty: the
# contribution fields of format 2 and, here, the receiver (with a tab in it).
case("fields_marked_no",
     rule='Fields marked "No" (the receiver, which holds a tab here, and the contribution fields) are never checked and reach the record stage empty; operation codes 1 and 2 of a kind 1 return write CUIT_ACE " " and Valor_Aporte 0, code 3 leaves both at their defaults (empty text, Null).',
     format=2, positions=layout(FORMAT2, (24, 37, 38)),
     before={"SOCIEDADES_EXTRANJERAS": [subject_row(2024, 3, 1, GERMANY[0])]},
     text=crlf([operation(code="1", receptor="Receptor\tcon tabulador", ace="XXXXXXXXXXX", valor="abc"),
                operation(code="2", receptor="Otro", ace="30500010912", valor="-1"),
                operation(code="3", ace="??", valor="1,00")]))

# The same CUIT twice in one file, and a CUIT the declaration already holds.
case("duplicates_within_file",
     rule="A subject whose CUIT the return already holds, or that an earlier line of the same file stored, is rejected as already loaded; the new subjects continue the return's numbers (2 and 3).",
     dj=2, before={"SOCIEDADES_EXTRANJERAS": [subject_row(2024, 3, 1, BRAZIL[0], dj=2)]},
     positions=layout(FORMAT1),
     text=crlf([subject(), subject(name="Otra denominación"), subject(cuit=BRAZIL[0]),
                subject(cuit=GERMANY[1], car="1")]))

# Subjects of CUITEXTR by kind and tax-haven flag, in a declaration of kind 2.
case("subjects_invalid_kind2",
     rule='In a return of kind 2 a subject must be a CUIT of CUITEXTR with the declared kind of subject and tax-haven flag. The "inválido" line writes the line number without a leading blank, then the CUIT, the kind text and the haven text; a flag of 2 is refused by the Boolean check before.',
     dj=2, positions=layout(FORMAT1),
     text=crlf([subject(cuit=GERMANY[0], car="1"), subject(cuit=GERMANY[0], car="0", par="1"),
                subject(cuit=GERMANY[0], car="0", par="2"), subject(cuit=AFGHANISTAN[0], car="0", par="0"),
                subject(cuit="55000000001", car="2"), subject(cuit=AFGHANISTAN[0], car="0", par="1"),
                subject(cuit=GERMANY[2], car="2", par="0")]))

# In a declaration of kind 1 the flag is not compared (but 2 is never valid).
case("subjects_invalid_kind1",
     rule='In a return of kind 1 the tax-haven flag is not compared with CUITEXTR (a flag of 2 is still refused, by the Boolean check); the kind of subject is.',
     dj=1, positions=layout(FORMAT1),
     text=crlf([subject(cuit=GERMANY[0], car="0", par="1"), subject(cuit=AFGHANISTAN[0], car="0", par="0"),
                subject(cuit=GERMANY[1], car="1", par="2"), subject(cuit=GERMANY[1], car="0")]))

# Subject numbers continue over every month of the year, sequence and kind.
case("numbering_across_months",
     rule="New subject numbers continue the highest number of the same CUIT, year, sequence, kind and TIPO_DJ in any month (7 in February: 8 and 9); other sequences, kinds and years do not count. The duplicate test looks at the return's own month only.",
     dj=1, positions=layout(FORMAT1),
     before={"SOCIEDADES_EXTRANJERAS":
             [subject_row(2024, 2, n, GERMANY[0]) for n in range(1, 8)]
             + [subject_row(2024, 3, 1, BRAZIL[0]), subject_row(2024, 3, 2, BRAZIL[1])]
             + [subject_row(2024, 3, 20, GERMANY[0], secuencia=1), subject_row(2024, 3, 30, GERMANY[0], dj=2),
                subject_row(2023, 3, 40, GERMANY[0])]},
     text=crlf([subject(), subject(cuit=GERMANY[1], car="1")]))

# Operation numbers continue the subject's own numbers in the declaration.
case("operations_numbering",
     rule='Operation numbers continue the selected subject\'s own numbers in the return (5: 6 and 7); other subjects and other months do not count. Code 1 writes CUIT_ACE " " and Valor_Aporte 0.',
     format=2, positions=layout(FORMAT2, (37, 38)),
     before={"SOCIEDADES_EXTRANJERAS": [subject_row(2024, 3, 1, GERMANY[0]), subject_row(2024, 3, 2, BRAZIL[0])],
             "Operaciones": [operation_row(2024, 3, 1, n) for n in range(1, 6)]
             + [operation_row(2024, 3, 2, n) for n in range(1, 10)] + [operation_row(2024, 4, 1, 50)]},
     text=crlf([operation(monto="6,00"), operation(monto="7,00")]))

# Operation codes 1, 2 and 3 by kind of return.
CODES_RULES = {
    1: 'Kind 1, format 2: operation codes 1 and 2 write CUIT_ACE " " and Valor_Aporte 0 whatever the file holds (the format does not import them); code 3 leaves both at their defaults (empty text, Null).',
    3: 'Kind 3, format 3: operation codes 1 and 2 store CUIT_ACE and Valor_Aporte from the file (1.500,25 as 1500.25); code 3 leaves both at their defaults (empty text, Null).',
}
for dj, fmt in ((1, 2), (3, 3)):
    case(f"operation_codes_dj{dj}",
         rule=CODES_RULES[dj],
         dj=dj, format=fmt, positions=layout(FORMAT2 if fmt == 2 else FORMAT3, (37, 38) if fmt == 2 else ()),
         before={"SOCIEDADES_EXTRANJERAS": [subject_row(2024, 3, 1, GERMANY[0], dj=dj)]},
         text=crlf([operation(code="1", ace="30500010912", valor="1.500,25"),
                    operation(code="2", ace="30500010912", valor="2,00"),
                    operation(code="3", ace="30500010912", valor="3,00")]))


def write(folder, name, text, encoding="utf-8"):
    with open(os.path.join(folder, name), "w", encoding=encoding, newline="") as f:
        f.write(text)


def main():
    for name, c in CASES.items():
        folder = os.path.join(HERE, name)
        os.makedirs(folder, exist_ok=True)
        spec = {"description": c["rule"],
                "declaration": {"dj": c["dj"], "periodo": 2024, "mes": c["mes"]},
                "import": {"format": c["format"], "tableType": c["table"], "subject": c["subject"]}}
        if c["separator"] is not None:
            spec["import"]["separator"] = c["separator"]
        write(folder, "case.json", json.dumps(spec, ensure_ascii=False, indent=2) + "\n")
        write(folder, "layout.csv",
              "idcampo,Desde,Hasta,importa\n" + "".join(f"{i},{a},{b},{m}\n" for (i, a, b, m) in c["positions"]))
        if c["fields"]:
            write(folder, "fields.csv", "idcampo,LongitudP,tipo_campo\n"
                  + "".join(f"{i},{l},{t}\n" for (i, l, t) in c["fields"]))
        for table, rows in c["before"].items():
            header = "PERIODO,MES,SECUENCIA,DJ,IRREGULAR," + (SUBJECT_COLUMNS if table == "SOCIEDADES_EXTRANJERAS"
                                                                 else OPERATION_COLUMNS)
            write(folder, f"before_{table}.csv", header + "\n" + "".join(r + "\n" for r in rows))
        write(folder, "input.txt", c["text"], encoding="cp1252")


if __name__ == "__main__":
    main()
