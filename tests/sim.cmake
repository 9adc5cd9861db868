tessalor_add_test(NAME test_geometry SOURCES sim/test_geometry.cpp LIBS tessalor_sim LABELS geometry)
tessalor_add_test(NAME test_settings SOURCES sim/test_settings.cpp LIBS tessalor_sim LABELS settings)
