#pragma once
// A button that shows its colour. A click opens a palette of preset colours with an entry
// "其它颜色..." that opens the colour dialog. colourChosen() comes on every confirmed choice,
// also of the colour already current; a cancelled choice brings nothing.
#include <QAbstractButton>
#include <QPointer>

#include "runtime/gui/values.h"

namespace rt::gui {

class ColourPicker : public QAbstractButton {
    Q_OBJECT
public:
    explicit ColourPicker(QWidget* parent);

    void setColour(ColourValue colour);
    ColourValue colour() const { return colour_; }

    // The preset colours of the palette, row by row.
    static const std::vector<ColourValue>& presetColours();
    // The open palette, or nothing.
    QWidget* palettePopup() const { return popup_.data(); }
    // The colour dialog behind "其它颜色...", modal; confirming it is a choice.
    void chooseOtherColour();

signals:
    void colourChosen();

protected:
    void paintEvent(QPaintEvent* event) override;
    QSize sizeHint() const override;

private:
    void openPalette();
    void confirm(ColourValue colour);

    ColourValue colour_ = 0;
    QPointer<QWidget> popup_;
};

} // namespace rt::gui
