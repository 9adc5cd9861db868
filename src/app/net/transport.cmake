# The WebSocket transport. (The Transport interface itself is built into tessalor_sim, see
# src/sim/protocol.cmake.)
find_package(QCoro6 REQUIRED COMPONENTS Core Network WebSockets)

tessalor_ensure_library(tessalor_net)
target_sources(tessalor_net PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/io_transport.h ${CMAKE_CURRENT_LIST_DIR}/io_transport.cpp
)
target_link_libraries(tessalor_net PUBLIC QCoro6::Core QCoro6::Network QCoro6::WebSockets)
