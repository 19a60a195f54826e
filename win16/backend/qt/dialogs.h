// The host's message boxes and file dialogs, shown for the layer's modal
// loops: they report their result and close only when the layer says so.
#pragma once

#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QSet>
#include <QSortFilterProxyModel>

#include "backend/qt/hostwindow.h"

namespace win16::qt {

QMessageBox* makeMessageBox(const backend::MessageBoxInfo& info, QWidget* owner, Sink sink);

// "*.MP2" as a pattern that matches regardless of case, as on DOS.
QString caseless(const QString& pattern);

// Shows, of the folder the layer listed, the folders and the files it
// named; the files of any other folder wait for the layer's list.
class ListedFiles : public QSortFilterProxyModel {
public:
    void setListing(const QString& folder, const QStringList& files);
    bool lists(const QString& name) const { return files_.contains(name); }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override;

private:
    QString folder_;
    QSet<QString> files_;
};

class FileDialog : public QFileDialog {
public:
    FileDialog(const backend::FileDialogInfo& info, QWidget* owner, Sink sink);
    uint16_t token() const { return token_; }
    int filterIndex() const;
    QLineEdit* nameField() const;
    ListedFiles* listed() const { return listed_; }
    // The layer's folder and list, as it decided them.
    void showList(const backend::FileDialogInfo& info);
    // Roots the list at the layer's folder again if it lost it.
    void rootListAgain();

    void accept() override;
    void reject() override;

private:
    uint16_t token_;
    Sink sink_;
    QStringList filters_;
    QStringList descriptions_;
    ListedFiles* listed_;
    QString listedFolder_;  // the host folder of the layer's last list
};

}  // namespace win16::qt
