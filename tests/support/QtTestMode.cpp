// Linked into every Qt test: settings, caches and data go to Qt's test locations (inside the
// test's own home, see run_isolated.sh), never to the user's.
#include <QStandardPaths>

namespace {

const bool testModeEnabled = [] {
    QStandardPaths::setTestModeEnabled(true);
    return true;
}();

} // namespace
