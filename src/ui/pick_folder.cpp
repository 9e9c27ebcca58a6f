/*
 * Builds a new dialog on each call, runs it modally and turns the tree's current index into a
 * path. The model feeds the tree, and the tree's selection model drives the status line, so moving
 * the selection shows the path it stands on. Paths go in through DisplayPath and come out through
 * NativePath, which looks a name that isn't valid UTF-8 up on disk.
 */
#include "ui/pick_folder.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QTreeView>
#include <QVBoxLayout>

#include "ui/native_path.h"

namespace korvalin {

std::string PickFolder(QWidget* owner, const std::string& title, const std::string& initialFolder) {
    QDialog dialog(owner);
    dialog.setObjectName("PickFolder");
    dialog.setWindowTitle("Browse for Folder");

    // The widgets and the model are children of the dialog, which deletes them when it leaves
    // scope, whichever return is taken.
    auto* titleLabel = new QLabel(QString::fromStdString(title), &dialog);
    titleLabel->setObjectName("Title");
    titleLabel->setWordWrap(true);

    auto* model = new QFileSystemModel(&dialog);
    model->setFilter(QDir::Dirs | QDir::NoDotAndDotDot);
    model->setRootPath("/");

    auto* tree = new QTreeView(&dialog);
    tree->setObjectName("Folders");
    tree->setModel(model);
    tree->setHeaderHidden(true);
    for (int column = 1; column < model->columnCount(); ++column) tree->hideColumn(column);

    auto* status = new QLabel(&dialog);
    status->setObjectName("Status");
    status->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(titleLabel);
    layout->addWidget(tree, 1);
    layout->addWidget(status);
    layout->addWidget(buttons);
    dialog.resize(360, 420);

    // setModel gives the tree its selection model, so this must come after it; it comes before the
    // first selection below so that the status line shows that folder too.
    QObject::connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, status,
                     [model, status](const QModelIndex& current) {
                         if (current.isValid()) status->setText(model->filePath(current));
                     });

    // Something is always selected from the start: a tree without a current
    // item takes its first one, the root "/", as soon as it has the focus,
    // and OK would then give the root.
    QModelIndex initial;
    if (!initialFolder.empty()) initial = model->index(DisplayPath(initialFolder));
    if (!initial.isValid()) initial = model->index(QDir::homePath());
    if (initial.isValid()) {
        tree->setCurrentIndex(initial);
        tree->scrollTo(initial, QAbstractItemView::PositionAtCenter);
    }

    if (dialog.exec() != QDialog::Accepted) return {};
    const QModelIndex chosen = tree->currentIndex();
    // OK without a current item gives the same empty text as Cancel, so a caller can't tell the
    // two apart.
    if (!chosen.isValid()) return {};
    return NativePath(model->filePath(chosen));
}

}  // namespace korvalin
