#include "backend/qt/dialogs.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QFileSystemModel>
#include <QDir>
#include <QHeaderView>
#include <QTimer>
#include <QTreeView>

#include <windows.h>

namespace win16::qt {

// A DOS path has no blank to wrap at: a zero-width space after each "\"
// lets the box break the line there, so that a long path wraps inside a box
// of the usual width instead of widening it past the screen. Any other run
// of characters without a break gets one every so often, for the same end.
static QString withLineBreaks(const QString& text)
{
    constexpr int kLongestRun = 32;
    const QChar breakHere(0x200B);
    QString out;
    out.reserve(text.size() + text.size() / 8);
    int run = 0;
    for (QChar c : text) {
        out += c;
        if (c == ' ' || c == '\n') {
            run = 0;
        } else if (c == '\\' || ++run == kLongestRun) {
            out += breakHere;
            run = 0;
        }
    }
    return out;
}

QMessageBox* makeMessageBox(const backend::MessageBoxInfo& info, QWidget* owner, Sink sink)
{
    auto* box = new QMessageBox(owner);
    box->setWindowTitle(QString::fromLatin1(info.caption));
    box->setText(withLineBreaks(QString::fromLatin1(info.text).replace("\r\n", "\n").replace('\r', '\n')));
    switch (info.style & 0x00F0) {
    case MB_ICONHAND: box->setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box->setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box->setIcon(QMessageBox::Warning); break;
    case MB_ICONASTERISK: box->setIcon(QMessageBox::Information); break;
    default: box->setIcon(QMessageBox::NoIcon);
    }
    static const std::pair<int, QMessageBox::StandardButton> kinds[] = {
        {IDOK, QMessageBox::Ok},         {IDCANCEL, QMessageBox::Cancel}, {IDABORT, QMessageBox::Abort},
        {IDRETRY, QMessageBox::Retry},   {IDIGNORE, QMessageBox::Ignore}, {IDYES, QMessageBox::Yes},
        {IDNO, QMessageBox::No},
    };
    for (size_t i = 0; i < info.buttons.size(); i++) {
        int result = info.buttons[i];
        QAbstractButton* b = nullptr;
        for (auto [id, std] : kinds)
            if (id == result)
                b = box->addButton(std);
        if (!b)
            b = box->addButton(QString::number(result), QMessageBox::AcceptRole);
        b->setProperty("win16Result", result);
        if (int(i) == info.defaultButton)
            if (auto* pb = qobject_cast<QPushButton*>(b))
                box->setDefaultButton(pb);
    }
    uint16_t token = info.box;
    QObject::connect(box, &QMessageBox::buttonClicked, box, [sink, token](QAbstractButton* b) {
        InputEvent ev;
        ev.type = InputEvent::BoxResult;
        ev.box = token;
        ev.result = b->property("win16Result").toInt();
        sink(ev);
    });
    // The layer's modal rule: an owned box blocks its owner, an ownerless one the program.
    box->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    return box;
}

QString caseless(const QString& pattern)
{
    QString out;
    for (QChar c : pattern) {
        if (c.isLetter() && c.toLower() != c.toUpper())
            out += QString("[%1%2]").arg(c.toUpper()).arg(c.toLower());
        else
            out += c;
    }
    return out;
}

void ListedFiles::setListing(const QString& folder, const QStringList& files)
{
    folder_ = folder;
    files_ = QSet<QString>(files.begin(), files.end());
    invalidateFilter();
}

bool ListedFiles::filterAcceptsRow(int row, const QModelIndex& parent) const
{
    auto* fs = qobject_cast<QFileSystemModel*>(sourceModel());
    QModelIndex idx = sourceModel()->index(row, 0, parent);
    if (!fs || fs->isDir(idx))
        return true;
    return fs->filePath(parent) == folder_ && files_.contains(fs->fileName(idx));
}

static bool hasWildcard(const QString& s)
{
    return s.contains('*') || s.contains('?');
}

FileDialog::FileDialog(const backend::FileDialogInfo& info, QWidget* owner, Sink sink)
    : QFileDialog(owner), token_(info.dialog), sink_(std::move(sink))
{
    // The widget dialog on every desktop, so that the layer's rules and the
    // tests see the same dialog; existence and overwrite checks are the layer's.
    setOption(QFileDialog::DontUseNativeDialog);
    setOption(QFileDialog::DontConfirmOverwrite);
    setOption(QFileDialog::HideNameFilterDetails);
    // A folder of links made for listing has nothing to rename or delete.
    setOption(QFileDialog::ReadOnly, info.listingOnly);
    setFileMode(QFileDialog::AnyFile);
    setAcceptMode(info.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    setWindowTitle(QString::fromLatin1(info.title.empty() ? (info.save ? "Save As" : "Open") : info.title));
    listed_ = new ListedFiles;
    setProxyModel(listed_);  // the dialog takes ownership

    for (const auto& f : info.filters) {
        QStringList pats;
        for (const QString& p : QString::fromLatin1(f.pattern).split(';', Qt::SkipEmptyParts))
            pats << caseless(p.trimmed());
        descriptions_ << QString::fromLatin1(f.description);
        filters_ << descriptions_.back() + " (" + pats.join(' ') + ")";
    }
    if (!filters_.isEmpty()) {
        setNameFilters(filters_);
        int i = std::clamp(info.filterIndex, 1, int(filters_.size())) - 1;
        selectNameFilter(filters_[i]);
    }
    if (QLineEdit* e = nameField())
        e->setText(QString::fromLatin1(info.fileText));
    // The columns of the detailed list as wide as what they show.
    if (auto* tree = findChild<QTreeView*>("treeView")) {
        tree->header()->setStretchLastSection(false);
        tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    }
    connect(this, &QFileDialog::filterSelected, this, [this] {
        // A new file type replaces a wildcard in the name field, as on Windows.
        if (QLineEdit* e = nameField(); e && hasWildcard(e->text()))
            e->clear();
        InputEvent ev;
        ev.type = InputEvent::FileFilter;
        ev.dialog = token_;
        ev.filterIndex = filterIndex();
        sink_(ev);
    });
    // Every way to another folder (the list, the path box, the side bar, a
    // folder name typed) sets the model's root.
    auto* fs = qobject_cast<QFileSystemModel*>(listed_->sourceModel());
    connect(fs, &QFileSystemModel::rootPathChanged, this, [this](const QString& folder) {
        if (folder == listedFolder_)
            return;
        InputEvent ev;
        ev.type = InputEvent::FileFolder;
        ev.dialog = token_;
        ev.path = QDir(folder).absolutePath().toLocal8Bit().toStdString();
        sink_(ev);
    });
    // Two changes of folder in quick succession (up from one by Backspace,
    // then to the layer's list of the folder above) can leave the list
    // rooted at the top of the file system on a busy machine, showing "/".
    // Once what is queued has run, and once the model has read the folder,
    // the list is rooted at the layer's folder again.
    connect(fs, &QFileSystemModel::directoryLoaded, this, [this](const QString& folder) {
        if (QDir(folder).absolutePath() == listedFolder_)
            rootListAgain();
    });
    showList(info);
    setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
}

void FileDialog::showList(const backend::FileDialogInfo& info)
{
    listedFolder_ = QDir(QString::fromLocal8Bit(info.initialDirHost)).absolutePath();
    QStringList files;
    for (const std::string& name : info.listedFiles)
        files << QString::fromLocal8Bit(name);
    listed_->setListing(listedFolder_, files);
    // The folder's every file reaches the list, which shows the layer's
    // choice; the dialog's own filter would hide what a wildcard lists.
    if (auto* fs = qobject_cast<QFileSystemModel*>(listed_->sourceModel()))
        fs->setNameFilters({});
    // A folder made for listing has nothing to rename or delete.
    setOption(QFileDialog::ReadOnly, info.listingOnly);
    if (!info.initialDirHost.empty() && directory().absolutePath() != listedFolder_)
        setDirectory(listedFolder_);
    QTimer::singleShot(0, this, [this] { rootListAgain(); });
}

void FileDialog::rootListAgain()
{
    auto* fs = qobject_cast<QFileSystemModel*>(listed_->sourceModel());
    if (!fs || listedFolder_.isEmpty() || directory().absolutePath() != listedFolder_)
        return;
    const QModelIndex root = listed_->mapFromSource(fs->index(listedFolder_));
    if (!root.isValid())
        return;
    for (QAbstractItemView* view : findChildren<QAbstractItemView*>())
        if ((view->objectName() == "treeView" || view->objectName() == "listView") && view->rootIndex() != root)
            view->setRootIndex(root);
}

QLineEdit* FileDialog::nameField() const
{
    return findChild<QLineEdit*>("fileNameEdit");
}

int FileDialog::filterIndex() const
{
    // With the details hidden the dialog may give the description alone.
    QString sel = selectedNameFilter();
    for (int i = 0; i < filters_.size(); i++)
        if (sel == filters_[i] || sel == descriptions_[i])
            return i + 1;
    return 1;
}

void FileDialog::accept()
{
    QLineEdit* e = nameField();
    QString text = e ? e->text().trimmed() : QString();
    QString path;
    // A wildcard, or a DOS path, typed into the field goes to the layer as
    // it stands: the layer lists what a wildcard matches.
    if (hasWildcard(text) || (text.size() >= 2 && text[1] == ':' && text[0].isLetter())) {
        path = text;
    } else {
        // The typed name, or the file picked in the list, against the folder shown.
        QStringList files = selectedFiles();
        if (files.isEmpty())
            return;
        path = files.first();
        QFileInfo fi(path);
        if (fi.isDir()) {
            setDirectory(fi.absoluteFilePath());
            if (e)
                e->clear();
            return;
        }
    }
    InputEvent ev;
    ev.type = InputEvent::FileResult;
    ev.dialog = token_;
    ev.path = path.toLocal8Bit().toStdString();
    ev.filterIndex = filterIndex();
    sink_(ev);
}

void FileDialog::reject()
{
    InputEvent ev;
    ev.type = InputEvent::FileResult;
    ev.dialog = token_;
    ev.cancel = true;
    ev.filterIndex = filterIndex();
    sink_(ev);
}

}  // namespace win16::qt
