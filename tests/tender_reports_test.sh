#!/bin/sh
# The bid's reports of the demo's works, headless, read back: the proposal's
# catalogue (PDF and workbook) at sale price, every amount the quantity times
# the unit price, every total re-added and every price the one `propuesta
# --json` gives; the analyses in tender form, each line adding up to the
# direct cost and the build-up's lines to the sale price; the build-up's
# sheets of BODEGA02 (public works) re-added; those a work in mode "costo
# directo" (CASA01) does not have, refused.
set -eu
VELMORA="$1"
PY=/usr/bin/python3
DIR=$(mktemp -d)
. "$(dirname "$0")/storage.sh"
trap 'storage_cleanup; rm -rf "$DIR"' EXIT
new_demo data
DATA=$(data_of data)
report() {
    name="$1"; work="$2"; shift 2
    "$VELMORA" report "$name" --data "$DATA" --obra "$work" "$@" > /dev/null
}
for WORK in BODEGA02 CASA01; do
D="$DIR/$WORK"
mkdir "$D"
"$VELMORA" presupuesto --data "$DATA" --obra "$WORK" --json > "$D/budget.json"
"$VELMORA" propuesta --data "$DATA" --obra "$WORK" --json > "$D/propuesta.json"
report factor "$WORK" --xlsx "$D/factor.xlsx"
report propuesta "$WORK" --xlsx "$D/propuesta.xlsx"
report propuesta "$WORK" --pdf "$D/propuesta.pdf"
pdftotext -layout "$D/propuesta.pdf" "$D/propuesta.txt"
report conceptos-propuesta "$WORK" --txt "$D/conceptos.txt"
$PY - "$D" <<'PY'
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
# The same prices, amounts and totals as the proposal's JSON.
bid = json.load(open(d + "/propuesta.json"))
sold = [r for r in bid["renglones"] if r["tipo"] == "C"]
assert [(cents(r["precio_unitario"]), cents(r["importe"])) for r in sold] == \
       [(cents(p), cents(a)) for _, p, a in priced], (sold[:2], priced[:2])
assert cents(bid["total"]) == total and cents(bid["total_con_iva"]) == total + vat, bid

# The PDF prints the same total and its words.
pdf = open(d + "/propuesta.txt").read()
assert "CATALOGO DE CONCEPTOS DE LA PROPUESTA: " + bid["nombre"] in pdf, bid["nombre"]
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
done

# BODEGA02's build-up sheets: every heading's sum and the total of the
# indirect costs re-added, and their percentage the one the proposal uses;
# the financing's monthly balance carried and its columns re-added; the
# factor's summary adding up to the direct cost times the factor.
for name in indirectos financiamiento utilidad cargos-adicionales factor; do
    report "$name" BODEGA02 --pdf "$DIR/$name.pdf"
    pdftotext -layout "$DIR/$name.pdf" "$DIR/$name.txt"
    report "$name" BODEGA02 --xlsx "$DIR/$name.xlsx"
done
$PY - "$DIR" <<'PY'
import json, re, sys
from decimal import Decimal
d = sys.argv[1]
number = r"-?[\d,]+\.\d\d(?!\d)"
cents = lambda s: int(Decimal(s.replace(",", "")) * 100)
figures = lambda line: [cents(f) for f in re.findall(number, line)]
percent = lambda text, caption: Decimal(re.search(re.escape(caption) + r".*?(-?[\d.]+) %", text).group(1))
bid = json.load(open(d + "/BODEGA02/propuesta.json"))

text = open(d + "/indirectos.txt").read()
central = site = total_central = total_site = 0
for line in text.splitlines():
    f = figures(line)
    if len(f) != 2:
        continue
    if "TOTAL DE INDIRECTOS" in line:
        assert f == [total_central, total_site], (line, total_central, total_site)
        indirect = f[0] + f[1]
    elif line.strip().startswith("SUMA"):
        assert f == [central, site], (line, central, site)
        total_central, total_site, central, site = total_central + f[0], total_site + f[1], 0, 0
    else:
        central, site = central + f[0], site + f[1]
