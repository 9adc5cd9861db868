# Sign-in: the Google start address, the callback parser and the loopback listener.
tessalor_add_test(NAME test_google_signin
  SOURCES app/net/test_google_signin.cpp app/net/fake_browser.h app/net/test_account_server.h
  LIBS tessalor_net LABELS signin)
