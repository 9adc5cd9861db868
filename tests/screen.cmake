# Solo match screen and its shared controls (panels, pad, dialog title, hexagonal buttons).
tessalor_add_test(NAME test_game_screen SOURCES app/test_game_screen.cpp LIBS tessalor_ui LABELS solo_screen)
tessalor_add_test(NAME test_direction_pad SOURCES app/test_direction_pad.cpp LIBS tessalor_ui LABELS pad solo_screen)
