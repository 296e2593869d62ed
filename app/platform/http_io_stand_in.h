#pragma once
// For tests that answer the HTTP client's requests in-process.
class QNetworkAccessManager;

namespace http_io {

// Puts network in the shared manager's place until it is gone (nullptr: the
// shared one again). The requests of the network thread (large parts) keep
// their own manager.
void useManagerForTests(QNetworkAccessManager* network);

// The requests sent and not yet answered or given up, on any thread.
int requestsInFlightForTests();

}  // namespace http_io
