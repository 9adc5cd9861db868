# Account service client: session, profile, relations, league records and reports.
tessalor_ensure_library(tessalor_net)
find_package(QCoro6 REQUIRED COMPONENTS Core Network)
find_package(Qt6Keychain REQUIRED)
target_sources(tessalor_net PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/corvalen.h
  ${CMAKE_CURRENT_LIST_DIR}/corvalen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/corvalen_internal.h
  ${CMAKE_CURRENT_LIST_DIR}/corvalen_records.cpp
  ${CMAKE_CURRENT_LIST_DIR}/corvalen_social.cpp
  ${CMAKE_CURRENT_LIST_DIR}/corvalen_token.cpp)
target_link_libraries(tessalor_net PUBLIC QCoro6::Core QCoro6::Network qt6keychain)
