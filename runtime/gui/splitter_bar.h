#pragma once
// A separator line: button face with a one-pixel raised edge. Disabled, it looks as enabled.
#include <QWidget>

namespace rt::gui {

class SplitterBar : public QWidget {
    Q_OBJECT
public:
    explicit SplitterBar(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace rt::gui
