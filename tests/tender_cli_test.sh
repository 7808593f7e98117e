#!/bin/sh
# The bid's commands: `integracion` shows the demo's public-works build-up,
# saves it, loads it into another work and shows it back the same; a bad
# value is refused naming its key and nothing is written; `propuesta --json`
# prices every row as the printed direct cost times the printed factor, and
# its totals are sums of printed amounts. respalda/restaura, migra and check
# carry the build-up (OBRA7).
set -eu
VELMORA="$1"
PY=/usr/bin/python3
DIR=$(mktemp -d)
. "$(dirname "$0")/storage.sh"
trap 'storage_cleanup; rm -rf "$DIR"' EXIT
new_demo data
DATA=$(data_of data)

"$VELMORA" integracion --data "$DATA" --obra BODEGA02 > "$DIR/bodega.json"
"$VELMORA" integracion --data "$DATA" --obra CASA01 > "$DIR/casa-antes.json"
"$VELMORA" integracion --data "$DATA" --obra BODEGA02 --hacia "$DIR/guardada.json" | grep -q "guardada en"
cmp "$DIR/bodega.json" "$DIR/guardada.json"
$PY - "$DIR" <<'PY'
import json, sys
d = sys.argv[1]
b = json.load(open(f"{d}/bodega.json"))
c = json.load(open(f"{d}/casa-antes.json"))
assert b["modo"] == "obra_publica" and c["modo"] == "costo_directo", (b["modo"], c["modo"])
assert b["financiamiento"]["dias_pago"] == 41 and b["financiamiento"]["anticipo"] == 30, b["financiamiento"]
assert {i["grupo"] for i in b["indirectos"]} >= {"honorarios", "seguros_fianzas"}, b["indirectos"]
assert any(i["sueldo_mensual"] > 0 and i["meses"] > 0 for i in b["indirectos"]), "no staff item"
assert [c["porcentaje"] for c in b["cargos_adicionales"]] == [0.5, 0.2], b["cargos_adicionales"]
assert b["inicio"] and b["dias"] > 0, (b["inicio"], b["dias"])
PY

# The round trip: BODEGA02's build-up into CASA01 comes back the same.
# CASA01 has a programme from 01/03/2027: BODEGA02's own term does not hold it.
if "$VELMORA" integracion --data "$DATA" --obra CASA01 --desde "$DIR/guardada.json" 2> "$DIR/err"; then exit 1; fi
grep -q "el programa de la obra no cabe en ella: renglón .*después del fin de la obra" "$DIR/err"
$PY - "$DIR" <<'PY'
import json, sys
d = sys.argv[1]
b = json.load(open(f"{d}/guardada.json"))
b["inicio"], b["dias"] = "01/03/2027", 153
json.dump(b, open(f"{d}/guardada.json", "w"), indent=2, ensure_ascii=False)
open(f"{d}/guardada.json", "a").write("\n")
PY
"$VELMORA" integracion --data "$DATA" --obra CASA01 --desde "$DIR/guardada.json" | grep -q "^obra CASA01: integración guardada (obra_publica), factor"
"$VELMORA" integracion --data "$DATA" --obra CASA01 > "$DIR/casa.json"
cmp "$DIR/guardada.json" "$DIR/casa.json"

# Bad values: refused with the key named, exit 1, the stored one unchanged.
spoil() {  # NAME PYTHON-STATEMENT-ON-b KEY
    $PY - "$DIR/guardada.json" "$DIR/$1.json" "$2" <<'PY'
import json, sys
b = json.load(open(sys.argv[1]))
exec(sys.argv[3])
json.dump(b, open(sys.argv[2], "w"))
PY
    if "$VELMORA" integracion --data "$DATA" --obra CASA01 --desde "$DIR/$1.json" > /dev/null 2> "$DIR/err"; then
        echo "$1 was loaded"; exit 1
    fi
    grep -q "^velmora: $3: " "$DIR/err" || { echo "$1:"; cat "$DIR/err"; exit 1; }
    "$VELMORA" integracion --data "$DATA" --obra CASA01 | cmp -s "$DIR/casa.json" - || { echo "$1 wrote"; exit 1; }
}
spoil negativo 'b["indirectos"][1]["obra"] = -5' 'indirectos\[2\]\.obra'
spoil anticipo 'b["financiamiento"]["anticipo"] = 101' 'financiamiento\.anticipo'
spoil cargos 'b["cargos_adicionales"].append({"nombre": "OTRO", "porcentaje": 99.3})' 'cargos_adicionales'
spoil texto 'b["utilidad"]["neta"] = "10"' 'utilidad\.neta'
spoil clave 'b["financiamiento"]["tasa"] = 10' 'financiamiento\.tasa'
spoil grupo 'b["indirectos"][0]["grupo"] = "otros"' 'indirectos\[1\]\.grupo'
spoil fecha 'b["inicio"] = "31/02/2027"' 'inicio'
spoil dias 'b["dias"] = 0' 'dias'
printf '{"modo": ' > "$DIR/cortado.json"
if "$VELMORA" integracion --data "$DATA" --obra CASA01 --desde "$DIR/cortado.json" 2> "$DIR/err"; then exit 1; fi
grep -q "no es un JSON válido" "$DIR/err"

