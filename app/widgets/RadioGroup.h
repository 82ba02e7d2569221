#pragma once

#include <QGroupBox>
#include <QList>
#include <QStringList>

class QRadioButton;

// A framed group of radio buttons addressed by item index, laid out in columns. Every change
// of the index, by a click or from code, emits clicked(); re-selecting the checked item does not.
class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    RadioGroup(const QString& caption, const QStringList& items, int columns, QWidget* parent);

    int itemIndex() const { return itemIndex_; }
    void setItemIndex(int index);
    QRadioButton* button(int index) const { return buttons_.value(index); }
    int count() const { return static_cast<int>(buttons_.size()); }
    // The group's hint also shows over its items.
    void setHint(const QString& text);

signals:
    void clicked();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutButtons();

    QList<QRadioButton*> buttons_;
    int columns_;
    int itemIndex_ = -1;
};
