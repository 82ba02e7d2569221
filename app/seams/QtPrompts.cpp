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

int QtPrompts::runShown(QDialog& dialog, std::function<void()> answer)
{
    shown_.push_back({&dialog, std::move(answer)});
    const int result = dialog.exec();
    std::erase_if(shown_, [&dialog](const Shown& s) { return !s.dialog || s.dialog == &dialog; });
    return result;
}

void QtPrompts::endAll()
{
    ending_ = true;
    // Innermost first: each answer ends its own dialog's loop, the outer ones then return
    // in turn.
    const std::vector<Shown> shown = shown_;
    for (auto it = shown.rbegin(); it != shown.rend(); ++it)
        if (it->dialog && it->dialog->isVisible())
            it->answer();
}

cyclerlink::Prompts::Answer QtPrompts::warningAbortRetry(const std::string& text)
{
    return warningAbortRetryWithDetails(text, {});
}

cyclerlink::Prompts::Answer QtPrompts::warningAbortRetryWithDetails(const std::string& text,
                                                                    const std::string& details)
{
    if (ending_)
        return Answer::Abort;
    QMessageBox box(QMessageBox::Warning, applicationTitle(), QString::fromStdString(text),
                    QMessageBox::Abort | QMessageBox::Retry);
    box.setObjectName("WarningAbortRetry");
    box.setInformativeText(QString::fromStdString(details));
    // Qt would make Abort the escape button, so closing the box or pressing Escape would
    // read as Abort. The caller tells a close from Abort: closing clicks this hidden
    // button instead.
    QPushButton* closed = box.addButton(QMessageBox::Close);
    closed->hide();
    box.setEscapeButton(closed);
    QAbstractButton* abort = box.button(QMessageBox::Abort);
    runShown(box, [abort] { abort->click(); });
    if (ending_ || box.clickedButton() == abort)
        return Answer::Abort;
    if (box.clickedButton() == box.button(QMessageBox::Retry))
        return Answer::Retry;
    return Answer::Closed;
}

void QtPrompts::message(const std::string& text)
{
    if (ending_)
        return;
    QMessageBox box(QMessageBox::NoIcon, applicationTitle(), QString::fromStdString(text),
                    QMessageBox::Ok);
    box.setObjectName("MessageBox");
    QAbstractButton* ok = box.button(QMessageBox::Ok);
    runShown(box, [ok] { ok->click(); });
}

bool QtPrompts::question(const std::string& text)
{
    if (ending_)
        return false;
    QMessageBox box(QMessageBox::Question, applicationTitle(), QString::fromStdString(text),
                    QMessageBox::Yes | QMessageBox::No);
    box.setObjectName("QuestionYesNo");
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    QAbstractButton* no = box.button(QMessageBox::No);
    runShown(box, [no] { no->click(); });
    return !ending_ && box.clickedButton() == box.button(QMessageBox::Yes);
}

std::optional<std::string> QtPrompts::openFile(const std::string& title, const std::string& filter,
                                               const std::string& defaultSuffix,
                                               const std::string& directory)
{
    if (ending_)
        return std::nullopt;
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
    const int result = runShown(dialog, [&dialog] { dialog.reject(); });
    if (ending_ || result != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first().toStdString();
}
