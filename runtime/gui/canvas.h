#pragma once
// A canvas: no border, a background colour, and a background picture drawn at its own size from
// the top-left corner. It keeps the decoded picture, never an off-screen copy of itself.
#include <QWidget>

#include "runtime/core/bytes.h"
#include "runtime/core/pictures/picture.h"

namespace rt::gui {

class Canvas : public QWidget {
    Q_OBJECT
public:
    explicit Canvas(QWidget* parent);

    // Bytes that do not decode leave only the background colour.
    void setBackgroundPicture(const Bytes& bytes);
    // Starts decoding bytes that a canvas is to be given, on a thread of its own, while the GUI
    // thread goes on; the canvas given the same bytes takes that picture, waiting for it if need
    // be. Whatever goes wrong there, the canvas decodes them itself.
    static void decodeAhead(const Bytes& bytes);
    const pictures::Picture& backgroundPicture() const { return picture_; }
    void setBackgroundColour(const QColor& colour);
    QColor backgroundColour() const { return background_; }

    void setOuterWidth(int width);
    void setOuterHeight(int height);

    // Background colour and picture for region (canvas coordinates), into painter at the same
    // coordinates. The screen and the snapshot both paint through here.
    void render(QPainter& painter, const QRect& region) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    pictures::Picture picture_;
    QColor background_;
};

} // namespace rt::gui
