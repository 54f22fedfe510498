#!/usr/bin/env bash
# Load test of hollowfen-backend with wrk on loopback (bounded in time and connections):
#   GET /maps with 1,000 published maps, and GET /maps/{id} of a 1 MB map, against a bare
#   cpp-httplib server that answers the same bytes (backend_bare_server), run by turns.
# The servers run on two cores (taskset), wrk on two others. DB=postgres runs the backend on a
# throwaway PostgreSQL cluster instead of SQLite.
# Usage: tests/bench/backend/load-test.sh [build dir] [seconds per run] [rounds]
# Build first: cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release &&
#   cmake --build build/release --target hollowfen-backend backend_bare_server
set -euo pipefail

BUILD=${1:-build/release}
SECONDS_PER_RUN=${2:-10}
ROUNDS=${3:-3}
BIN=${BIN:-$BUILD/src/apps/hollowfen-backend/hollowfen-backend}
BARE=$BUILD/tests/bench/backend/backend_bare_server
MAPS=${MAPS:-1000}
DB=${DB:-sqlite}
CONNECTIONS=${CONNECTIONS:-16}
SERVER_CPUS=${SERVER_CPUS:-0,1}
WRK_CPUS=${WRK_CPUS:-2,3}

for tool in wrk curl taskset python3; do
  command -v "$tool" >/dev/null || { echo "load-test: $tool is needed (apt-get install $tool)" >&2; exit 2; }
done
for exe in "$BIN" "$BARE"; do
  [ -x "$exe" ] || { echo "load-test: no binary at $exe" >&2; exit 2; }
done

work=$(mktemp -d /tmp/hf-load-XXXXXX)
chmod 755 "$work"
pids=()
pg_stop=""
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  if [ -n "$pg_stop" ]; then eval "$pg_stop" >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

db_args=()
if [ "$DB" = postgres ]; then
  pgbin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
  as=""
  if [ "$(id -u)" = 0 ]; then as="runuser -u postgres --"; chown postgres "$work"; fi
  pgport=$(free_port)
  $as "$pgbin/initdb" -D "$work/pg" -A trust -U hf -E UTF8 --no-sync >"$work/initdb.log" 2>&1
  $as "$pgbin/pg_ctl" -D "$work/pg" -l "$work/pg.log" -w -o "-p $pgport -k $work -c listen_addresses=127.0.0.1" start >/dev/null
  pg_stop="$as $pgbin/pg_ctl -D $work/pg -m fast stop"
  $as "$pgbin/createdb" -h 127.0.0.1 -p "$pgport" -U hf backend
  db_args=(--db "postgresql://hf@127.0.0.1:$pgport/backend")
fi

# The seeding publishes more maps than one account may in an hour.
limit_args=()
if "$BIN" --help | grep -- --uploads-per-hour >/dev/null; then
  limit_args=(--uploads-per-hour 1000000 --account-maps-mib 100000)
fi
port=$(free_port)
taskset -c "$SERVER_CPUS" "$BIN" --port "$port" --data-dir "$work/data" --pwhash-ops 1 --pwhash-mem-kib 64 \
  "${limit_args[@]}" "${db_args[@]}" > "$work/server.log" 2>&1 &
pids+=($!)
url="http://127.0.0.1:$port"
for _ in $(seq 100); do curl -fs "$url/healthz" >/dev/null 2>&1 && break; sleep 0.1; done
curl -fs "$url/healthz" >/dev/null || { cat "$work/server.log"; exit 1; }

# One author publishes the maps (the seeding itself is not measured).
curl -fs -XPOST "$url/account/register" -d '{"username":"loadtest","password":"password1","email":"l@x"}' >/dev/null
token=$(curl -fs -XPOST "$url/account/login" -d '{"username":"loadtest","password":"password1"}' |
  python3 -c 'import json,sys; print(json.load(sys.stdin)["token"])')
python3 - "$url" "$token" "$MAPS" "$work" <<'PY'
import base64, json, sys, urllib.request
url, token, count, work = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
def publish(name, payload):
    body = json.dumps({"token": token, "mapInfo": {"mapName": name, "description": "load test map " + name,
                       "maxGenerators": 3, "version": "1.0", "dateUpdated": "23.12.2026", "mapID": ""},
                       "data": base64.b64encode(payload.encode()).decode()}).encode()
    req = urllib.request.Request(url + "/maps", data=body, headers={"Content-Type": "application/json"})
    return json.load(urllib.request.urlopen(req))["id"]
