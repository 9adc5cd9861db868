# The Tessalor game server in a container: Debian 12 slim, a user of its own, health on /healthz.
#   podman build -f deploy/containers/server.Containerfile -t tessalor-server .
#   podman run -p 7470:7470 tessalor-server
# With TLS, mount the certificate and key and pass them (and TESSALOR_TLS=1 for the check):
#   podman run -p 7470:7470 -e TESSALOR_TLS=1 -v ./tls:/tls:ro tessalor-server \
#     --listen 0.0.0.0:7470 --cert /tls/cert.pem --key /tls/key.pem
FROM debian:12 AS build
WORKDIR /src
COPY . .
RUN scripts/install-deps.sh \
 && cmake -S . -B /build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
 && cmake --build /build --target tessalor-server tessalor-accounts \
 && DESTDIR=/out cmake --install /build --component server

FROM debian:12-slim
RUN apt-get update \
 && apt-get install -y --no-install-recommends \
      libqt6core6 libqt6network6 libqt6websockets6 libsystemd0 libtomlplusplus3 libhttp-parser2.9 libssl3 \
      ca-certificates curl \
 && rm -rf /var/lib/apt/lists/* \
 && useradd --system --uid 10001 --home-dir /var/lib/tessalor --create-home tessalor
COPY --from=build /out/usr/bin/tessalor-server /usr/bin/tessalor-server
COPY --from=build /out/usr/share/tessalor/containers/healthcheck.sh /usr/bin/tessalor-healthcheck
USER 10001:10001
WORKDIR /var/lib/tessalor
EXPOSE 7470
ENV TESSALOR_PORT=7470
STOPSIGNAL SIGTERM
HEALTHCHECK --interval=10s --timeout=4s --start-period=5s --retries=3 CMD ["/usr/bin/tessalor-healthcheck"]
ENTRYPOINT ["/usr/bin/tessalor-server"]
CMD ["--listen", "0.0.0.0:7470"]
