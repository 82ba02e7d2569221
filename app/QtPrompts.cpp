#include "QtPrompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace {
QString applicationTitle()
{
    return QApplication::applicationName();
}
} // namespace

cyclerlink::Prompts::Answer QtPrompts::warningAbortRetry(const std::string& text)
{
    QMessageBox box(QMessageBox::Warning, applicationTitle(), QString::fromStdString(text),
                    QMessageBox::Abort | QMessageBox::Retry);
    box.setObjectName("WarningAbortRetry");
    const int result = box.exec();
    if (result == QMessageBox::Abort)
        return Answer::Abort;
    if (result == QMessageBox::Retry)
        return Answer::Retry;
    return Answer::Closed;
}

void QtPrompts::message(const std::string& text)
{
    QMessageBox box(QMessageBox::NoIcon, applicationTitle(), QString::fromStdString(text),
                    QMessageBox::Ok);
    box.setObjectName("MessageBox");
    box.exec();
}

std::optional<std::string> QtPrompts::openFile(const std::string& title, const std::string& filter,
                                               const std::string& defaultSuffix,
                                               const std::string& directory)
{
    QFileDialog dialog(nullptr, QString::fromStdString(title), QString::fromStdString(directory),
                       QString::fromStdString(filter));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDefaultSuffix(QString::fromStdString(defaultSuffix));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first().toStdString();
}
