tessalor_add_test(NAME test_match SOURCES app/test_match.cpp LIBS tessalor_game LABELS match)
tessalor_add_test(NAME test_modes SOURCES app/test_modes.cpp LIBS tessalor_game LABELS modes match)
tessalor_add_test(NAME test_bots SOURCES app/test_bots.cpp LIBS tessalor_game LABELS bots match)
