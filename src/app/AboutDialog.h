#pragma once
// The about box of the console's menu: the program's icon, two lines about the product, OK.
#include <QDialog>

namespace app {

class AboutDialog final : public QDialog {
    Q_OBJECT
  public:
    explicit AboutDialog(QWidget* parent = nullptr);
};

}  // namespace app
