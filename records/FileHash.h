#pragma once

#include "StoreResult.h"

#include <QString>

namespace records {

// The SHA-256 of a file's bytes in lower-case hexadecimal: what tells a test's file from
// another whatever its name.
Result<QString> sha256OfFile(const QString& path);

} // namespace records
