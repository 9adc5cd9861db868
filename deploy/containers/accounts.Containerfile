# The Tessalor account service in a container: Debian 12 slim, a user of its own, its SQLite
# database in the /var/lib/tessalor volume, health on /healthz.
#   podman build -f deploy/containers/accounts.Containerfile -t tessalor-accounts .
#   podman run -p 8443:8443 -e TESSALOR_TLS=1 -v ./tls:/tls:ro -v tessalor-accounts:/var/lib/tessalor \
#     tessalor-accounts --listen 0.0.0.0:8443 --cert /tls/cert.pem --key /tls/key.pem
# (plain HTTP is served on a loopback address only). The game server's credential comes in
# TESSALOR_ACCOUNTS_SERVICE_KEY or a mounted --service-key-file.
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
      libqt6core6 libqt6network6 libqt6sql6 libqt6sql6-sqlite libqt6sql6-psql libsodium23 libsystemd0 \
      libtomlplusplus3 libhttp-parser2.9 libssl3 ca-certificates curl \
 && rm -rf /var/lib/apt/lists/* \
 && useradd --system --uid 10001 --home-dir /var/lib/tessalor --create-home tessalor
COPY --from=build /out/usr/bin/tessalor-accounts /usr/bin/tessalor-accounts
COPY --from=build /out/usr/share/tessalor/containers/healthcheck.sh /usr/bin/tessalor-healthcheck
USER 10001:10001
WORKDIR /var/lib/tessalor
VOLUME /var/lib/tessalor
EXPOSE 8443
ENV TESSALOR_PORT=8443 TESSALOR_TLS=1
STOPSIGNAL SIGTERM
HEALTHCHECK --interval=10s --timeout=4s --start-period=5s --retries=3 CMD ["/usr/bin/tessalor-healthcheck"]
ENTRYPOINT ["/usr/bin/tessalor-accounts", "--db", "/var/lib/tessalor/accounts.sqlite"]
CMD ["--listen", "0.0.0.0:8443", "--cert", "/tls/cert.pem", "--key", "/tls/key.pem"]
