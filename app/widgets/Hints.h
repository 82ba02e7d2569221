#pragma once

#include <QObject>
#include <QString>

class QWidget;

// The application's hint switch: tool tips show only while it is on, each for hidePauseMs.
class Hints : public QObject {
    Q_OBJECT
public:
    explicit Hints(QObject* parent = nullptr);

    // A tip that tells a state rather than explains a control (a failure's reason) shows
    // whether or not hints are on.
    static void markAsState(QWidget* widget);

    bool showHint() const { return showHint_; }
    void setShowHint(bool on) { showHint_ = on; }
    int hintHidePause() const { return hidePauseMs_; }
    void setHintHidePause(int ms) { hidePauseMs_ = ms; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool showHint_ = true;
    int hidePauseMs_ = 2500;
    QString shownHint_; // the last hint shown
};
