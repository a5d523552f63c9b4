#pragma once

#include <QStyledItemDelegate>

namespace nimbrel {

// The entries of the settings dialog's language box: the flag of the language centred in
// a 25-pixel column at the left, the name after it, on the list's background (the
// highlight when chosen). Entries are 15 pixels high.
class TLanguageItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kFlagColumn = 25;
    static constexpr int kItemHeight = 15;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace nimbrel
