// The Qt window's components as the tests and the benchmark reach them:
// the window keeps them to itself.
#pragma once

#include "main/main.h"

namespace zelvo {

// A window's components, which it keeps to itself.
struct TForm1Access {
  explicit TForm1Access(const TForm1& form)
      : OpenDialog1(form.OpenDialog1),
        Button1(form.Button1),
        Edit1(form.Edit1),
        Label1(form.Label1),
        Button2(form.Button2),
        Label2(form.Label2),
        Label3(form.Label3),
        Label4(form.Label4),
        ProgressBar1(form.ProgressBar1) {}

  QFileDialog* OpenDialog1;
  QPushButton* Button1;
  QLineEdit* Edit1;
  QLabel* Label1;
  QPushButton* Button2;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* Label4;
  QProgressBar* ProgressBar1;
};

}  // namespace zelvo
