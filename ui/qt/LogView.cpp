#include "LogView.h"

#include <algorithm>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QKeySequence>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include "texts/Texts.h"

namespace ui::qt {

int LogLines::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

QVariant LogLines::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || role != Qt::DisplayRole) return {};
    const std::string_view line = lines_[static_cast<size_t>(index.row())];
    return QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
}

Qt::ItemFlags LogLines::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void LogLines::append(const tk::LineBuffer& lines, size_t from) {
    if (from >= lines.size()) return;
    const int first = rowCount();
    beginInsertRows({}, first, first + static_cast<int>(lines.size() - from) - 1);
    for (size_t i = from; i < lines.size(); ++i) lines_.append(lines[i]);
    endInsertRows();
}

void LogLines::dropOldest(size_t count) {
    count = std::min(count, lines_.size());
    if (count == 0) return;
    beginRemoveRows({}, 0, static_cast<int>(count) - 1);
    lines_.dropFront(count);
    endRemoveRows();
}

void LogLines::reset(const tk::LineBuffer& lines) {
    beginResetModel();
    lines_ = lines;
    endResetModel();
}

namespace {

// Rows as close as the lines of a text field: the font's height, no room for a frame around each.
class LineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), option.fontMetrics.height()};
    }
};

// The menu's entries from the catalogue, as the Windows log has them.
QString MenuText(texts::Msg m) { return QString::fromStdString(texts::Text(m)); }

}  // namespace

LogView::LogView(QWidget* parent) : QListView(parent) {
    setModel(&lines_);
    setItemDelegate(new LineDelegate(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTextElideMode(Qt::ElideRight);
    setWordWrap(false);

    auto* copyAction = new QAction(MenuText(texts::Msg::LogMenuCopy), this);
    connect(copyAction, &QAction::triggered, this, &LogView::copy);
    auto* selectAllAction = new QAction(MenuText(texts::Msg::LogMenuSelectAll), this);
    connect(selectAllAction, &QAction::triggered, this, &QAbstractItemView::selectAll);
    addAction(copyAction);
    addAction(selectAllAction);
    setContextMenuPolicy(Qt::ActionsContextMenu);

    // At the end (or pulled back to it) the log follows its newest line; scrolled up, it stays.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int value) { followEnd_ = value >= verticalScrollBar()->maximum(); });
}

QString LogView::text() const {
    const tk::LineBuffer& all = lines_.lines();
    return QString::fromStdString(all.joined(0, all.size(), "\n"));
}

QString LogView::selectedText() const {
    std::vector<size_t> rows;
    for (const QItemSelectionRange& range : selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row) rows.push_back(static_cast<size_t>(row));
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return QString::fromStdString(lines_.lines().joined(rows, "\n"));
}

void LogView::copy() const {
    if (selectionModel()->hasSelection()) QApplication::clipboard()->setText(selectedText());
}

void LogView::keyPressEvent(QKeyEvent* event) {
    // The list's own copy takes only the current line; the log's takes every selected one.
    if (event->matches(QKeySequence::Copy)) {
        copy();
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void LogView::dropOldest(size_t count) {
    // Scrolled up, the user keeps the lines in sight when older ones go above them.
    const int top = verticalScrollBar()->value();
    lines_.dropOldest(count);
    if (!followEnd_ && verticalScrollMode() == ScrollPerItem)
        verticalScrollBar()->setValue(std::max(0, top - static_cast<int>(count)));
}

void LogView::updateGeometries() {
    const bool follow = followEnd_;
    QListView::updateGeometries();
    if (follow) verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

}  // namespace ui::qt
