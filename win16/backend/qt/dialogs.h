// The host's message boxes and file dialogs, shown for the layer's modal
// loops: they report their result and close only when the layer says so.
#pragma once

#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QSortFilterProxyModel>

#include "backend/qt/hostwindow.h"

namespace win16::qt {

QMessageBox* makeMessageBox(const backend::MessageBoxInfo& info, QWidget* owner, Sink sink);

// "*.MP2" as a pattern that matches regardless of case, as on DOS.
QString caseless(const QString& pattern);

// Hides the files that a wildcard typed into the name field leaves out.
class WildcardFilter : public QSortFilterProxyModel {
public:
    void setWildcard(const QString& w);
    const QString& wildcard() const { return wildcard_; }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override;

private:
    QString wildcard_;
    QList<QRegularExpression> res_;
};

class FileDialog : public QFileDialog {
public:
    FileDialog(const backend::FileDialogInfo& info, QWidget* owner, Sink sink);
    uint16_t token() const { return token_; }
    int filterIndex() const;
    QLineEdit* nameField() const;
    WildcardFilter* wildcard() const { return wildcard_; }

    void accept() override;
    void reject() override;

private:
    uint16_t token_;
    Sink sink_;
    QStringList filters_;
    QStringList descriptions_;
    WildcardFilter* wildcard_;
};

}  // namespace win16::qt
