#include "home/ClassInfoWdg.h"

#include "home/ClassItem.h"
#include "widgets/StyledBackground.h"

#include <QEvent>
#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

namespace {

constexpr int kRowHeight = 100;

// A lesson keeps its row while its room is listed.
bool sameRoom(const RoomInfo& a, const RoomInfo& b) { return a.isTmp == b.isTmp && a.room_id == b.room_id; }

bool sameTeachers(const std::vector<TeacherInfo>& a, const std::vector<TeacherInfo>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const TeacherInfo& x, const TeacherInfo& y) {
        return std::tie(x.user_id, x.head_img, x.name, x.nick) == std::tie(y.user_id, y.head_img, y.name, y.nick);
    });
}

bool sameLesson(const RoomInfo& a, const RoomInfo& b)
{
    return std::tie(a.isTmp, a.course_id, a.group_id, a.room_id, a.room_name, a.room_type, a.status, a.begin, a.end,
                    a.enterts) == std::tie(b.isTmp, b.course_id, b.group_id, b.room_id, b.room_name, b.room_type,
                                           b.status, b.begin, b.end, b.enterts) &&
           sameTeachers(a.teacher, b.teacher);
}

ClassItem* rowAt(QListWidget* list, int i) { return qobject_cast<ClassItem*>(list->itemWidget(list->item(i))); }

}  // namespace

ClassInfoWdg::ClassInfoWdg(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 20, 10, 10);
    layout->setSpacing(0);
    m_list = new QListWidget(this);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSpacing(0);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setResizeMode(QListView::Adjust);
    // A slim scroll bar, and rows as wide as the viewport beside it: the
    // row's buttons at its right end stay whole when the bar shows.
    m_list->setStyleSheet(
        "QListWidget::Item{border-bottom: 1px solid #E7E7E7; }"
        "QScrollBar:vertical{width:6px;background:transparent;margin:0px;border:none;}"
        "QScrollBar::handle:vertical{background:rgba(93,192,186,0.45);border-radius:3px;min-height:30px;}"
        "QScrollBar::handle:vertical:hover{background:#5DC0BA;}"
        "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0px;}"
        "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:transparent;}");
    m_list->viewport()->installEventFilter(this);
    layout->addWidget(m_list, 1);
    QFont f(QString::fromUtf8("微软雅黑"));
    f.setPointSize(10);
    setFont(f);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(250, 250, 250));
    setPalette(p);
    setAutoFillBackground(true);
    installEventFilter(this);
}

void ClassInfoWdg::SetRooms(std::vector<RoomInfo> rooms)
{
    for (RoomInfo& r : rooms)
        AddItem(std::move(r));
}

void ClassInfoWdg::ClearRooms() { m_list->clear(); }

void ClassInfoWdg::AddItem(RoomInfo info) { insertRow(m_list->count(), info); }

void ClassInfoWdg::insertRow(int at, const RoomInfo& info)
{
    auto* item = new QListWidgetItem;
    m_list->insertItem(at, item);
    auto* row = new ClassItem;
    item->setSizeHint(QSize(m_list->viewport()->width(), kRowHeight));
    row->setFixedWidth(m_list->viewport()->width());
    m_list->setItemWidget(item, row);
    row->InitUI(info);
    connect(row, &ClassItem::sgUpdateData, this, &ClassInfoWdg::sgUpdateData);
}

void ClassInfoWdg::removeRow(int at)
{
    // The list deletes the row later; until then it asks for nothing.
    if (ClassItem* row = rowAt(m_list, at))
        row->disconnect(this);
    delete m_list->takeItem(at);
}

void ClassInfoWdg::ShowRooms(const std::vector<RoomInfo>& rooms)
{
    // Rows of rooms no longer listed go first, so that the walk below finds
    // every kept row at or after its new place.
    for (int i = m_list->count() - 1; i >= 0; --i) {
        ClassItem* row = rowAt(m_list, i);
        const bool listed = row && std::any_of(rooms.begin(), rooms.end(),
                                                [row](const RoomInfo& r) { return sameRoom(r, row->Given()); });
        if (!listed)
            removeRow(i);
    }
    for (int i = 0; i < int(rooms.size()); ++i) {
        const RoomInfo& room = rooms[size_t(i)];
        ClassItem* row = i < m_list->count() ? rowAt(m_list, i) : nullptr;
        if (row && sameRoom(room, row->Given())) {
            if (!sameLesson(room, row->Given()))
                row->InitUI(room);
            continue;
        }
        // A room listed further down moved up: its row is made again here.
        for (int j = i + 1; j < m_list->count(); ++j) {
            ClassItem* later = rowAt(m_list, j);
            if (later && sameRoom(room, later->Given())) {
                removeRow(j);
                break;
            }
        }
        insertRow(i, room);
    }
    while (m_list->count() > int(rooms.size()))
        removeRow(m_list->count() - 1);
}

bool ClassInfoWdg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && (watched == this || watched == m_list->viewport())) {
        for (int i = 0; i < m_list->count(); ++i) {
            if (QWidget* row = m_list->itemWidget(m_list->item(i)))
                row->setFixedWidth(m_list->viewport()->width());
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ClassInfoWdg::paintEvent(QPaintEvent*) { PaintStyledBackground(this); }
