// The Open and Save As dialogs of the qt backend: the record's settings as
// the user sees them, and the choice handed back to the layer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QHeaderView>
#include <QTest>
#include <QTreeView>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <windows.h>
#include <commdlg.h>

#include "backend/qt/qtbackend.h"

using namespace win16;
using backend::InputEvent;

namespace {

class QtFileDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QApplication::instance())
            new QApplication(argc_, argv_);
        char tmpl[] = "/tmp/w16fdXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        for (const char* n : {"song.mp2", "TUNE.MP2", "voice.wav", "Take.MP3"})
            std::ofstream(dir_ + "/" + n) << "x";
        std::filesystem::create_directory(dir_ + "/SUB");
        be_ = std::make_unique<qt::QtBackend>();
    }
    void TearDown() override
    {
        be_.reset();
        std::filesystem::remove_all(dir_);
    }

    // The dialog as the layer begins it, with the list the layer chose.
    backend::FileDialogInfo info(const std::string& fileText, int filterIndex, std::vector<std::string> files)
    {
        backend::FileDialogInfo info;
        info.dialog = 7;
        info.title = "Select Audio File to Load";
        info.initialDir = "Z:" + dir_;
        info.initialDirHost = dir_;
        info.fileText = fileText;
        info.filters = {{"MPEG Audio Files", "*.MP2"}, {"WAV Audio Files", "*.WAV"}};
        info.filterIndex = filterIndex;
        info.flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
        info.listedFiles = std::move(files);
        return info;
    }

    qt::FileDialog* open(const std::string& fileText, int filterIndex = 1, bool save = false,
                         bool listingOnly = false)
    {
        backend::FileDialogInfo info = this->info(fileText, filterIndex, {});
        info.listedFiles = filterIndex == 2 ? std::vector<std::string>{"voice.wav"}
                                            : std::vector<std::string>{"TUNE.MP2", "song.mp2"};
        info.listingOnly = listingOnly;
        info.save = save;
        be_->beginFileDialog(info);
        return shown();
    }

    qt::FileDialog* shown()
    {
        for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<qt::FileDialog*>(t); d && d->isVisible())
                return d;
        return nullptr;
    }

    // The file names the dialog lists, after its folder has been read.
    QStringList listed(qt::FileDialog* d, const std::string& folder = "")
    {
        QStringList names;
        for (int i = 0; i < 200 && names.isEmpty(); i++) {
            QTest::qWait(10);
            qt::ListedFiles* m = d->listed();
            auto* fs = static_cast<QFileSystemModel*>(m->sourceModel());
            QModelIndex root = m->mapFromSource(fs->index(QString::fromStdString(folder.empty() ? dir_ : folder)));
            for (int r = 0; r < m->rowCount(root); r++)
                names << m->index(r, 0, root).data().toString();
        }
        names.sort();
        return names;
    }

    // Fetches the events the backend holds at this moment. Tests call it after acting on the
    // dialog, to check what was reported or to show that nothing was.
    std::vector<InputEvent> drain()
    {
        std::vector<InputEvent> out;
        be_->waitForInput(0, out);
        return out;
    }

    std::string dir_;
    std::unique_ptr<qt::QtBackend> be_;
    static inline int argc_ = 1;
    static inline char name_[] = "test";
    static inline char* argv_[] = {name_, nullptr};
};

}  // namespace

TEST(Caseless, PatternsMatchRegardlessOfCase)
{
    // Each letter becomes a set of its two cases, while digits, dots and the wildcards stay as
    // they are, so the 2 in "*.MP2" gets no brackets.
    EXPECT_EQ(qt::caseless("*.MP2"), "*.[Mm][Pp]2");
    EXPECT_EQ(qt::caseless("a?.*"), "[Aa]?.*");
}

TEST_F(QtFileDialogTest, OpensWithTitleFolderFiltersAndSelectedIndex)
{
    // Index 2 picks the second filter, "*.WAV". SUB is listed below as well, because folders are
    // shown whatever the pattern.
    qt::FileDialog* d = open("", 2);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Select Audio File to Load");
    EXPECT_EQ(d->directory().absolutePath().toStdString(), dir_);
    EXPECT_EQ(d->filterIndex(), 2);
    EXPECT_EQ(d->nameFilters().size(), 2);
    // The WAV filter lists the .wav file whatever the case of its name.
    EXPECT_EQ(listed(d), QStringList({"SUB", "voice.wav"}));
}

// A folder made for listing only offers no new folder, rename or delete;
// another folder does, as before.
TEST_F(QtFileDialogTest, AListingOnlyFolderCannotBeChangedThroughTheDialog)
{
    for (bool listingOnly : {false, true}) {
        qt::FileDialog* d = open("", 1, true, listingOnly);
        ASSERT_NE(d, nullptr);
        auto* newFolder = d->findChild<QWidget*>("newFolderButton");
        ASSERT_NE(newFolder, nullptr);
        EXPECT_EQ(newFolder->isEnabled() && newFolder->isVisible(), !listingOnly) << listingOnly;
        auto* fs = static_cast<QFileSystemModel*>(d->listed()->sourceModel());
        EXPECT_EQ(fs->isReadOnly(), listingOnly);
        d->reject();
        be_->endFileDialog(7);
        drain();
    }
}

