# Shared by the benchmark scripts (sourced, not run): the neutral server,
# the statistics, pinning and the private namespaces.
#
# Environment: BENCH_CPUS (cores for the measured programs, default "2,3"),
# BENCH_SERVER_CPUS (cores for the server, default "1").

bench_cpus=${BENCH_CPUS:-2,3}
bench_server_cpus=${BENCH_SERVER_CPUS:-1}

# Runs its arguments on the measuring cores, where taskset is there.
bench_pinned() {
  if command -v taskset >/dev/null; then
    taskset -c "$bench_cpus" "$@"
  else
    "$@"
  fi
}

# min / median / max of the numbers on stdin, "%.3f / %.3f / %.3f" (or $1 digits).
bench_stats() {
  sort -g | awk -v d="${1:-3}" '{ v[NR] = $1 } END {
    if (NR == 0) { print "- / - / -"; exit }
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.*f / %.*f / %.*f", d, v[1], d, m, d, v[NR] }'
}
bench_median() { bench_stats "${1:-6}" | awk -F' / ' '{ print $2 }'; }

# Nanoseconds since the epoch, for wall-clock differences.
bench_now() { date +%s%N; }
bench_seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", (b - a) / 1e9 }'; }

# Re-runs the calling script in a private mount namespace (once), so that its
# tmpfs mounts never reach the machine's table. Call with "$0" "$@".
bench_enter_mount_namespace() {
  local script
  script="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
  shift
  if [ -z "${ORVANTA_BENCH_REEXEC:-}" ]; then
    export ORVANTA_BENCH_REEXEC=1
    if unshare -m --propagation private true 2>/dev/null; then
      exec unshare -m --propagation private "$BASH" "$script" "$@"
    elif unshare -r -m --propagation private true 2>/dev/null; then
      exec unshare -r -m --propagation private "$BASH" "$script" "$@"
    fi
  fi
}
bench_in_private_mount_namespace() {
  [ "$(readlink /proc/self/ns/mnt)" != "$(readlink /proc/1/ns/mnt 2>/dev/null)" ]
}

# Starts nginx (Debian's nginx-light) serving folder $2 with its own
# configuration, logs and temporary folders under $1, on a random free port
# of $3 (default 127.0.0.1), inside network namespace $4 when given. Sets
# bench_nginx_pid and bench_nginx_port; the access log is $1/access.log, each
# line nginx's usual one with "conn=N" (the connection's number) at its end.
bench_nginx_start() {
  local work=$1 root=$2 address=${3:-127.0.0.1} netns=${4:-}
  local nginx_bin
  nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)
  [ -x "$nginx_bin" ] || {
    echo "nginx is needed: scripts/install-deps.sh --bench" >&2
    return 2
  }
  mkdir -p "$work/nginx-temp"
  local user_line=""
  # Workers of a root nginx would run as nobody, who may not read the files.
  [ "$(id -u)" -eq 0 ] && user_line="user root;"
  local attempt
  for attempt in $(seq 1 20); do
    bench_nginx_port=$((20000 + RANDOM % 40000))
    cat >"$work/nginx.conf" <<EOF
$user_line
daemon off;
master_process on;
worker_processes 1;
pid $work/nginx.pid;
error_log $work/nginx-error.log warn;
events { worker_connections 64; }
http {
  log_format bench '\$remote_addr - - [\$time_local] "\$request" \$status \$body_bytes_sent conn=\$connection';
  access_log $work/access.log bench;
  client_body_temp_path $work/nginx-temp/body;
  proxy_temp_path $work/nginx-temp/proxy;
  fastcgi_temp_path $work/nginx-temp/fastcgi;
  uwsgi_temp_path $work/nginx-temp/uwsgi;
  scgi_temp_path $work/nginx-temp/scgi;
  types { }
  default_type application/octet-stream;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 1000;
  server {
    listen $address:$bench_nginx_port;
    root $root;
  }
}
EOF
    local launch=(taskset -c "$bench_server_cpus" "$nginx_bin" -p "$work" -e "$work/nginx-error.log" -c "$work/nginx.conf")
    command -v taskset >/dev/null || launch=("${launch[@]:3}")
    [ -n "$netns" ] && launch=(ip netns exec "$netns" "${launch[@]}")
    "${launch[@]}" 2>>"$work/nginx-error.log" &
    bench_nginx_pid=$!
    local i
    for i in $(seq 1 100); do
      kill -0 "$bench_nginx_pid" 2>/dev/null || break
      if [ -s "$work/nginx.pid" ]; then
        return 0
      fi
      sleep 0.02
    done
    wait "$bench_nginx_pid" 2>/dev/null || true
    # Port taken: another try on another port.
    grep -q "Address already in use" "$work/nginx-error.log" 2>/dev/null || break
  done
  echo "nginx did not start:" >&2
  cat "$work/nginx-error.log" >&2
  return 2
}

