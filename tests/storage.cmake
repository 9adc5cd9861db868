tessalor_add_test(NAME test_preferences SOURCES app/test_preferences.cpp LIBS tessalor_game LABELS storage)
tessalor_add_test(NAME test_local_stats SOURCES app/test_local_stats.cpp LIBS tessalor_game LABELS storage stats)
tessalor_add_test(NAME test_guest_id SOURCES app/test_guest_id.cpp LIBS tessalor_net LABELS storage guest)
