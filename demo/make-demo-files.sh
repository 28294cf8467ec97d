#!/usr/bin/env bash
# Writes the demo update server's catalogue, news, version file and the
# firmware and channel-list files the catalogue names. Deterministic: running
# it again gives the same bytes. Needs bash, cksum and iconv only.
set -euo pipefail

out="$(cd "$(dirname "$0")" && pwd)/orvanta/download"
mkdir -p "$out"
rm -f "$out"/*.bin.txt "$out"/*.sdx.txt

# Texts are written in UTF-8 here and stored as the server sends them:
# Windows-1252, CR LF.
to_server() { iconv -f UTF-8 -t WINDOWS-1252; }

printf '%s' '1.5' >"$out/usb-version.txt"

news=(
    'Neue Firmware für Orvanta Breeze Plus und Aurora HD verfügbar'
    'Senderlisten für Österreich und Deutschland aktualisiert'
    'Aurora HD Combo: verbesserte Aufnahme über USB'
    'Tipp: USB-Stick vor dem Abziehen am PC sicher entfernen'
)
(IFS=';' && printf '%s\r\n' "${news[*]}") | to_server >"$out/usb-news.csv"

# One catalogue line: model, picture, firmware, date, change note, then name
# and date for Österreich, Deutschland, Italia, France, Spain.
catalogue=()
model() {
    if [ $# -ne 15 ]; then
        echo "model $1: $# fields instead of 15" >&2
        exit 1
    fi
    local IFS=';'
    catalogue+=("$*")
}

model 'Breeze Plus' breeze_plus.bmp breeze_plus_v2.14.bin 12.11.2026 \
    'Schnellere Senderumschaltung, verbesserte Untertitel und Fehlerbehebungen im Menü.' \
    breeze_plus_astra_at.sdx 05.11.2026 breeze_plus_astra_de.sdx 05.11.2026 \
    breeze_plus_hotbird_it.sdx 28.10.2026 breeze_plus_astra_fr.sdx 21.10.2026 \
    breeze_plus_astra_es.sdx 21.10.2026
model 'Drift Plus' drift_plus.bmp '' '' \
    'Für dieses Modell ist zurzeit keine neue Firmware verfügbar.' \
    drift_plus_astra_at.sdx 05.11.2026 drift_plus_astra_de.sdx 05.11.2026 '' '' '' '' '' ''
model 'Cinder Plus' cinder_plus.bmp cinder_plus_v1.08.bin 30.09.2026 \
    'Größere Senderliste (bis 4000 Programme) und schnellerer Suchlauf.' \
    cinder_plus_astra_at.sdx 05.11.2026 cinder_plus_astra_de.sdx 05.11.2026 '' '' '' '' '' ''
model 'Solace Plus' solace_plus.bmp solace_plus_v3.02.bin 02.11.2026 \
    'Unterstützung für neue Transponder, Übersetzungen überarbeitet.' \
    '' '' solace_plus_astra_de.sdx 05.11.2026 solace_plus_hotbird_it.sdx 28.10.2026 \
    solace_plus_astra_fr.sdx 21.10.2026 '' ''
model 'Aurora HD' aurora_hd.bmp aurora_hd_v4.51.bin 12.11.2026 \
    'HD-Wiedergabe über USB verbessert, Aufnahmen mit Umlauten im Namen (ä, ö, ü, ß).' \
    aurora_hd_astra_at.sdx 07.11.2026 aurora_hd_astra_de.sdx 07.11.2026 '' '' '' '' '' ''
model 'Aurora HD Combo' aurora_hd_combo.bmp aurora_hd_combo_v4.51.bin 12.11.2026 \
    'Kabel- und Satellitentuner gleichzeitig nutzbar, stabilere zeitversetzte Wiedergabe.' \
    '' '' aurora_hd_combo_astra_de.sdx 09.11.2026 '' '' '' '' '' ''
model 'Aurora HD Combo Plus' aurora_hd_combo_plus.bmp aurora_hd_combo_plus_v4.60.bin 14.11.2026 \
    'Neue Programmzeitschrift mit Wochenübersicht. Senderlisten folgen in Kürze.' \
    '' '' '' '' '' '' '' '' '' ''
model 'Zenith PVR Linux' zenith_pvr_linux.bmp '' '' '' \
    '' '' zenith_pvr_linux_astra_de.sdx 01.10.2026 '' '' '' '' '' ''
model 'Meridian PVR Linux' meridian_pvr_linux.bmp meridian_pvr_linux_v1.3.bin 01.10.2026 \
    'Erste Firmware mit Netzwerk-Streaming, Linux-Kernel aktualisiert.' \
    '' '' meridian_pvr_linux_astra_de.sdx 01.10.2026 '' '' '' '' '' ''

printf '%s\r\n' "${catalogue[@]}" | to_server >"$out/usb-list.csv"

# Payloads: every byte 0x00 and 0x80..0xFF up front, so a download that is
# decoded or re-encoded anywhere shows at once, then pseudo-random bytes.
esc=()
for ((b = 0; b < 256; b++)); do
    printf -v 'esc[b]' '\\%03o' "$b"
done
payload() { # name size
    local name=$1 size=$2 x i buf='\000'
    x=$(printf '%s' "$name" | cksum | cut -d' ' -f1)
    for ((b = 128; b < 256; b++)); do
        buf+=${esc[b]}
    done
    for ((i = 129; i < size; i++)); do
        ((x = (x * 1103515245 + 12345) & 0x7fffffff))
        buf+=${esc[(x >> 16) & 255]}
        if (((i & 1023) == 1023)); then
            printf "$buf"
            buf=''
        fi
    done
    printf "$buf"
}

# Firmware sizes vary; some are above 40 KiB so the progress dots move, one is
# an exact multiple of the 2048-byte download block.
declare -A firmware_size=(
    [breeze_plus_v2.14.bin]=61771
    [cinder_plus_v1.08.bin]=18233
    [solace_plus_v3.02.bin]=27905
    [aurora_hd_v4.51.bin]=49152
    [aurora_hd_combo_v4.51.bin]=44613
    [aurora_hd_combo_plus_v4.60.bin]=9377
    [meridian_pvr_linux_v1.3.bin]=41985
)

for line in "${catalogue[@]}"; do
    IFS=';' read -r -a field <<<"$line"
    if [ -n "${field[2]}" ]; then
        payload "${field[2]}" "${firmware_size[${field[2]}]}" >"$out/${field[2]}.txt"
    fi
    for k in 5 7 9 11 13; do
        name=${field[k]:-}
        if [ -n "$name" ]; then
            seed=$(printf '%s' "$name" | cksum | cut -d' ' -f1)
            payload "$name" $((2048 + seed % 9000)) >"$out/$name.txt"
        fi
    done
done
