# The guest identity: a stable id and a drawn name for players who have not signed in.
tessalor_ensure_library(tessalor_net)
target_sources(tessalor_net PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/guest_id.h
  ${CMAKE_CURRENT_LIST_DIR}/guest_id.cpp
)
