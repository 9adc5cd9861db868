# Device storage: the offline statistics kept in the preferences store.
target_sources(tessalor_game PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/local_stats.h
  ${CMAKE_CURRENT_LIST_DIR}/local_stats.cpp
)
