/*
 * Passes the dialog's settings to the prompts as standard strings and turns the answer back into a
 * Qt string. A cancelled choice returns nullopt before the working directory is touched.
 */
#include "VoltFileDialog.h"

#include <QDir>
#include <QFileInfo>

std::optional<QString> askVoltFile(cyclerlink::Prompts& prompts, const FileOpenDialogSettings& d,
                                   const QString& folder)
{
    const auto chosen = prompts.openFile(d.title.toStdString(), d.filter.toStdString(),
                                         d.defaultExt.toStdString(), folder.toStdString());
    if (!chosen)
        return std::nullopt;
    const QString file = QString::fromStdString(*chosen);
    // The dialog leaves the chosen file's folder as the working directory.
    const QString chosenFolder = QFileInfo(file).absolutePath();
    // A folder that does not exist leaves the working directory unchanged, yet the file name is
    // still returned.
    if (QFileInfo(chosenFolder).isDir())
        QDir::setCurrent(chosenFolder);
    return file;
}
