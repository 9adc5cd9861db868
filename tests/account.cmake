# Account service client, against a scripted HTTP server on 127.0.0.1.
tessalor_add_test(NAME test_account
  SOURCES app/net/test_account.cpp app/net/test_account_server.h
  LIBS tessalor_net LABELS account)
tessalor_add_test(NAME test_account_social
  SOURCES app/net/test_account_social.cpp app/net/test_account_server.h
  LIBS tessalor_net LABELS account social)
