#include "settings_window/language_item_delegate.h"

#include <QIcon>
#include <QPainter>

namespace nimbrel {

void TLanguageItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const
{
    const QRect r = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& pal = option.palette;
    const QColor back = pal.color(selected ? QPalette::Highlight : QPalette::Base);
    const QColor text = pal.color(selected ? QPalette::HighlightedText : QPalette::Text);
    painter->save();
    painter->fillRect(r, back);

    painter->setPen(text);
    painter->setFont(option.font);
    painter->drawText(QRect(r.left() + kFlagColumn, r.top(), r.width() - kFlagColumn, r.height()),
                      Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                      index.data(Qt::DisplayRole).toString());

    // The flag at its own size, opaque on the entry's background.
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    const QList<QSize> sizes = icon.availableSizes();
    if (!icon.isNull() && !sizes.isEmpty()) {
        const QSize size = sizes.first();
        QImage flag(size, QImage::Format_RGB32);
        flag.fill(back);
        {
            QPainter onFlag(&flag);
            onFlag.drawPixmap(0, 0, icon.pixmap(size));
        }
        painter->drawImage(r.left() + (kFlagColumn - size.width()) / 2,
                           r.top() + (r.height() - size.height()) / 2, flag);
    }
    painter->restore();
}

QSize TLanguageItemDelegate::sizeHint(const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const
{
    return QSize(QStyledItemDelegate::sizeHint(option, index).width() + kFlagColumn, kItemHeight);
}

} // namespace nimbrel