# The proposal adds up as printed.
"$VELMORA" propuesta --data "$DATA" --obra BODEGA02 --json > "$DIR/propuesta.json"
"$VELMORA" propuesta --data "$DATA" --obra BODEGA02 > "$DIR/propuesta.txt"
$PY - "$DIR" <<'PY'
import json, re, sys
from decimal import Decimal, ROUND_HALF_UP
d = sys.argv[1]
p = json.load(open(f"{d}/propuesta.json"))
D = lambda x: Decimal(repr(x))
cent = lambda x: x.quantize(Decimal("0.01"), rounding=ROUND_HALF_UP)
assert p["modo"] == "obra_publica"
f = D(p["factor"])
pc = p["porcentajes"]
exact = (1 + D(pc["indirectos"]) / 100) * (1 + D(pc["financiamiento"]) / 100) * (1 + D(pc["utilidad"]) / 100) \
    / (1 - D(pc["cargos_adicionales"]) / 100)
assert abs(exact - f) < Decimal("0.0002"), (exact, f)
assert D(pc["financiamiento"]) > 0, "the financing of BODEGA02 costs nothing"
total = Decimal(0)
for r in p["renglones"]:
    if r["tipo"] != "C":
        continue
    assert D(r["precio_unitario"]) == cent(D(r["costo_directo_unitario"]) * f), r
    assert D(r["importe"]) == cent(D(r["cantidad"]) * D(r["precio_unitario"])), r
    cents = int(D(r["precio_unitario"]) * 100) % 100
    assert r["precio_unitario_letra"].endswith(f" {cents:02d}/100 M.N.)"), r
    total += D(r["importe"])
assert D(p["total"]) == total, (p["total"], total)
assert D(p["total_con_iva"]) == D(p["total"]) + D(p["iva"])
assert p["total_letra"].startswith("(") and p["total_letra"].endswith(" M.N.)"), p["total_letra"]
text = open(f"{d}/propuesta.txt").read()
assert "{:,.2f}".format(total) in text and p["total_letra"] in text, "the table does not show the total"
PY

# The build-up goes with the work through a backup, a copy and a check.
mkdir "$DIR/respaldos"
"$VELMORA" respalda --data "$DATA" --destino "$DIR/respaldos" > "$DIR/respalda.txt"
grep -q "^CASA01.zip: OBRA7$" "$DIR/respalda.txt"
grep -q "^CASA01.zip: OBRA8$" "$DIR/respalda.txt"
sql_in data CASA01/OBRA7 'DELETE FROM "INTE"'
"$VELMORA" integracion --data "$DATA" --obra CASA01 | grep -q '"modo": "costo_directo"'
"$VELMORA" restaura --data "$DATA" --desde "$DIR/respaldos/CASA01.zip" --obra CASA01 > /dev/null
"$VELMORA" integracion --data "$DATA" --obra CASA01 | cmp "$DIR/casa.json" -
"$VELMORA" migra --desde "$DATA" --hacia "$DIR/copia" > /dev/null
"$VELMORA" integracion --data "$DIR/copia" --obra CASA01 | cmp "$DIR/casa.json" -
"$VELMORA" check "$DIR/copia" > "$DIR/check.txt"
grep -q "^CASA01/OBRA7 *INTE *ok" "$DIR/check.txt"
echo "ok"
