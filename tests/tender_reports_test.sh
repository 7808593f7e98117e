#!/bin/sh
# The bid's reports of a demo work, headless, read back: the proposal's
# catalogue (PDF and workbook) at sale price, every amount the quantity times
# the unit price and every total re-added; the analyses in tender form, each
# line adding up to the direct cost and the build-up's lines to the sale
# price; the factor's summary; the analyses a work in mode "costo directo"
# does not have, refused.
set -eu
VELMORA="$1"
PY=/usr/bin/python3
DIR=$(mktemp -d)
. "$(dirname "$0")/storage.sh"
trap 'storage_cleanup; rm -rf "$DIR"' EXIT
new_demo data
DATA=$(data_of data)
report() {
    name="$1"; shift
    "$VELMORA" report "$name" --data "$DATA" --obra BODEGA02 "$@" > /dev/null
}
"$VELMORA" presupuesto --data "$DATA" --obra BODEGA02 --json > "$DIR/budget.json"
report factor --xlsx "$DIR/factor.xlsx"
report propuesta --xlsx "$DIR/propuesta.xlsx"
report propuesta --pdf "$DIR/propuesta.pdf"
pdftotext -layout "$DIR/propuesta.pdf" "$DIR/propuesta.txt"
report conceptos-propuesta --txt "$DIR/conceptos.txt"
$PY - "$DIR" <<'PY'
import json, re, sys, openpyxl
from decimal import Decimal, ROUND_HALF_UP
d = sys.argv[1]
cent = Decimal("0.01")
cents = lambda s: int((Decimal(str(s).replace(",", "")) * 100).quantize(1, ROUND_HALF_UP))
times = lambda a, b: cents((Decimal(str(a)) * Decimal(str(b))).quantize(cent, ROUND_HALF_UP))
budget = json.load(open(d + "/budget.json"))
concepts = [r for r in budget["rows"] if r["kind"] == "C"]
factor = [r[1] for r in openpyxl.load_workbook(d + "/factor.xlsx").active.iter_rows(values_only=True)
          if r[0] == "FACTOR DE SOBRECOSTO"][0]
assert factor > 1, factor

# The workbook: sale price = direct × factor, amount = quantity × sale
# price, each section's subtotal and the total the sums of the amounts.
ws = openpyxl.load_workbook(d + "/propuesta.xlsx", data_only=True).active
rows = [r for r in ws.iter_rows(values_only=True)]
titles = [i for i, r in enumerate(rows) if r[0] == "CLAVE"]
body = rows[titles[0] + 1:]
priced, section, total, sections = [], 0, 0, []
for r in body:
    key, text, unit, quantity, price, words, amount = (list(r) + [None] * 7)[:7]
    if isinstance(price, (int, float)):
        priced.append((quantity, price, amount))
        assert cents(amount) == times(quantity, price), r
        assert re.fullmatch(r"\([A-ZÁÉÍÓÚ ]+ PESOS? %02d/100 M\.N\.\)" % (cents(price) % 100), words), words
        section += cents(amount)
        total += cents(amount)
    elif text and text.startswith("SUBTOTAL"):
        assert cents(amount) == section, (r, section)
        sections.append(section)
    elif text == "TOTAL":
        assert cents(amount) == total, (r, total)
    elif text and re.match(r"[\d.]+% ", text):  # the VAT, once on the total
        vat = cents(amount)
        percent = Decimal(text.split("%")[0]) / 100
        assert vat == times(Decimal(total) / 100, percent) and vat > 0, (vat, total, text)
    elif text == "TOTAL CON I.V.A.":
        assert cents(amount) == total + vat
    elif text and text[0].isalpha() and key is None and amount is None:
        section = 0  # a title
assert len(priced) == len(concepts) and sections, (priced, concepts)
for (quantity, price, amount), c in zip(priced, concepts):
    assert quantity == c["quantity"] and cents(price) == times(c["unit_price"], factor), (price, c, factor)

# The PDF prints the same total and its words.
pdf = open(d + "/propuesta.txt").read()
assert "CATALOGO DE CONCEPTOS DE LA PROPUESTA: BODEGA DE MATERIALES" in pdf
assert "{:,.2f}".format(total / 100) in pdf, total
assert "%02d/100 M.N.)" % (total % 100) in pdf

# Each analysis in tender form: the lines add up to the direct cost, which
# is the budget's unit price; the build-up's lines to "PRECIO UNITARIO",
# which is the proposal's sale price, written in words below it.
text = open(d + "/conceptos.txt").read()
number = r"-?[\d,]+\.\d\d(?!\d)"
blocks = text.split("CUENTA: ")[1:]
assert len(blocks) == len(concepts), len(blocks)
for block, c, (_, price, _) in zip(blocks, concepts, priced):
    head, rest = block.split("COSTO DIRECTO:", 1)
    direct = cents(re.findall(number, rest.splitlines()[0])[-1])
    assert direct == cents(c["unit_price"]), (direct, c)
    build_up, after = rest.split("PRECIO UNITARIO:", 1)
    lines = [cents(re.findall(number, l)[-1]) for l in build_up.splitlines()[1:] if re.search(number, l)]
    sale = cents(re.findall(number, after.splitlines()[0])[-1])
    assert lines and direct + sum(lines) == sale == cents(price), (c["cta"], direct, lines, sale, price)
    assert re.search(r"\([A-ZÁÉÍÓÚ ]+ PESOS? %02d/100 M\.N\.\)" % (sale % 100), after), after[:300]
PY

# The factor's summary prints; a work in mode "costo directo" has no
# indirect, financing, profit or charges analysis.
report factor --pdf "$DIR/factor.pdf"
pdftotext -layout "$DIR/factor.pdf" - | grep -q "FACTOR DE SOBRECOSTO"
for name in indirectos financiamiento utilidad cargos-adicionales; do
    if report "$name" --pdf "$DIR/$name.pdf" 2> "$DIR/err"; then echo "$name: printed in mode costo directo"; exit 1; fi
    grep -q "^velmora: no se pudo formar el reporte: la obra integra su precio a costo directo" "$DIR/err" ||
        { cat "$DIR/err"; exit 1; }
    [ ! -e "$DIR/$name.pdf" ]
done
if report conceptos-propuesta --xlsx "$DIR/x.xlsx" 2> "$DIR/err"; then echo "analyses to a workbook"; exit 1; fi
grep -q "no se exporta a hoja de cálculo" "$DIR/err"
echo "tender reports ok"
