#!/bin/sh
# A server of the test's own that goes away under the command line: a run it
# cuts says so on one Spanish line (no libpq words, no notice per table); an
# address that reaches no server, or that the program refuses, names why on
# one line and leaves no station folder behind.
set -eu
VELMORA="$1"
SOURCE=$(cd "$(dirname "$0")/.." && pwd)
DIR=$(mktemp -d)
export VELMORA_STATION="$DIR/estacion"
STATE="$DIR/pg"
trap 'kill "$HOLDER" 2> /dev/null || true; sh "$SOURCE/scripts/pg-server" stop "$STATE"; rm -rf "$DIR"' EXIT
HOLDER=""
VELMORA_PG_OPTIONS="-c fsync=off" sh "$SOURCE/scripts/pg-server" start "$STATE" > /dev/null
URL=$(cat "$STATE/url")
"$VELMORA" demo "$URL" > /dev/null

# One line of Spanish, naming the cause, and nothing of libpq's or a table's.
one_spanish_line() {
    [ "$(wc -l < "$1")" = "1" ] || { echo "not one line:" >&2; cat "$1" >&2; exit 1; }
    if grep -qE "WARNING|FATAL|terminating|connection|server|could not|Error Carga Archivo" "$1"; then
        echo "not Spanish or not one message:" >&2; cat "$1" >&2; exit 1
    fi
    grep -q -- "$2" "$1" || { echo "no \"$2\":" >&2; cat "$1" >&2; exit 1; }
}

# calcula waits for the budget's lock, which another session holds; the
# server stops (as a crash would) while it waits.
psql -q "$URL" -c "BEGIN" -c 'LOCK TABLE "obra_CASA01"."COBR" IN EXCLUSIVE MODE' -c "SELECT pg_sleep(60)" \
    > /dev/null 2>&1 &
HOLDER=$!
# Waits until SQL's count is not 0, at most 8 s.
await() {
    waited=0
    until [ "$(psql -Atq "$URL" -c "$1")" != "0" ]; do
        waited=$((waited + 1))
        [ "$waited" -lt 80 ] || { echo "$2" >&2; exit 1; }
        sleep 0.1
    done
}
await "SELECT count(*) FROM pg_locks WHERE mode = 'ExclusiveLock' AND granted AND relation IS NOT NULL" \
      "the other session never held the lock"
set +e
"$VELMORA" calcula --data "$URL" --obra CASA01 > /dev/null 2> "$DIR/cut.err" &
RUN=$!
set -e
await "SELECT count(*) FROM pg_locks WHERE NOT granted" "calcula never waited for the lock"
sh "$SOURCE/scripts/pg-server" pause "$STATE"
set +e; wait "$RUN"; rc=$?; set -e
[ "$rc" = "1" ] || { echo "calcula cut by the server: status $rc" >&2; cat "$DIR/cut.err" >&2; exit 1; }
one_spanish_line "$DIR/cut.err" "se perdió la conexión con el servidor"

# While it is down, and with addresses the program refuses: one line naming
# why, and no station folder left for them.
PORT=$(cat "$STATE/port")
ls "$VELMORA_STATION" > "$DIR/stations.before"
for case in "$URL|127.0.0.1:$PORT no acepta conexiones" \
            "postgresql://velmora@127.0.0.1:1/otra|127.0.0.1:1 no acepta conexiones" \
            "$URL?schema=Mal|la opción schema=Mal no es válida" \
            "$URL?opcion=1|la opción opcion no existe" \
            "$URL?sslmode=quizas|el valor quizas de la opción sslmode no es válido"; do
    set +e; "$VELMORA" presupuesto --data "${case%%|*}" --obra CASA01 > /dev/null 2> "$DIR/err"; rc=$?; set -e
    [ "$rc" = "1" ] || { echo "${case%%|*}: status $rc" >&2; cat "$DIR/err" >&2; exit 1; }
    one_spanish_line "$DIR/err" "${case#*|}"
done
ls "$VELMORA_STATION" | cmp - "$DIR/stations.before" || { echo "a failed connection left a station folder" >&2; exit 1; }

# Back again, the same station works on.
sh "$SOURCE/scripts/pg-server" resume "$STATE"
"$VELMORA" calcula --data "$URL" --obra CASA01 > /dev/null
echo "server outage cli: ok"
