// Refusals are most of what a fuzzer feeds the decoders: their log lines would only slow it down.
#include <QLoggingCategory>

namespace {
const bool quiet = [] {
    QLoggingCategory::setFilterRules(QStringLiteral("tessivo.*=false"));
    return true;
}();
} // namespace