bench_nginx_stop() {
  if [ -n "${bench_nginx_pid:-}" ]; then
    kill "$bench_nginx_pid" 2>/dev/null || true
    wait "$bench_nginx_pid" 2>/dev/null || true
    bench_nginx_pid=""
  fi
}

# Prints the machine's load, to be quoted beside the figures.
bench_say_load() {
  echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores; measuring on cores $bench_cpus, server on $bench_server_cpus"
}

# Two network namespaces of our own joined by two vde_switch instances and a
# wirefilter delaying each direction by $2 ms (default 20: 40 ms round trip).
# The three move packets in user space (about 60 % of a core at 40 MB/s): they
# run on the server's cores, so that they take no time from the measured
# programs, and a program with two threads is not slowed more than one with one.
# Sets bench_link_server_ns, bench_link_client_ns and bench_link_server_ip.
# Needs root, /dev/net/tun and vde2 (scripts/install-deps.sh --bench).
bench_link_start() {
  local work=$1 delay=${2:-20}
  command -v vde_switch >/dev/null && command -v wirefilter >/dev/null || {
    echo "vde_switch and wirefilter are needed: scripts/install-deps.sh --bench" >&2
    return 2
  }
  bench_link_server_ns="orvbench-srv-$$"
  bench_link_client_ns="orvbench-cli-$$"
  bench_link_server_ip=10.213.$((RANDOM % 200)).1
  local client_ip=${bench_link_server_ip%.1}.2
  ip netns add "$bench_link_server_ns" && ip netns add "$bench_link_client_ns" || return 2
  local side ns tap pin=()
  command -v taskset >/dev/null && pin=(taskset -c "$bench_server_cpus")
  for side in srv cli; do
    ns=$bench_link_server_ns tap=orvtap-s
    [ "$side" = cli ] && ns=$bench_link_client_ns tap=orvtap-c
    ip netns exec "$ns" "${pin[@]}" vde_switch -s "$work/vde-$side" -t "$tap" -d \
      -p "$work/vde-$side.pid" -M "$work/vde-$side.mgmt" || return 2
  done
  "${pin[@]}" wirefilter -v "$work/vde-srv:$work/vde-cli" -d "$delay" --daemon \
    -p "$work/wirefilter.pid" -M "$work/wirefilter.mgmt" || return 2
  local i
  for i in $(seq 1 100); do
    ip -n "$bench_link_server_ns" link show orvtap-s >/dev/null 2>&1 &&
      ip -n "$bench_link_client_ns" link show orvtap-c >/dev/null 2>&1 && break
    sleep 0.02
  done
  ip -n "$bench_link_server_ns" addr add "$bench_link_server_ip/24" dev orvtap-s &&
    ip -n "$bench_link_client_ns" addr add "$client_ip/24" dev orvtap-c &&
    ip -n "$bench_link_server_ns" link set orvtap-s up &&
    ip -n "$bench_link_client_ns" link set orvtap-c up &&
    ip -n "$bench_link_server_ns" link set lo up &&
    ip -n "$bench_link_client_ns" link set lo up || return 2
  # The switches learn the addresses with the first packets.
  for i in $(seq 1 100); do
    ip netns exec "$bench_link_client_ns" bash -c "exec 3<>/dev/tcp/$bench_link_server_ip/9" 2>/dev/null
    ip -n "$bench_link_client_ns" neigh show | grep -q REACHABLE && return 0
    sleep 0.05
  done
  echo "the delayed link did not come up" >&2
  return 2
}

bench_link_stop() {
  local work=$1 f
  for f in "$work/wirefilter.pid" "$work/vde-srv.pid" "$work/vde-cli.pid"; do
    [ -s "$f" ] && kill "$(cat "$f")" 2>/dev/null
  done
  [ -n "${bench_link_server_ns:-}" ] && ip netns del "$bench_link_server_ns" 2>/dev/null
  [ -n "${bench_link_client_ns:-}" ] && ip netns del "$bench_link_client_ns" 2>/dev/null
  bench_link_server_ns="" bench_link_client_ns=""
  return 0
}

# Starts bench/slow_server.py on folder $2 (its output in $1); sets
# bench_slow_pid and bench_slow_port.
bench_slow_server_start() {
  local work=$1 root=$2 here
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  taskset -c "$bench_server_cpus" python3 "$here/slow_server.py" "$root" >"$work/slow.log" 2>&1 &
  bench_slow_pid=$!
  local i
  for i in $(seq 1 200); do
    bench_slow_port=$(sed -n 's/^port //p' "$work/slow.log")
    [ -n "$bench_slow_port" ] && return 0
    kill -0 "$bench_slow_pid" 2>/dev/null || break
    sleep 0.02
  done
  echo "the slow server did not start:" >&2
  cat "$work/slow.log" >&2
  return 2
}

bench_slow_server_stop() {
  if [ -n "${bench_slow_pid:-}" ]; then
    kill "$bench_slow_pid" 2>/dev/null || true
    wait "$bench_slow_pid" 2>/dev/null || true
    bench_slow_pid=""
  fi
}
