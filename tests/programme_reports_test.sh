#!/bin/sh
# The programme reports of the demo's CASA01 read back from their workbooks
# and PDFs, every figure re-added: periods to totals, totals to the bid's
# sale price, the budget's direct cost and the explosion's quantities; then
# the same work on weeks, whose periods continue on following pages.
set -eu
VELMORA="$1"
CHECK="$(dirname "$0")/oracle/check_programme_report.py"
PY=/usr/bin/python3  # the system's Python, where python3-openpyxl lives
DIR=$(mktemp -d)
. "$(dirname "$0")/storage.sh"
trap 'storage_cleanup; rm -rf "$DIR"' EXIT
new_demo data
DATA=$(data_of data)
# CASA01 priced as a public work with BODEGA02's build-up, whose indirect
# costs carry the site staff, on CASA01's own term.
"$VELMORA" integracion --data "$DATA" --obra BODEGA02 > "$DIR/build-up.json"
$PY - "$DIR/build-up.json" <<'PY'
import json, sys
b = json.load(open(sys.argv[1]))
b["inicio"], b["dias"] = "01/03/2027", 153
json.dump(b, open(sys.argv[1], "w"))
PY
"$VELMORA" integracion --data "$DATA" --obra CASA01 --desde "$DIR/build-up.json" > /dev/null

# Each report against the programme `velmora programa --json` gives.
check_reports() {
    "$VELMORA" programa --data "$DATA" --obra CASA01 --json > "$DIR/plan.json"
    $PY -c 'import json, sys; assert json.load(open(sys.argv[1]))["programas"]["personal"]["renglones"]' \
        "$DIR/plan.json"
    for pair in ejecucion:programa-ejecucion erogaciones:programa-erogaciones mano_de_obra:programa-mano-obra \
                maquinaria:programa-maquinaria materiales:programa-materiales personal:programa-personal; do
        key=${pair%%:*} report=${pair#*:}
        "$VELMORA" report "$report" --data "$DATA" --obra CASA01 --xlsx "$DIR/$report.xlsx" > /dev/null
        "$VELMORA" report "$report" --data "$DATA" --obra CASA01 --pdf "$DIR/$report.pdf" > /dev/null
        "$VELMORA" report "$report" --data "$DATA" --obra CASA01 --txt "$DIR/$report.txt" > /dev/null
        grep -q "CANTIDAD" "$DIR/$report.txt"
        $PY "$CHECK" "$DIR/plan.json" "$key" "$DIR/$report.xlsx" "$DIR/$report.pdf" || {
            echo "$report: its figures do not add up"; exit 1; }
    done
}
check_reports

# The whole-work totals: at sale price the bid's, at direct cost the
# budget's, and every input's and machine's quantity the explosion's.
"$VELMORA" propuesta --data "$DATA" --obra CASA01 --json > "$DIR/bid.json"
"$VELMORA" presupuesto --data "$DATA" --obra CASA01 --json > "$DIR/budget.json"
"$VELMORA" report explosion --data "$DATA" --obra CASA01 --xlsx "$DIR/explosion.xlsx" > /dev/null
$PY - "$DIR" <<'PY'
import json, sys, openpyxl
d = sys.argv[1]
cents = lambda v: round(v * 100)
book = lambda name: openpyxl.load_workbook(f"{d}/{name}.xlsx", data_only=True).active
def lines(name):
    rows = list(book(name).iter_rows(values_only=True))
    start = next(i for i, r in enumerate(rows) if r[0] == "CTA") + 1
    end = next(i for i, r in enumerate(rows) if i >= start and r[1] == "IMPORTE DEL PERIODO")
    return rows[start:end], rows[end]
assert cents(lines("programa-ejecucion")[1][4]) == cents(json.load(open(f"{d}/bid.json"))["total"])
assert cents(lines("programa-erogaciones")[1][4]) == cents(json.load(open(f"{d}/budget.json"))["direct_cost"])
exploded = {}
for r in book("explosion").iter_rows(values_only=True):
    if isinstance(r[0], (int, float)) and r[0] and isinstance(r[5], (int, float)):
        exploded[(int(r[0]), r[4] == "HR.")] = cents(r[5])
checked = 0
for name, machine in (("programa-mano-obra", False), ("programa-materiales", False), ("programa-maquinaria", True)):
    for r in lines(name)[0]:
        if r[0]:
            # A percentage line's figure is money: its amount is the explosion's quantity.
            figure = r[4] if r[2] == "%" else r[3]
            assert cents(figure) == exploded[(int(r[0]), machine)], (name, r[0], figure)
            checked += 1
assert checked > 0
PY

# Weeks: more periods than a page holds across.
$PY - "$DIR/plan.json" "$DIR/weeks.json" <<'PY'
import json, sys
plan = json.load(open(sys.argv[1]))
json.dump({"inicio": plan["inicio"], "dias": plan["dias"], "periodo": "semana", "renglones": plan["renglones"]},
          open(sys.argv[2], "w"))
PY
"$VELMORA" programa --data "$DATA" --obra CASA01 --desde "$DIR/weeks.json" > /dev/null
check_reports
pages=$(pdfinfo "$DIR/programa-ejecucion.pdf" | awk '/^Pages:/ {print $2}')
[ "$pages" -ge 8 ] || { echo "22 weeks on $pages pages"; exit 1; }
pdftotext -layout "$DIR/programa-ejecucion.pdf" - | grep -q "SEMANA 22"
echo "programme reports ok"
