#pragma once
// A list of lesson rows (ClassItem): the lessons of the selected day beside
// the calendar, or of the pressed course in the course page. The course page
// clears the list and adds fresh rows; the day panel shows each answer with
// ShowRooms, which keeps the rows that stay.
#include "app/SessionRecords.h"

#include <QWidget>

#include <vector>

class QListWidget;

class ClassInfoWdg : public QWidget {
    Q_OBJECT

public:
    explicit ClassInfoWdg(QWidget* parent = nullptr);

    // Appends one row per lesson (the list is not cleared first).
    void SetRooms(std::vector<RoomInfo> rooms);
    void ClearRooms();
    void AddItem(RoomInfo info);
    // Makes the list show these lessons, in this order, keeping the row of
    // every lesson that is still there at its place: a row whose lesson did
    // not change is left alone (a press on its button goes on, its countdown
    // runs on), one whose lesson changed is filled again in place; rows are
    // made or removed only for lessons that came or went.
    void ShowRooms(const std::vector<RoomInfo>& rooms);
    QListWidget* List() const { return m_list; }

signals:
    void sgUpdateData(QString coursid, QString groupid);

public slots:
    void onUpdateTimer(int) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void insertRow(int at, const RoomInfo& info);
    void removeRow(int at);

    QListWidget* m_list = nullptr;  // GUI thread only
};
