#pragma once

// The demo client for the tests: building one costs many seconds under the sanitizers, and
// most test programs take the same few kinds of it.

#include "makedemo/DemoClient.h"

#include <QtCore/QString>

namespace TestSupport {

// DemoClient::Make for the tests, with the same result in root: the demo of one set of
// options and of one day of the platform clock is built once per run (in the run's shared
// folder, SharedCacheDir) or, without one, once per test program; every later call gets a
// copy of it, the paths its settings name moved to root and its data source registered
// anew. A demo with ODBC files of its own (PrivateOdbc) is built each time.
bool MakeDemoClient(const QString &root, const DemoClient::TOptions &options, QString *error);

} // namespace TestSupport