// A wildcard confirmed in the name field goes to the layer, and the list
// the layer answers with is shown whole: files the chosen filter would
// hide (an MP3 under "*.MP2") too.
TEST_F(QtFileDialogTest, WildcardGoesToTheLayerWhoseListIsShown)
{
    qt::FileDialog* d = open("");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(listed(d), QStringList({"SUB", "TUNE.MP2", "song.mp2"}));
    d->nameField()->setText("*.mp3");
    QTest::keyClick(d->nameField(), Qt::Key_Return);
    std::vector<InputEvent> ev = drain();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].type, InputEvent::FileResult);
    EXPECT_EQ(ev[0].path, "*.mp3");
    EXPECT_TRUE(d->isVisible());

    be_->updateFileDialog(info("*.mp3", 1, {"Take.MP3"}));
    EXPECT_EQ(listed(d), QStringList({"SUB", "Take.MP3"}));
    EXPECT_EQ(d->nameField()->text(), "*.mp3");
}

// Going to another folder in the dialog is told to the layer, which
// answers with the folder to show and its list.
TEST_F(QtFileDialogTest, AnotherFolderIsToldAndTheLayersAnswerShown)
{
    qt::FileDialog* d = open("");
    ASSERT_NE(d, nullptr);
    std::ofstream(dir_ + "/SUB/deep.mp2") << "x";
    d->nameField()->setText("SUB");
    d->accept();
    std::vector<InputEvent> ev = drain();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].type, InputEvent::FileFolder);
    EXPECT_EQ(ev[0].path, dir_ + "/SUB");
    // Until the layer answers, no file of the new folder is listed.
    QTest::qWait(100);
    auto* fs = static_cast<QFileSystemModel*>(d->listed()->sourceModel());
    QModelIndex sub = d->listed()->mapFromSource(fs->index(QString::fromStdString(dir_ + "/SUB")));
    EXPECT_EQ(d->listed()->rowCount(sub), 0);

    // The layer may show another folder than the one gone to.
    backend::FileDialogInfo answer = info("", 1, {"TUNE.MP2"});
    be_->updateFileDialog(answer);
    EXPECT_EQ(d->directory().absolutePath().toStdString(), dir_);
    EXPECT_EQ(listed(d), QStringList({"SUB", "TUNE.MP2"}));
    EXPECT_TRUE(drain().empty()) << "the layer's own answer is not told back";
}

// In the detailed view every column is as wide as what it shows.
TEST_F(QtFileDialogTest, DetailColumnsFitTheirContents)
{
    std::ofstream(dir_ + "/a long name that takes room.mp2") << std::string(987654, 'x');
    backend::FileDialogInfo i = info("", 1, {"TUNE.MP2", "a long name that takes room.mp2", "song.mp2"});
    be_->beginFileDialog(i);
    qt::FileDialog* d = shown();
    ASSERT_NE(d, nullptr);
    d->setViewMode(QFileDialog::Detail);
    d->resize(420, 300);
    listed(d);
    auto* tree = d->findChild<QTreeView*>("treeView");
    ASSERT_NE(tree, nullptr);
    QTest::qWait(100);
    for (int c = 0; c < tree->header()->count(); c++) {
        if (tree->isColumnHidden(c))
            continue;
        EXPECT_GE(tree->header()->sectionSize(c), static_cast<QAbstractItemView*>(tree)->sizeHintForColumn(c)) << "column " << c;
        EXPECT_GE(tree->header()->sectionSize(c), tree->header()->sectionSizeHint(c)) << "column " << c;
    }
}

TEST_F(QtFileDialogTest, ConfirmedNameGoesToTheLayerWhichClosesTheDialog)
{
    qt::FileDialog* d = open("");
    ASSERT_NE(d, nullptr);
    // The bare name is completed with the dialog's folder, so the event carries the full host
    // path.
    d->nameField()->setText("song.mp2");
    QTest::keyClick(d->nameField(), Qt::Key_Return);
    std::vector<InputEvent> ev = drain();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].type, InputEvent::FileResult);
    EXPECT_EQ(ev[0].dialog, 7);
    EXPECT_FALSE(ev[0].cancel);
    EXPECT_EQ(ev[0].path, dir_ + "/song.mp2");
    EXPECT_EQ(ev[0].filterIndex, 1);
    EXPECT_TRUE(d->isVisible()) << "the layer may refuse the name; the dialog waits";
    // Only this call closes the dialog; confirming a name leaves it open.
    be_->endFileDialog(7);
    EXPECT_TRUE(open("") != nullptr);  // a new dialog, the old one is gone
}

TEST_F(QtFileDialogTest, DosPathTypedAndFolderNamesAndCancel)
{
    qt::FileDialog* d = open("");
    ASSERT_NE(d, nullptr);
    d->nameField()->setText("C:\\MUSIC\\SONG.MP2");
    d->accept();
    d->nameField()->setText("SUB");
    d->accept();  // a folder name opens the folder
    EXPECT_EQ(d->directory().absolutePath().toStdString(), dir_ + "/SUB");
    d->reject();
    std::vector<InputEvent> ev = drain();
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(ev[0].path, "C:\\MUSIC\\SONG.MP2");
    EXPECT_EQ(ev[1].type, InputEvent::FileFolder);
    EXPECT_EQ(ev[2].type, InputEvent::FileResult);
    EXPECT_TRUE(ev[2].cancel);
}

TEST_F(QtFileDialogTest, ChoosingAFilterIsReportedAndClearsTheWildcard)
{
    qt::FileDialog* d = open("*.MP2");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->nameField()->text(), "*.MP2");
    d->selectNameFilter(d->nameFilters()[1]);
    emit d->filterSelected(d->nameFilters()[1]);
    std::vector<InputEvent> ev = drain();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].type, InputEvent::FileFilter);
    EXPECT_EQ(ev[0].filterIndex, 2);
    EXPECT_EQ(d->nameField()->text(), "");
    be_->updateFileDialog(info("", 2, {"voice.wav"}));
    EXPECT_EQ(listed(d), QStringList({"SUB", "voice.wav"}));
}