direct = figures([l for l in text.splitlines() if "COSTO DIRECTO DE LA OBRA" in l][0])[0]
assert direct == cents(str(bid["costo_directo"])), (direct, bid["costo_directo"])
shown = percent(text, "% INDIRECTOS ((OFICINA CENTRAL + OBRA)")
assert abs(shown - Decimal(indirect) * 100 / direct) <= Decimal("0.00005"), shown
assert abs(shown - Decimal(str(bid["porcentajes"]["indirectos"]))) <= Decimal("0.00005"), (shown, bid["porcentajes"])

text = open(d + "/financiamiento.txt").read()
balance, sums, months = 0, [0] * 8, 0
for line in text.splitlines():
    f = figures(line)
    if len(f) == 8:
        months += 1
        balance += f[4] + f[5] - f[0]
        assert f[6] == balance, (line, balance)
        sums = [a + b for a, b in zip(sums, f)]
    elif len(f) == 7:
        assert f == sums[:6] + sums[7:], (line, sums)
assert months > 1 and sums[7] > 0, (months, sums)
shown = percent(text, "% FINANCIAMIENTO")
assert abs(shown - Decimal(sums[7]) * 100 / sums[0]) <= Decimal("0.00005"), shown
assert abs(shown - Decimal(str(bid["porcentajes"]["financiamiento"]))) <= Decimal("0.00005"), shown

text = open(d + "/factor.txt").read()
lines = [l for l in text.splitlines() if len(figures(l)) == 1]
sale = [figures(l)[0] for l in lines if "PRECIO DE VENTA" in l][0]
assert sum(figures(l)[0] for l in lines if "PRECIO DE VENTA" not in l) == sale, lines
assert "%.4f" % bid["factor"] in text, bid["factor"]
assert "0.5000 %" in open(d + "/cargos-adicionales.txt").read()
assert "CARGO POR UTILIDAD" in open(d + "/utilidad.txt").read()
PY

# A work in mode "costo directo" has no indirect, financing, profit or
# charges analysis: asked for, they are refused and nothing is written.
for name in indirectos financiamiento utilidad cargos-adicionales; do
    if report "$name" CASA01 --pdf "$DIR/casa-$name.pdf" 2> "$DIR/err"; then
        echo "$name: printed in mode costo directo"; exit 1
    fi
    grep -q "^velmora: no se pudo formar el reporte: la obra integra su precio a costo directo" "$DIR/err" ||
        { cat "$DIR/err"; exit 1; }
    [ ! -e "$DIR/casa-$name.pdf" ]
done
# The analyses in tender form as a workbook: per concept, its lines add up
# to "COSTO DIRECTO" and that with the build-up's lines to "PRECIO
# UNITARIO", both SUBTOTAL formulas whose values are the proposal's.
report conceptos-propuesta BODEGA02 --xlsx "$DIR/conceptos.xlsx"
$PY - "$DIR/conceptos.xlsx" "$DIR/BODEGA02/propuesta.json" <<'PY'
import json, sys, openpyxl
values = list(openpyxl.load_workbook(sys.argv[1], data_only=True).active.iter_rows(values_only=True))
formulas = list(openpyxl.load_workbook(sys.argv[1]).active.iter_rows(values_only=True))
sold = [r for r in json.load(open(sys.argv[2]))["renglones"] if r["tipo"] == "C"]
cents = lambda v: round(v * 100)
sales, lines, direct = [], [], None
for value, formula in zip(values, formulas):
    text, amount = value[1], value[5]
    if text == "COSTO DIRECTO":
        direct = cents(amount)
        assert sum(lines) == direct and formula[5].startswith("=SUBTOTAL("), (lines, direct, formula)
        lines = []
    elif text == "PRECIO UNITARIO":
        assert direct + sum(lines) == cents(amount) and formula[5].startswith("=SUBTOTAL("), (direct, lines, amount)
        sales.append(cents(amount))
        lines, direct = [], None
    elif isinstance(amount, (int, float)):
        lines.append(cents(amount))
    elif isinstance(value[0], (int, float)):
        lines = []  # a concept's head
assert sales == [cents(r["precio_unitario"]) for r in sold], (sales, sold)
PY
echo "tender reports ok"
