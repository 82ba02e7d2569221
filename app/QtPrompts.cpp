#include "QtPrompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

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
    // Qt would make Abort the escape button, so closing the box or pressing Escape would
    // read as Abort. The caller tells a close from Abort: closing clicks this hidden
    // button instead.
    QPushButton* closed = box.addButton(QMessageBox::Close);
    closed->hide();
    box.setEscapeButton(closed);
    box.exec();
    if (box.clickedButton() == box.button(QMessageBox::Abort))
        return Answer::Abort;
    if (box.clickedButton() == box.button(QMessageBox::Retry))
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
    // A filter of a bare extension (".txt") means the files that have it: as a pattern of
    // its own it would match only a file of that name, and the folder would look empty.
    QString pattern = QString::fromStdString(filter);
    if (pattern.startsWith(QLatin1Char('.')) && !pattern.contains(QLatin1Char('*')) &&
        !pattern.contains(QLatin1Char('(')))
        pattern += QStringLiteral(" (*") + pattern + QLatin1Char(')');
    QFileDialog dialog(nullptr, QString::fromStdString(title), QString::fromStdString(directory),
                       pattern);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDefaultSuffix(QString::fromStdString(defaultSuffix));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first().toStdString();
}