small = json.dumps({"worldData": [{"width": 10, "height": 10, "index": 0, "props": []}],
                    "playerSpawnPoints": [], "enemySpawnPoints": []}, indent=2)
for i in range(count - 1):
    publish("Map %04d" % i, small)
# About 1 MB of map once packed: a floor with many props.
prop = {"objectName": "Crate", "resID": None, "castShadows": True, "canInteract": True, "id": 0,
        "isStatic": False, "position": {"x": 1.5, "y": 2.5, "z": 0.0}, "scale": {"x": 0.0, "y": 0.0, "z": 0.0},
        "angle": 0.0, "objectData": None}
props = []
while len(json.dumps(props, indent=2)) < 545_000:
    p = dict(prop); p["id"] = len(props) + 1; props.append(p)
big = json.dumps({"worldData": [{"width": 80, "height": 80, "index": 0, "props": props}],
                  "playerSpawnPoints": [], "enemySpawnPoints": []}, indent=2)
big_id = publish("Big map", big)
open(work + "/big_id", "w").write(big_id)
PY
big_id=$(cat "$work/big_id")
curl -fs "$url/maps" > "$work/list.json"
curl -fs "$url/maps/$big_id" > "$work/map.json"

bare_port=$(free_port)
taskset -c "$SERVER_CPUS" "$BARE" "$bare_port" "$work/list.json" "$work/map.json" > "$work/bare.log" 2>&1 &
pids+=($!)
bare="http://127.0.0.1:$bare_port"
for _ in $(seq 100); do curl -fs "$bare/healthz" >/dev/null 2>&1 && break; sleep 0.1; done
cmp -s <(curl -fs "$bare/maps/$big_id") "$work/map.json" || { echo "load-test: the bare server differs" >&2; exit 1; }

echo "seeded $MAPS maps on $DB; GET /maps is $(wc -c < "$work/list.json") bytes," \
  "GET /maps/$big_id is $(wc -c < "$work/map.json") bytes"
echo "servers on CPUs $SERVER_CPUS, wrk on CPUs $WRK_CPUS, $CONNECTIONS connections," \
  "$SECONDS_PER_RUN s per run, $ROUNDS rounds"

# Prints "requests/s p50-ms p99-ms" of one wrk run.
measure() {
  taskset -c "$WRK_CPUS" wrk -t2 -c"$CONNECTIONS" -d"${SECONDS_PER_RUN}s" --timeout 10s --latency "$1" |
    python3 -c '
import re, sys
text = sys.stdin.read()
def ms(label):
    m = re.search(r"^\s*" + label + r"\s+([\d.]+)(us|ms|s)\s*$", text, re.M)
    if not m: return float("nan")
    return float(m.group(1)) * {"us": 0.001, "ms": 1.0, "s": 1000.0}[m.group(2)]
rps = re.search(r"Requests/sec:\s+([\d.]+)", text)
bad = re.search(r"Non-2xx or 3xx responses: (\d+)", text)
if bad: print("non-2xx responses:", bad.group(1), file=sys.stderr)
print(rps.group(1) if rps else "nan", ms("50%"), ms("99%"))'
}

for path in /maps "/maps/$big_id"; do
  echo "== GET $path"
  results=()
  for round in $(seq "$ROUNDS"); do
    read -r b_rps b_p50 b_p99 < <(measure "$url$path")
    read -r r_rps r_p50 r_p99 < <(measure "$bare$path")
    printf '  round %d: backend %9.1f req/s p50 %6.2f ms p99 %6.2f ms | bare %9.1f req/s p50 %6.2f ms p99 %6.2f ms | ratio %.2f\n' \
      "$round" "$b_rps" "$b_p50" "$b_p99" "$r_rps" "$r_p50" "$r_p99" "$(python3 -c "print($b_rps/$r_rps)")"
    results+=("$b_rps/$r_rps")
  done
  python3 -c "import statistics,sys; r=[eval(x) for x in sys.argv[1:]]; print('  median ratio %.2f' % statistics.median(r))" "${results[@]}"
done
