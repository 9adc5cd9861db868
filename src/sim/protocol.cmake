# Wire formats of a match, the message envelope and the game-server connection. The Transport
# interface lives with the network code but uses Qt Core only, so the connection can be built
# (and tested) without Qt Network.
target_sources(tessalor_sim PRIVATE
  ${PROJECT_SOURCE_DIR}/src/sim/hex_input.h ${PROJECT_SOURCE_DIR}/src/sim/hex_input.cpp
  ${PROJECT_SOURCE_DIR}/src/sim/hex_snapshot.h ${PROJECT_SOURCE_DIR}/src/sim/hex_snapshot.cpp
  ${PROJECT_SOURCE_DIR}/src/core/protocol.h ${PROJECT_SOURCE_DIR}/src/core/protocol.cpp
  ${PROJECT_SOURCE_DIR}/src/app/net/transport.h ${PROJECT_SOURCE_DIR}/src/app/net/transport.cpp
  ${PROJECT_SOURCE_DIR}/src/client/connection.h ${PROJECT_SOURCE_DIR}/src/client/connection.cpp
)
