#include "forms/Generate.h"

namespace tessellon::forms {

TGenerateListForm::TGenerateListForm(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("GenerateListForm");
    setWindowTitle("Generate List");
    resize(420, 330);
}

} // namespace tessellon::forms
