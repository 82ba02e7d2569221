#pragma once

#include <QFrame>

#include <functional>

class CurveRead;
class QLabel;
class QPushButton;

// What a window shows of a curve's read that takes a while: the file's name, how far the
// read is, and a "Cancel".
class ReadProgress : public QFrame {
    Q_OBJECT
public:
    explicit ReadProgress(QWidget* parent);

    // Shows how far `read` is.
    void showRead(const CurveRead& read);

    QLabel* text;
    QPushButton* cancelButton;
    std::function<void()> cancelled;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange();
};
