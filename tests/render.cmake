tessalor_add_test(NAME test_render SOURCES app/test_render.cpp LIBS tessalor_ui LABELS render)
