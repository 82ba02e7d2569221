#pragma once

#include "Prompts.h"

#include <QString>

#include <optional>

// Settings of the file-open dialog that picks a voltage file to plot.
struct FileOpenDialogSettings {
    QString defaultExt = QStringLiteral("txt");
    QString filter = QStringLiteral(".txt");
    QString title = QStringLiteral("Select Volt File to Plot...");
};

// Asks for a voltage file to plot, starting in `folder`; the chosen file's folder becomes the
// working directory, as the dialog leaves it.
std::optional<QString> askVoltFile(cyclerlink::Prompts& prompts, const FileOpenDialogSettings& d,
                                   const QString& folder);
