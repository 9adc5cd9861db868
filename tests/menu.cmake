# App shell and menus: main menu rules and layout, splash and background animations, about screen.
tessalor_add_test(NAME test_main_menu SOURCES app/test_main_menu.cpp LIBS tessalor_ui LABELS menu)
tessalor_add_test(NAME test_menu_animations SOURCES app/test_menu_animations.cpp LIBS tessalor_ui LABELS animations menu)
tessalor_add_test(NAME test_about SOURCES app/test_about.cpp LIBS tessalor_ui LABELS about menu)
