#pragma once

#include <QWidget>

class QAbstractButton;
class QLabel;

// The cell of one navigation row: its title (the text field) and, over the whole cell, a
// borderless button without a title that takes every click on the row. The list makes one
// per row and keeps it, so a row drawn again keeps its one button. Main thread only.
class NavigationCellView : public QWidget
{
    Q_OBJECT

public:
    explicit NavigationCellView(QWidget *parent = nullptr);

    QLabel *textField() const { return m_textField; }
    QAbstractButton *button() const { return m_button; }

    void setText(const QString &text);
    QString text() const;
    void setTextColor(const QColor &color);
    QColor textColor() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *m_textField = nullptr;
    QAbstractButton *m_button = nullptr;
};
