#!/usr/bin/env bash
# Load test of hollowfen-backend with wrk on loopback (bounded in time and connections):
#   GET /maps with 1,000 published maps, and GET /maps/{id} of a 1 MB map, on SQLite.
# The server runs on two cores (taskset), wrk on two others.
# Usage: tests/bench/backend/load-test.sh [path/to/hollowfen-backend] [seconds per run]
# Build the server first: cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release &&
#   cmake --build build/rel --target hollowfen-backend
set -euo pipefail

BIN=${1:-build/backend-rel/src/apps/hollowfen-backend/hollowfen-backend}
SECONDS_PER_RUN=${2:-10}
MAPS=${MAPS:-1000}
SERVER_CPUS=${SERVER_CPUS:-0,1}
WRK_CPUS=${WRK_CPUS:-2,3}

for tool in wrk curl taskset python3; do
  command -v "$tool" >/dev/null || { echo "load-test: $tool is needed (apt-get install $tool)" >&2; exit 2; }
done
[ -x "$BIN" ] || { echo "load-test: no server binary at $BIN" >&2; exit 2; }

work=$(mktemp -d /tmp/hf-load-XXXXXX)
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# A free loopback port.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')
taskset -c "$SERVER_CPUS" "$BIN" --port "$port" --data-dir "$work/data" --pwhash-ops 1 --pwhash-mem-kib 64 \
  > "$work/server.log" 2>&1 &
server_pid=$!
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
list_bytes=$(curl -fs "$url/maps" | wc -c)
map_bytes=$(curl -fs "$url/maps/$big_id" | wc -c)
echo "seeded $MAPS maps; GET /maps is $list_bytes bytes, GET /maps/$big_id is $map_bytes bytes"
echo "server on CPUs $SERVER_CPUS, wrk on CPUs $WRK_CPUS, $SECONDS_PER_RUN s per run"

run() {
  local path=$1 connections=$2
  echo "== GET $path ($connections connections)"
  taskset -c "$WRK_CPUS" wrk -t2 -c"$connections" -d"${SECONDS_PER_RUN}s" --timeout 10s --latency "$url$path" |
    grep -E 'Requests/sec|Transfer/sec|  50%|  99%|Non-2xx|Socket errors|requests in'
}
run /maps 16
run "/maps/$big_id" 16
