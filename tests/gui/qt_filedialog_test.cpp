// The Open and Save As dialogs of the qt backend: the record's settings as
// the user sees them, and the choice handed back to the layer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QTest>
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

// Each test gets its own temporary folder, holding three files and a folder SUB, and its own
// backend. The application object is the one thing the tests share.
class QtFileDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt allows one QApplication in a process, so the first test creates it and later tests
        // find it here. It keeps using argc and argv for as long as it lives, which is why those
        // are static members and not locals.
        if (!QApplication::instance())
            new QApplication(argc_, argv_);
        // mkdtemp writes the folder's real name over the six X's, so it needs a writable array and
        // not a string literal.
        char tmpl[] = "/tmp/w16fdXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        // The two MPEG names differ in case on purpose: a case-sensitive "*.MP2" would find
        // TUNE.MP2 and miss song.mp2.
        for (const char* n : {"song.mp2", "TUNE.MP2", "voice.wav"})
            std::ofstream(dir_ + "/" + n) << "x";
        std::filesystem::create_directory(dir_ + "/SUB");
        be_ = std::make_unique<qt::QtBackend>();
    }
    void TearDown() override
    {
        // The backend goes before the folder it was given as a starting point is deleted.
        be_.reset();
        std::filesystem::remove_all(dir_);
    }

    // Begins a dialog under the number 7, which the tests then expect in events and pass to
    // endFileDialog. The dialog is looked up among Qt's top-level widgets, and only a visible one
    // counts, so a closed dialog that still exists is passed over. The result is null if none is
    // showing. filterIndex counts from 1.
    qt::FileDialog* open(const std::string& fileText, int filterIndex = 1, bool save = false,
                         bool listingOnly = false)
    {
        backend::FileDialogInfo info;
        info.listingOnly = listingOnly;
        info.dialog = 7;
        info.save = save;
        info.title = "Select Audio File to Load";
        // The same folder is given twice, as a path on drive Z: and as a host path. The tests
        // compare the dialog's directory with the host path.
        info.initialDir = "Z:" + dir_;
        info.initialDirHost = dir_;
        info.fileText = fileText;
        info.filters = {{"MPEG Audio Files", "*.MP2"}, {"WAV Audio Files", "*.WAV"}};
        info.filterIndex = filterIndex;
        info.flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
        be_->beginFileDialog(info);
        for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<qt::FileDialog*>(t); d && d->isVisible())
                return d;
        return nullptr;
    }

    // The file names the dialog lists, after its folder has been read.
    QStringList listed(qt::FileDialog* d)
    {
        // QFileSystemModel reads a folder in the background, so the rows are polled while Qt's
        // events run: up to 200 rounds of 10 ms, about two seconds, ending at the first round that
        // finds a name. The rows are taken from the wildcard filter and not from the model beneath
        // it, so hidden files are missing here too.
        QStringList names;
        for (int i = 0; i < 200 && names.isEmpty(); i++) {
            QTest::qWait(10);
            qt::WildcardFilter* m = d->wildcard();
            auto* fs = static_cast<QFileSystemModel*>(m->sourceModel());
            QModelIndex root = m->mapFromSource(fs->index(QString::fromStdString(dir_)));
            for (int r = 0; r < m->rowCount(root); r++)
                names << m->index(r, 0, root).data().toString();
        }
        // The model's row order is not relied on. This sort is case-sensitive and puts capitals
        // first, so expected lists read SUB, TUNE.MP2, song.mp2.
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
        // This is the object name Qt gives the button inside its own dialog, so the lookup depends
        // on Qt's widget dialog being used.
        auto* newFolder = d->findChild<QWidget*>("newFolderButton");
        ASSERT_NE(newFolder, nullptr);
        // A button that is hidden or disabled counts as not offered; either will do.
        EXPECT_EQ(newFolder->isEnabled() && newFolder->isVisible(), !listingOnly) << listingOnly;
        auto* fs = static_cast<QFileSystemModel*>(d->wildcard()->sourceModel());
        EXPECT_EQ(fs->isReadOnly(), listingOnly);
        // The first dialog must be gone before the next round, or open() could return it again.
        // Rejecting also queues a cancel event, which is drained so that it does not linger.
        d->reject();
        be_->endFileDialog(7);
        drain();
    }
}

TEST_F(QtFileDialogTest, WildcardInTheNameFieldFiltersTheListRegardlessOfCase)
{
    qt::FileDialog* d = open("*.MP2");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->nameField()->text(), "*.MP2");
    EXPECT_EQ(listed(d), QStringList({"SUB", "TUNE.MP2", "song.mp2"}));

    // A new wildcard typed and confirmed filters again; the dialog stays.
    d->nameField()->setText("t*");
    // Confirming a wildcard is not a choice of file, so no event may reach the layer. "t*" then
    // keeps TUNE.MP2 despite the case and drops song.mp2.
    d->accept();
    EXPECT_TRUE(drain().empty());
    EXPECT_EQ(listed(d), QStringList({"SUB", "TUNE.MP2"}));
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
    // A path with a drive letter is handed on exactly as typed, without the dialog's folder in
    // front. The dialog stays open, so the same one can take the next name.
    d->nameField()->setText("C:\\MUSIC\\SONG.MP2");
    d->accept();
    d->nameField()->setText("SUB");
    d->accept();  // a folder name opens the folder
    EXPECT_EQ(d->directory().absolutePath().toStdString(), dir_ + "/SUB");
    d->reject();
    std::vector<InputEvent> ev = drain();
    // Three actions give two events: the DOS path and the cancel. Entering SUB only moved the
    // dialog.
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].path, "C:\\MUSIC\\SONG.MP2");
    EXPECT_EQ(ev[1].type, InputEvent::FileResult);
    EXPECT_TRUE(ev[1].cancel);
}

TEST_F(QtFileDialogTest, ChoosingAFilterIsReportedAndClearsTheWildcard)
{
    qt::FileDialog* d = open("*.MP2");
    ASSERT_NE(d, nullptr);
    // Selecting a filter from code does not send the signal that a user's choice sends, so the
    // test emits it itself.
    d->selectNameFilter(d->nameFilters()[1]);
    emit d->filterSelected(d->nameFilters()[1]);
    std::vector<InputEvent> ev = drain();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].type, InputEvent::FileFilter);
    // The list of filters counts from 0 and the reported index from 1, so entry [1] arrives as 2.
    EXPECT_EQ(ev[0].filterIndex, 2);
    // If the typed "*.MP2" stayed in force, it would hide voice.wav from the list checked next.
    EXPECT_EQ(d->nameField()->text(), "");
    EXPECT_EQ(listed(d), QStringList({"SUB", "voice.wav"}));
}
