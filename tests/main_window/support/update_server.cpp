// The update tests' local HTTPS server, shared with the dialogs' tests: one implementation,
// built into this folder's test programs too.
#include "dialogs/support/test_http_server.cpp"
