#pragma once
// Placeholder until the control lands.
#include <QAbstractScrollArea>
class TDBGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TDBGrid(QWidget* parent = nullptr) : QAbstractScrollArea(parent) {}
};
