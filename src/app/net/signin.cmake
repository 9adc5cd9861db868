# Google sign-in: the start address on the account service and the loopback callback listener
# that waits for the browser.
tessalor_ensure_library(tessalor_net)
target_sources(tessalor_net PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/google_signin.h
  ${CMAKE_CURRENT_LIST_DIR}/google_signin.cpp)
# The system browser is opened through Qt Gui.
target_link_libraries(tessalor_net PRIVATE Qt6::Gui)
