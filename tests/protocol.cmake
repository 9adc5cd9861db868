tessalor_add_test(NAME test_snapshot SOURCES sim/test_snapshot.cpp LIBS tessalor_sim LABELS snapshot)
if(TARGET tessalor_net)
  tessalor_add_test(NAME test_transport SOURCES net/test_transport.cpp net/ws_peer.h
    LIBS tessalor_net Qt6::WebSockets LABELS transport)
  tessalor_add_test(NAME test_connection SOURCES net/test_connection.cpp net/ws_peer.h
    LIBS tessalor_net Qt6::WebSockets LABELS connection)
endif()
