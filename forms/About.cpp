/*
 * Builds the whole about dialog in its constructor as one column of widgets, from the title
 * picture down to the button that closes it. The widgets are children of the dialog, so they are
 * deleted with it.
 */
#include "forms/About.h"

#include "forms/TitlePicture.h"

#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessellon::forms {

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent) {
    setObjectName("AboutForm");
    setWindowTitle("About");
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);

    auto* title = new QLabel(this);
    title->setObjectName("ProgramIcon");
    title->setPixmap(QPixmap::fromImage(titlePicture().toImage()));
    title->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    layout->addWidget(title, 0, Qt::AlignHCenter);

    auto* product = new QLabel("Tessellon", this);
    product->setObjectName("ProductName");
    // font() gives a reference to the label's font and this line copies it, so nothing changes on
    // screen until setFont hands the copy back. A 9-point font becomes 15 points.
    QFont big = product->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    product->setFont(big);
    layout->addWidget(product, 0, Qt::AlignHCenter);

    auto* version = new QLabel("Version 1.4", this);
    version->setObjectName("Version");
    layout->addWidget(version, 0, Qt::AlignHCenter);

    auto* credits = new QLabel("Random-dot stereograms from colour-coded depth pictures.\n\n"
                               "Written by the Tessellon developers.\n"
                               "Thanks to everyone who tried the early versions\n"
                               "and sent in their depth pictures.",
                               this);
    credits->setObjectName("Comments");
    credits->setAlignment(Qt::AlignHCenter);
    layout->addWidget(credits);

    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("OKButton");
    // As the default button it also answers Enter; Escape closes the dialog through QDialog's own
    // reject.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignHCenter);

    // The dialog is held at the layout's size hint, so the user cannot resize it and it follows
    // the contents when fonts or texts need more room.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

} // namespace tessellon::forms
