#!/usr/bin/env bash
# Makes the certificates of the HTTPS tests into a folder (made if missing):
#   ca.pem                a test certificate authority (trusted only where a test adds it)
#   server.pem/.key       127.0.0.1 and localhost, issued by that authority
#   other-name.pem/.key   issued by it for another host name only
#   self-signed.pem/.key  127.0.0.1, signed by itself
# Elliptic-curve keys: made in milliseconds, and every TLS stack takes them.
set -euo pipefail
out=${1:?usage: make-test-certificates.sh FOLDER}
mkdir -p "$out"
cd "$out"
days=7
key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1" 2>/dev/null; }
leaf_extensions() { # subjectAltName
  printf '%s\n' "basicConstraints=critical,CA:FALSE" "keyUsage=critical,digitalSignature" \
    "extendedKeyUsage=serverAuth" "subjectAltName=$1" "subjectKeyIdentifier=hash" \
    "authorityKeyIdentifier=keyid"
}
issue() { # name subject subjectAltName
  key "$1.key"
  openssl req -new -key "$1.key" -subj "$2" -out "$1.csr"
  openssl x509 -req -in "$1.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -days "$days" \
    -extfile <(leaf_extensions "$3") -out "$1.pem" 2>/dev/null
  rm -f "$1.csr"
}

key ca.key
openssl req -x509 -new -key ca.key -subj "/O=Orvanta Test/CN=Orvanta Test-CA" -days "$days" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
  -out ca.pem
issue server "/O=Orvanta Test/CN=127.0.0.1" "IP:127.0.0.1,DNS:localhost"
issue other-name "/O=Orvanta Test/CN=elsewhere.invalid" "DNS:elsewhere.invalid"
key self-signed.key
openssl req -x509 -new -key self-signed.key -subj "/O=Orvanta Test/CN=127.0.0.1" -days "$days" \
  -addext "subjectAltName=IP:127.0.0.1,DNS:localhost" -addext "extendedKeyUsage=serverAuth" \
  -out self-signed.pem
rm -f ca.srl
