#!/bin/sh
# Container health check: the server's /healthz on its own port, over HTTPS when it serves TLS
# (the certificate is the server's own, so it is not checked here), plain HTTP otherwise.
# TESSALOR_HEALTH_URL overrides the address.
set -eu
url=${TESSALOR_HEALTH_URL:-}
if [ -z "$url" ]; then
  port=${TESSALOR_PORT:-7470}
  if [ -n "${TESSALOR_TLS:-}" ]; then
    url="https://127.0.0.1:${port}/healthz"
  else
    url="http://127.0.0.1:${port}/healthz"
  fi
fi
exec curl --silent --show-error --fail --insecure --max-time 3 "$url" >/dev/null
