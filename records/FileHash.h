#pragma once

#include "StoreResult.h"

#include <QString>
#include <QtGlobal>

namespace records {

// The SHA-256 of a file's bytes in lower-case hexadecimal: what tells a test's file from
// another whatever its name. Of its first `bytes` bytes when 0 or more: what was read of a
// file that has grown since.
Result<QString> sha256OfFile(const QString& path, qint64 bytes = -1);

} // namespace records
