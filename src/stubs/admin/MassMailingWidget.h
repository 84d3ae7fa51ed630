#pragma once

#include <QWidget>

namespace Administration {

// Stands in for the mass-mailing page until the administration views land.
class MassMailingWidget : public QWidget {
    Q_OBJECT
public:
    explicit MassMailingWidget(QWidget *parent = nullptr);
};

} // namespace Administration
