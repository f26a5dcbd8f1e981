#!/usr/bin/env bash
# The DSP load of a JACK server with murmelix live, and with murmelix.lv2 in
# jalv, against a pass-through client, all on one server of this script's own:
#
#   bench/live_load.sh BUILD_DIR [SECONDS_PER_ROUND] [ROUNDS]
#
# The server is jackd's dummy backend at 48 kHz with 64-frame periods,
# realtime when the machine allows it. Each round runs every configuration
# alone, one after the other (A B C D E F, then again), each as a real chain
# from system:capture_1/2 through the client to system:playback_1/2; after a
# second to settle, murmelix_jack_load_probe samples jack_cpu_load() for
# SECONDS_PER_ROUND (default 10) and counts the xruns the server reports.
# ROUNDS defaults to 5. The script only waits while the probe measures.
#
# Needs a build with the host, the LV2 bundle and the bench clients (libjack),
# and jackd, jack_lsp, jack_connect and jalv on the PATH. It never starts a
# server other than its own, and stops only what it started.
set -euo pipefail

if [[ $# -lt 1 || $# -gt 3 ]]; then
    echo "usage: bench/live_load.sh BUILD_DIR [SECONDS_PER_ROUND] [ROUNDS]" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
seconds=${2:-10}
rounds=${3:-5}
for file in murmelix murmelix_jack_passthrough murmelix_jack_load_probe \
    lv2-bundles/murmelix.lv2/manifest.ttl; do
    [[ -e $build/$file ]] || { echo "live_load.sh: $build/$file is missing" >&2; exit 1; }
done
for tool in jackd jack_lsp jack_connect jalv; do
    command -v "$tool" >/dev/null || { echo "live_load.sh: $tool is not installed" >&2; exit 1; }
done

server=murmelix-bench-$$
work=$(mktemp -d)
# Every client names the server; none may start one of its own.
export JACK_DEFAULT_SERVER=$server JACK_NO_START_SERVER=1
export LV2_PATH=$build/lv2-bundles:/usr/lib/lv2

jackd_pid=
client_pid=
cleanup() {
    [[ -n $client_pid ]] && kill "$client_pid" 2>/dev/null && wait "$client_pid" 2>/dev/null
    [[ -n $jackd_pid ]] && kill "$jackd_pid" 2>/dev/null && wait "$jackd_pid" 2>/dev/null
    exec 3>&- 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if chrt -f 1 true 2>/dev/null; then
    realtime=(-R)
else
    realtime=(--no-realtime)
fi

# Waits until PORT exists on the server, or fails after ten seconds.
wait_for_port() {
    local port=$1 tries=0
    until timeout 10 jack_lsp -s "$server" 2>/dev/null | grep -qxF "$port"; do
        ((++tries > 100)) && { echo "live_load.sh: no port $port" >&2; return 1; }
        sleep 0.1
    done
}

# Other servers on the machine share JACK's table of servers, which is
# sometimes full for a moment: a few tries.
start_server() {
    local attempt
    for attempt in 1 2 3 4 5; do
        jackd -n "$server" "${realtime[@]}" -d dummy -r 48000 -p 64 >"$work/jackd.log" 2>&1 &
        jackd_pid=$!
        if wait_for_port system:playback_2 2>/dev/null; then return 0; fi
        kill "$jackd_pid" 2>/dev/null || true
        wait "$jackd_pid" 2>/dev/null || true
        jackd_pid=
        echo "live_load.sh: jackd did not start (attempt $attempt of 5)" >&2
        sleep 1
    done
    echo "live_load.sh: cannot start jackd:" >&2
    cat "$work/jackd.log" >&2
    return 1
}

# Every JACK tool runs under a timeout: a client of a shared machine's JACK
# can hang in its opening when somebody removes JACK's files in /dev/shm.

# Connects the capture ports to IN_LEFT and IN_RIGHT, OUT_LEFT and OUT_RIGHT
# to the playback ports.
connect_chain() {
    timeout 10 jack_connect -s "$server" system:capture_1 "$1"
    timeout 10 jack_connect -s "$server" system:capture_2 "$2"
    timeout 10 jack_connect -s "$server" "$3" system:playback_1
    timeout 10 jack_connect -s "$server" "$4" system:playback_2
}

# Starts configuration $1 and returns once its chain is connected; sets
# client_pid (empty for the server alone).
start_config() {
    local log=$work/client.log
    client_pid=
    case $1 in
    A) ;;
    B)
        "$build/murmelix_jack_passthrough" --server "$server" --name bench_pass >"$log" 2>&1 &
        client_pid=$!
        wait_for_port bench_pass:out_right
        connect_chain bench_pass:in_left bench_pass:in_right bench_pass:out_left bench_pass:out_right
        ;;
    C | D)
        local settings=()
        [[ $1 == D ]] && settings=(-p density=6)
        # Ends by itself, well after the probe: its summary counts the xruns.
        "$build/murmelix" live --server "$server" --name bench_murmelix "${settings[@]}" \
            --connect-in system:capture_1 system:capture_2 \
            --connect-out system:playback_1 system:playback_2 \
            --duration "$(awk -v s="$seconds" 'BEGIN { print s + 4 }')" </dev/null >"$log" 2>&1 &
        client_pid=$!
        wait_for_port bench_murmelix:out_right
        ;;
    E | F)
        local settings=()
        [[ $1 == F ]] && settings=(-c density=6)
        # jalv reads commands from standard input and ends at its end: a pipe
        # this script holds open, with nothing written to it.
        "jalv" -x -n bench_jalv "${settings[@]}" urn:tarvolo:murmelix <"$work/jalv.in" \
            >"$log" 2>&1 &
        client_pid=$!
        wait_for_port bench_jalv:out_r
        connect_chain bench_jalv:in_l bench_jalv:in_r bench_jalv:out_l bench_jalv:out_r
        ;;
    esac
}

