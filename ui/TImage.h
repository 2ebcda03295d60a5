#pragma once
// Placeholder until the picture control lands.
#include <QWidget>
class TImage : public QWidget {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent = nullptr) : QWidget(parent) {}
};
