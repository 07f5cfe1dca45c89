#include "runtime/gui/drop_down_list.h"

#include <QAbstractItemView>
#include <QEvent>

#include <QStyledItemDelegate>
#include <utility>

#include "runtime/gui/fonts.h"

namespace rt::gui {

namespace {

// Rows one pixel taller than the style's own, drawn as the style draws them.
class TallerRowDelegate : public QAbstractItemDelegate {
public:
    TallerRowDelegate(QAbstractItemDelegate* original, QObject* parent)
        : QAbstractItemDelegate(parent), original_(original) {
        original_->setParent(this);
    }
    QAbstractItemDelegate* release(QObject* newParent) {
        original_->setParent(newParent);
        return std::exchange(original_, nullptr);
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        original_->paint(painter, option, index);
    }
    // Sized by the outline face, whichever face draws the rows: bitmap strikes have taller
    // lines than the layout's fonts.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem sized = option;
        sized.font = outlineFont(option.font);
        sized.fontMetrics = QFontMetrics(sized.font);
        return original_->sizeHint(sized, index) + QSize(0, 1);
    }

private:
    QAbstractItemDelegate* original_;
};

} // namespace

DropDownList::DropDownList(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    setInsertPolicy(QComboBox::NoInsert);
    setFocusPolicy(Qt::ClickFocus);
    wrapDelegate();
    connect(this, &QComboBox::activated, this, [this] { emit entrySelected(); });
}

void DropDownList::wrapDelegate() {
    setItemDelegate(new TallerRowDelegate(itemDelegate(), this));
}

void DropDownList::changeEvent(QEvent* event) {
    if (event->type() != QEvent::StyleChange) {
        QComboBox::changeEvent(event);
        return;
    }
    // Qt swaps the list's delegate for the one the new style wants only when it sees its own.
    if (auto* wrapper = dynamic_cast<TallerRowDelegate*>(itemDelegate())) {
        setItemDelegate(wrapper->release(this));
        delete wrapper;
    }
    QComboBox::changeEvent(event);
    wrapDelegate();
}

void DropDownList::setEntries(const std::vector<Text>& entries) {
    QSignalBlocker quiet(this);
    clear();
    for (const Text& entry : entries)
        addItem(entry.toQString());
}

void DropDownList::select(int index) {
    QSignalBlocker quiet(this);
    setCurrentIndex(index);
}

Text DropDownList::currentText() const {
    return Text::fromQString(QComboBox::currentText());
}

void DropDownList::showPopup() {
    QComboBox::showPopup();
    QWidget* popup = view()->window();
    const int listHeight = std::max(kDropDownHeight - height(), 0);
    // Qt sizes the list by a count of rows; ours is a height in pixels, whatever the font. A list
    // whose rows do not all fit takes the whole height and scrolls.
    int rowsHeight = popup->height() - view()->viewport()->height();
    for (int row = 0; row < count(); ++row)
        rowsHeight += view()->sizeHintForRow(row);
    if (popup->height() > listHeight || rowsHeight > listHeight) {
        popup->setMaximumHeight(listHeight);
        popup->resize(popup->width(), listHeight);
    }
}

} // namespace rt::gui