# Stops configuration $1; sets own_xruns to the xruns murmelix live reported,
# or "-".
stop_config() {
    local log=$work/client.log
    own_xruns=-
    [[ $1 == A ]] && return 0
    # murmelix live ends by itself; the others at SIGINT.
    [[ $1 == C || $1 == D ]] || kill -INT "$client_pid"
    wait "$client_pid" || { cat "$log" >&2; return 1; }
    client_pid=
    if [[ $1 == C || $1 == D ]]; then
        own_xruns=$(sed -n 's/^murmelix live: .*, \([0-9]*\) xruns\{0,1\}$/\1/p' "$log")
    fi
}

# Runs configuration $1 once and appends "CONFIG MEAN MAX PROBE_XRUNS OWN_XRUNS"
# to the results.
measure() {
    local config=$1 figures
    start_config "$config"
    sleep 1
    figures=$(timeout $((${seconds%.*} + 30)) "$build/murmelix_jack_load_probe" \
        --server "$server" --seconds "$seconds")
    if [[ $config != A ]] && ! timeout 10 jack_lsp -s "$server" | grep -q '^bench_'; then
        echo "live_load.sh: configuration $config ended before its measurement did" >&2
        return 1
    fi
    stop_config "$config"
    # "mean M max X samples N xruns K"
    local fields
    read -r -a fields <<<"$figures"
    echo "$config ${fields[1]} ${fields[3]} ${fields[7]} ${own_xruns:--}" >>"$work/results"
}

mkfifo "$work/jalv.in"
exec 3<>"$work/jalv.in"
start_server
if [[ ${realtime[0]} == -R ]] && ps -L -o cls= -p "$jackd_pid" | grep -q FF; then
    mode="realtime (SCHED_FIFO threads)"
elif [[ ${realtime[0]} == -R ]]; then
    mode="realtime requested, not granted"
else
    mode="not realtime (--no-realtime: this machine allows no realtime scheduling)"
fi

echo "jackd $(jackd --version 2>/dev/null | sed -n 's/^jackdmp version \([^ ]*\).*/\1/p'), dummy backend, 48000 Hz, 64 frames a period, $mode"
echo "machine: $(nproc) CPUs, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)"
echo "$rounds rounds of A-F, ${seconds} s of DSP load sampled every 50 ms per configuration and round"
echo
for ((round = 1; round <= rounds; ++round)); do
    for config in A B C D E F; do measure "$config"; done
    echo "round $round: $(awk -v r="$round" 'NR > (r - 1) * 6 { printf "%s %.2f  ", $1, $2 }' \
        "$work/results") (machine load average $(cut -d' ' -f1 /proc/loadavg), $(pgrep -c -x jackd) jackd running)"
done
echo

# Mean over the rounds, the range of the round means, and the ratios to the
# pass-through: of the load, and of the load added to the server's own.
awk -v seconds="$seconds" -v rounds="$rounds" '
    { n[$1]++; sum[$1] += $2; if (!($1 in lo) || $2 < lo[$1]) lo[$1] = $2
      if (!($1 in hi) || $2 > hi[$1]) hi[$1] = $2; if ($3 > peak[$1]) peak[$1] = $3
      xruns[$1] += $4; if ($5 != "-") { own[$1] += $5; has[$1] = 1 } }
    END {
        split("A B C D E F", order, " ")
        split("server alone|pass-through|murmelix live, defaults|murmelix live, density=6|jalv murmelix.lv2, defaults|jalv murmelix.lv2, density=6", name, "|")
        for (i = 1; i <= 6; ++i) mean[order[i]] = sum[order[i]] / n[order[i]]
        printf "| | Configuration | Mean DSP load | Round means | Highest sample | x pass-through | Added load x pass-through'"'"'s | Xruns (probe) | Xruns (murmelix live) |\n"
        printf "|---|---|---|---|---|---|---|---|---|\n"
        for (i = 1; i <= 6; ++i) {
            c = order[i]
            added = (mean["B"] - mean["A"] > 0) ? sprintf("%.2f", (mean[c] - mean["A"]) / (mean["B"] - mean["A"])) : "-"
            printf "| %s | %s | %.2f %% | %.2f-%.2f %% | %.2f %% | %.2f | %s | %d | %s |\n", c, name[i],
                mean[c], lo[c], hi[c], peak[c], mean[c] / mean["B"], added, xruns[c],
                has[c] ? own[c] : "-"
        }
    }' "$work/results"
