# Shared by run.sh and many_sticks.sh (sourced after bench/common.sh): the
# server both time the tool against, the tool's arguments for it, and the
# check of a stick's four files.

# Builds the server folder under $1 (the demo's version file, news and pages, a
# nine-line usb-list.csv whose first model names bench_fw.bin of $2 MiB of
# random bytes and the channel list bench_list.sdx of 1 MiB) and serves it with
# nginx, on address $3 (127.0.0.1) inside network namespace $4 when given.
# Sets update_folder (the download folder), update_site and update_base.
update_bench_serve() {
    local work=$1 firmware_mib=$2
    update_folder="$work/srv/orvanta/download"
    mkdir -p "$update_folder"
    cp "$repo/demo/orvanta/download/usb-version.txt" "$repo/demo/orvanta/download/usb-news.csv" \
        "$update_folder/"
    cp "$repo/demo/index.html" "$repo/demo/index_link.php" "$work/srv/"
    {
        # model, picture, firmware, date, change note, then name and date for
        # Österreich, Deutschland, Italia, France, Spain.
        printf '%s\r\n' 'Breeze Plus;breeze_plus.bmp;bench_fw.bin;01.01.2026;Benchmark firmware;bench_list.sdx;01.01.2026;;;;;;;;'
        for i in 1 2 3 4 5 6 7 8; do
            printf '%s\r\n' "Bench Model $i;;;;;;;;;;;;;;"
        done
    } >"$update_folder/usb-list.csv"
    head -c "$((firmware_mib * 1024 * 1024))" /dev/urandom >"$update_folder/bench_fw.bin.txt"
    head -c $((1024 * 1024)) /dev/urandom >"$update_folder/bench_list.sdx.txt"

    local host=${3:-127.0.0.1}
    bench_nginx_start "$work" "$work/srv" "$host" "${4:-}" || return 2
    update_site="http://$host:$bench_nginx_port/"
    update_base="${update_site}orvanta/download/"
}

# The tool's arguments for that server, without --stick; $1 is its program folder.
update_bench_tool_args() {
    update_tool_args=(--update --model "Orvanta Breeze Plus" --settings "Österreich" --yes
        --server "$update_base" --update-page "$update_site"
        --distributor-page "${update_site}index_link.php?ref=usbtool" --program-folder "$1")
}

# Says which of the four stick files in $1 differ from the server's and the
# program folder's ($2); fails if one does. $3 names the run, when given.
update_bench_verify_stick() {
    local stick=$1 bin=$2 pair ok=0
    for pair in "$update_folder/bench_fw.bin.txt:bench_fw.bin" \
        "$update_folder/bench_list.sdx.txt:bench_list.sdx" "$bin/autorun.inf:autorun.inf" \
        "$bin/orvantastick.ico:orvantastick.ico"; do
        cmp -s "${pair%:*}" "$stick/${pair##*:}" || {
            echo "$stick: ${pair##*:} differs from ${pair%:*}${3:+ after $3}" >&2
            ok=1
        }
    done
    return "$ok"
}
