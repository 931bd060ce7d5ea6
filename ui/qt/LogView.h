// The window's log: a read-only list of lines, one text line a row, drawn only where it is in
// sight. It keeps its own copy of the lines, end to end in blocks, because the window may
// paint while a handler off its thread changes the memo it shows.
#pragma once

#include <cstddef>
#include <string>

#include <QAbstractListModel>
#include <QListView>

#include "ui/toolkit/LineBuffer.h"

namespace ui::qt {

class LogLines : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const tk::LineBuffer& lines() const { return lines_; }
    // Appends lines[from...].
    void append(const tk::LineBuffer& lines, size_t from);
    void dropOldest(size_t count);
    void reset(const tk::LineBuffer& lines);

private:
    tk::LineBuffer lines_;
};

class LogView : public QListView {
    Q_OBJECT
public:
    explicit LogView(QWidget* parent = nullptr);

    const LogLines& lines() const { return lines_; }
    void append(const tk::LineBuffer& lines, size_t from) { lines_.append(lines, from); }
    void dropOldest(size_t count);
    void reset(const tk::LineBuffer& lines) { lines_.reset(lines); }
    // Every line, and the selected ones in their order, each joined by newlines: what Ctrl+A
    // and Ctrl+C put on the clipboard.
    QString text() const;
    QString selectedText() const;
    void copy() const;
    // Shows the newest line as lines come, until the user scrolls away from the end.
    bool followsEnd() const { return followEnd_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void updateGeometries() override;

private:
    LogLines lines_;
    bool followEnd_ = true;
};

}  // namespace ui::qt
